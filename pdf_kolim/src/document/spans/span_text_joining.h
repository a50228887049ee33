#pragma once
// Span-by-span decisions of the page-text writers: whether a space goes
// between two spans of a line, how a right-to-left span stored in display
// order is appended, and whether a group of spans is right-to-left text
// without Latin letters.
#include <span>
#include <string>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// False for spans on different lines (the caller breaks the line) and
// inside one script block or CJK text; true at a change of character width
// near the seam; otherwise a gap above 15 % of the smaller font size.
bool needs_space_in_page_text(const TextSpan& prev, const TextSpan& next);

// At least one span holds a Hebrew or Arabic character and none an ASCII
// letter; false for no spans.
bool is_rtl_only_text(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
