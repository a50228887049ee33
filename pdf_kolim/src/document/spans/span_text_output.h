#pragma once
// Span text written to an output buffer with the repairs of glued text: a
// text of line breaks becomes one line break, two numbers that lost their
// gap get it back, and a word run into a number or a capitalised word at
// the join of two merged pieces is split there.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Digits, one inner ".", digits, and either some but fewer glyph widths
// than characters, or a positive font size less than the box width minus
// the estimated glyph width.
bool has_single_inner_period(const TextSpan& span);

// The join of two merged pieces (after the first `char_widths.size()`
// characters) when a letter runs into a digit or a lower-case letter into
// an upper-case one; its byte offset.
std::optional<std::size_t> chars_around_boundary(const TextSpan& span);

void append_span_text(std::string& out, const TextSpan& span);

// At most the last 5 bytes of the text, never splitting a character; a
// text shorter than 6 bytes whole.
std::string_view text_tail(std::string_view text);

}  // namespace pdf_kolim
