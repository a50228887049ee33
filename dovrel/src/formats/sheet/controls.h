#pragma once
// Checkbox form controls of a worksheet, kept in its legacy VML drawings.
#include <string_view>

#include "dovrel/error.h"
#include "formats/sheet/grid.h"
#include "package/archive.h"

namespace dovrel::sheet {

using FormControlMap = decltype(SheetContent::form_controls);

// The checkboxes of the worksheet at `sheet_path` by anchor cell, in
// document order per cell. Only package-layer errors fail.
DocResult<FormControlMap> read_form_controls(Package& package, std::string_view sheet_path);

}  // namespace dovrel::sheet
