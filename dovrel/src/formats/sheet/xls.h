#pragma once
// Excel 97 workbooks (BIFF8, and BIFF5 for the records read): one table per
// visible worksheet from the cached cell values.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "formats/sheet/workbook.h"

namespace dovrel::sheet {

DocResult<void> read_xls(std::string_view data, SheetOutput& output);

}  // namespace dovrel::sheet
