#pragma once
// The multi-format converter's format byte.
#include <cstdint>

namespace dovrel {

enum class DocFormat : std::uint8_t {
  Doc = 0,          // Word 97 binary document
  Docx = 1,         // WordprocessingML package
  Odt = 2,          // ODF text
  Pdf = 3,          // PDF (handed to the PDF lane)
  Ppt = 4,          // PowerPoint 97 binary presentation
  Pptx = 5,         // PresentationML package
  Rtf = 6,          // Rich Text Format
  Epub = 7,         // EPUB book
  Spreadsheet = 8,  // any workbook container: XLS, XLSX or XLSB
  Ods = 9,          // ODF spreadsheet
  Odp = 10,         // ODF presentation
  Csv = 11,         // comma-separated text
};

// The byte that stands for "no format" where a format travels as one byte.
inline constexpr std::uint8_t kNoFormatByte = 255;

}  // namespace dovrel
