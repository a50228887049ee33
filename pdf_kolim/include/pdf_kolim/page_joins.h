#pragma once
// Two tests the page passes share: whether two span texts join inside a
// Hangul word, and whether a candidate gutter splits a page into two
// balanced columns.
#include <span>
#include <string_view>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// True when `output` does not end in a space and the previous text ends and
// the next text starts with a Hangul syllable (U+AC00..U+D7AF).
bool is_hangul_join(std::string_view output, std::string_view previous, std::string_view next);
// Rows (y within 3.0) of measurable spans with text on both sides of
// `split_x`, enough of them, and medians of left and right character counts
// in balance.
bool is_two_column_split(std::span<const TextSpan> spans, float split_x);

}  // namespace pdf_kolim
