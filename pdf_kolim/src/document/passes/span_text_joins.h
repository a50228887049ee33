#pragma once
// Whether two span texts join without a space, and where a span's own text
// hides a lost word gap: the span text writers and the line assembly ask
// these before they write a span.
#include <optional>

#include "document/spans/span_text_output.h"  // has_single_inner_period, chars_around_boundary
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// True when `next` overlaps the end of `previous` (-max(sizes, 1) < gap < 0;
// gap = next x - previous right edge) in the same font, weight and slant,
// letters or digits meet at the join (not lower case before upper case), and
// `previous` is set in proportional glyphs (its widths, in hundredths, take
// at least 3 values).
bool continues_word_across_overlap(const TextSpan& previous, const TextSpan& next, float gap);

// Unicode Alphabetic or Numeric (ASCII letters and digits included).
bool is_alphanumeric_char(char32_t c);

}  // namespace pdf_kolim
