#pragma once
// Pages whose text mostly runs at a quarter or half turn on an upright
// page: the angle most of the text shares, and moving spans into the frame
// in which that text reads upright.
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The angle shared (within 0.5 degree) by at least half of the spans with
// visible text; none when no such non-zero angle exists.
std::optional<float> dominant_span_rotation(std::span<const TextSpan> spans);

// 90, 180 or 270 for an angle within 0.5 of 90, 180 or -90; else none.
std::optional<std::uint16_t> frame_rotation_for(float angle);

// Moves every span into `frame`: box origins turned, sizes kept,
// `rotation_degrees` set to 0.
void move_spans_into_frame(std::vector<TextSpan>& spans, const RotatedFrame& frame);

}  // namespace pdf_kolim
