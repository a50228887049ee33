#pragma once
// A table found on a PDF page as a GitHub-Flavored Markdown pipe table.
#include <string>

#include "pdf_kolim/table.h"
#include "pipeline/converters/converter_options.h"

namespace pdf_kolim {

// One line per row, each ending in "\n", a "|---|" separator after the
// header rows; cell runs in bold or italic keep their markers. A table
// without rows gives "".
std::string render_markdown_table(const ExtractedTable& table, const ConverterOptions& options);

}  // namespace pdf_kolim
