#pragma once
// Lines that a producer cut into spans exactly at the page's horizontal
// middle, so that the page looks two-column to the column detection: such
// stretches of a line are joined back into one span before that detection.
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A replacement for the page's spans (in page order) in which each run of
// adjacent same-style spans that a centre seam cuts through a word, a number
// or an initial is one span; nothing when the page does not look
// multi-column or no run was joined, so the caller keeps its spans.
std::optional<std::vector<TextSpan>> rejoin_centre_split_runs(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
