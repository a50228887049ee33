#pragma once
// Workbooks come in three containers: a compound file (Excel 97), an XML
// package (XLSX, XLSM) or a binary package (XLSB). This picks the reader.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_spreadsheet(std::string_view data);

}  // namespace dovrel
