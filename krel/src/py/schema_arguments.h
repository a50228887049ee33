#pragma once
// The schema= and locale= arguments of the repair functions (lock held).
#include <optional>

#include "json_repair/repair_options.h"
#include "py/_borrow.h"

namespace krel::bindings {

// A dict, a bool or a pydantic v2 model class, as a JSON value.
Result<JsonValue> schema_argument(PyObject* schema);
// A BCP 47 tag or a {'decimal': ..., 'grouping': ...} dict.
Result<LocaleSeparators> locale_argument(PyObject* locale);

}  // namespace krel::bindings
