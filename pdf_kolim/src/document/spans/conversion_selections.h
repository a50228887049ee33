#pragma once
// Copying selections of the conversion entries: region options, the
// rotated part of a page, and the span bands that table and column
// detection look at. The input list is never changed.
#include <cstddef>
#include <span>
#include <vector>

#include "document/spans/region_match.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Copies of the spans that match none of `regions`.
std::vector<TextSpan> spans_outside_regions(std::span<const TextSpan> spans, std::span<const Rect> regions,
                                            RegionMatch mode, float threshold);
// Copies of the spans that match `region`.
std::vector<TextSpan> spans_in_region(std::span<const TextSpan> spans, const Rect& region, RegionMatch mode,
                                      float threshold);
// Copies of the spans whose rotation is not 0 (NaN counts as rotated).
std::vector<TextSpan> rotated_spans(std::span<const TextSpan> spans);
// Copies of the spans with lower - 5 <= y + 0.5 * height <= upper + 5.
std::vector<TextSpan> spans_in_vertical_band(std::span<const TextSpan> spans, float lower, float upper);
// Copies of the spans with left <= x + 0.5 * width <= right.
std::vector<TextSpan> spans_in_horizontal_range(std::span<const TextSpan> spans, float left, float right);
// Positions in [start, end) whose box has finite x, y and width.
std::vector<std::size_t> finite_box_span_positions(std::span<const TextSpan> spans, std::size_t start,
                                                   std::size_t end);

}  // namespace pdf_kolim
