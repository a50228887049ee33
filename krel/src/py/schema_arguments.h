#pragma once
// The schema= and locale= arguments of the repair functions (lock held).
#include <memory>
#include <optional>

#include "json_repair/repair_options.h"
#include "py/_borrow.h"

namespace krel::bindings {

// A dict, a bool or a pydantic v2 model class, as a JSON value. A schema
// equal to one converted lately (same structure, same order) gets that
// value back, shared, without converting again.
Result<std::shared_ptr<const JsonValue>> schema_argument(PyObject* schema);
// A BCP 47 tag or a {'decimal': ..., 'grouping': ...} dict.
Result<LocaleSeparators> locale_argument(PyObject* locale);

}  // namespace krel::bindings
