#pragma once
// A PDF page as absolutely positioned HTML blocks, one per span, for
// callers that want the page's look kept.
#include <span>
#include <string>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// One "<div style=...>" line per span in reading order, placed at the
// span's box origin (PDF user space as stored) with its font size and,
// when not black, its colour; the hyphen pass over the result when
// `join_hyphens`.
std::string render_html_layout(std::span<const OrderedSpan> spans, bool join_hyphens);

// A CSS length number: the shortest decimal that reads back as the same
// float, without exponent and without a trailing ".0".
void append_css_number(std::string& out, float value);

}  // namespace pdf_kolim
