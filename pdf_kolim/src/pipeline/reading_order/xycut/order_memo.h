#pragma once
// The last XY-cut order taken on this thread, kept with every span field
// the cut reads (text, box, font size, angle, weight, sequence): span
// assembly cuts a page and the table search cuts the same spans again,
// and equal fields give an equal order.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim::xycut {

// Keeps `order` for `spans` cut with `params`, replacing what was kept;
// a page too large to keep leaves nothing kept.
void remember_order(const XYCutParameters& params, std::span<const TextSpan> spans, std::span<const std::size_t> order);

// The kept order when `params` and every field the cut reads of `spans`
// equal the kept ones bit for bit; none otherwise.
std::optional<std::vector<std::size_t>> remembered_order(const XYCutParameters& params,
                                                         std::span<const TextSpan> spans);

}  // namespace pdf_kolim::xycut
