#pragma once
// Binary workbook packages (XLSB): the XLSX reader's output from the
// binary record streams of the same package layout.
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "formats/sheet/workbook.h"
#include "formats/sheet/cell.h"
#include "package/archive.h"

namespace dovrel::sheet {

DocResult<void> read_xlsb(Package& package, std::string_view workbook_path, SheetOutput& output);

DocResult<std::vector<std::string>> read_xlsb_shared_strings(std::string_view bytes);

struct XlsbStyles {
  CustomFormatCodes custom_formats;
  std::vector<SharedNumberFormat> cell_formats;  // one per cell XF
};
DocResult<XlsbStyles> read_xlsb_styles(std::string_view bytes);

}  // namespace dovrel::sheet
