#pragma once
// One PDF page, already in reading order, as plain text: words touch or
// get a space, lines break, paragraphs get a blank line, each table's text
// stands where its first span would have been, and blocks read column by
// column that form rows are read row by row again.
#include <span>
#include <string>

#include "pdf_kolim/error.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"

namespace pdf_kolim {

// A vertical gap above `paragraph_gap_ratio` font sizes starts a paragraph;
// `join_hyphens` runs the line-end hyphen pass on the result. Fails only
// on a fault of its own bookkeeping.
PdfResult<std::string> render_plain_text(std::span<const OrderedSpan> spans, std::span<const ExtractedTable> tables,
                                         float paragraph_gap_ratio, bool join_hyphens);

}  // namespace pdf_kolim
