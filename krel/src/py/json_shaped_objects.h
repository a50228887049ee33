#pragma once
// The usual road of repair_json_loads under a schema of plain types: the
// text repaired into Python objects as it is read strictly
// (json_schema/shaped_repair_scan.h), the interpreter lock held.
#include <optional>
#include <string_view>

#include "json_repair/repair_driver.h"
#include "py/_borrow.h"

namespace krel::bindings {

// The Python value of finish_repair once `start` (made without its read)
// has read the text, or nothing when the read cannot tell; `start` is left
// as it was, and no error is left set.
std::optional<Ref> shaped_repair_to_py(RepairStart& start, const RepairOptions& options);

}  // namespace krel::bindings
