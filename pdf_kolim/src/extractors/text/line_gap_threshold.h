#pragma once
// One line's learned word-gap threshold, read where a walk over the spans
// enters the line.
#include <cstddef>
#include <optional>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The line of spans that starts at `first` (neighbours less than 1pt apart
// in y) and its learned threshold, as line_gap_thresholds gives it to each
// of the line's spans.
struct LineGapThreshold {
  std::size_t last = 0;
  std::optional<float> threshold;
};
LineGapThreshold line_gap_threshold_at(const std::vector<TextSpan>& spans, std::size_t first);

}  // namespace pdf_kolim
