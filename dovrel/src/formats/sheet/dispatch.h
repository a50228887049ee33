#pragma once
// Workbooks come in three containers: a compound file (Excel 97), an XML
// package (XLSX, XLSM) or a binary package (XLSB). This picks the reader.
#include <string>
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_spreadsheet(std::string_view data);
// The same workbook straight to the text render_markdown gives for its model.
DocResult<std::string> spreadsheet_to_markdown(std::string_view data);

}  // namespace dovrel
