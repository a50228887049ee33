#pragma once
// A PDF page in reading order as semantic HTML: headings, paragraphs,
// bulleted and numbered lists and tables, with emphasis, strong text and
// links inside them.
#include <span>
#include <string>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"

namespace pdf_kolim {

// One pass over the spans by `order` that keeps at most one pending
// heading, one open paragraph and one open list. A vertical gap above
// `paragraph_gap_ratio` font sizes starts a new paragraph; each table is
// written where its first span falls (tables no span falls in at the end).
// `detect_headings` false: neither tagged headings nor the size rule.
std::string render_html(std::span<const OrderedSpan> spans, std::span<const ExtractedTable> tables,
                        float paragraph_gap_ratio, bool detect_headings, bool join_hyphens);

}  // namespace pdf_kolim
