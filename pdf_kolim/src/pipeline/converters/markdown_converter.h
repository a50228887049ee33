#pragma once
// One PDF page, already in reading order, as GitHub-Flavored Markdown:
// headings, paragraphs, list items, emphasis, links, footnotes, code blocks
// and pipe tables, then the clean-up passes that keep the text valid.
#include <span>
#include <string>

#include "pdf_kolim/error.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"
#include "pipeline/converters/converter_options.h"

namespace pdf_kolim {

struct MarkdownConverter {
  // A vertical step above this factor times the larger font size of two
  // consecutive spans may end a paragraph.
  float line_spacing_factor = 1.5F;

  // A pure function of its inputs; never fails. NUL characters of span
  // texts are dropped on entry (the converter marks code blocks with NUL).
  PdfResult<std::string> convert(std::span<const OrderedSpan> spans, std::span<const ExtractedTable> tables,
                                 const ConverterOptions& options) const;
};

}  // namespace pdf_kolim
