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

// Appends the span (through append_span_text) in logical order: a
// right-to-left span without Latin letters stored in display order is
// reversed by character clusters; with `rtl_only` (the span's group holds
// right-to-left text and no Latin letter) a run of sentence marks is
// reversed and a number with its punctuation is put in logical order.
void append_span_text_bidi(std::string& out, const TextSpan& span, bool rtl_only);

// At least one span holds a Hebrew or Arabic character and none an ASCII
// letter; false for no spans.
bool is_rtl_only_text(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
