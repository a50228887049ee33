#pragma once
// The usual road of repair_json_loads under a schema of plain types: the
// strict read's value repaired straight into Python objects by one walk
// (json_schema/shaped_repair_walk.h), the interpreter lock held.
#include <optional>

#include "json_repair/repair_driver.h"
#include "py/_borrow.h"

namespace krel::bindings {

// The Python value of finish_repair(start), or nothing when the walk cannot
// tell; `start` is left as it was for the repair, and no error is left set.
std::optional<Ref> shaped_repair_to_py(RepairStart& start);

}  // namespace krel::bindings
