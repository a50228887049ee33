#pragma once
// The last repair of a page's spans before the text pipeline: lines of
// Arabic or Hebrew whose vowel marks were drawn as separate zero-width spans
// inside the words are rebuilt as one span, each mark behind its base.
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// None when no line needed rebuilding (the caller keeps its spans).
// Otherwise every line top down (y descending, NaN first), each rebuilt line
// replaced by one span: the bases left to right, each followed by the marks
// nearest to it, U+F8FF where a word gap lay between two bases.
std::optional<std::vector<TextSpan>> prepare_conversion_spans(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
