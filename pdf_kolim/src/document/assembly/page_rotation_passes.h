#pragma once
// Spans of a page shown turned (/Rotate 90, 180, 270) brought into the
// upright frame, and runs of rotated text grouped by angle and read after
// the upright text.
#include <array>
#include <cstdint>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Turns the box of `span` by `rotation` (90, 180 or 270) inside the media
// box (llx, lly, urx, ury) and records the rotation in the span.
void turn_span_box(TextSpan& span, const std::array<float, 4>& media_box, std::uint32_t rotation);

// Whether a span's box is turned on a page of `rotation`: every span at
// 180, only rotated runs at 90 and 270.
bool box_turns_with_page(const TextSpan& span, std::uint32_t rotation);

// Groups by angle (within 0.5 degree of a group's first span), each group
// in rows of its own rotated frame; groups in creation order.
std::vector<TextSpan> order_rotated_spans(std::vector<TextSpan> spans);

// Moves the rotated spans behind the upright ones, ordered as above.
void move_rotated_runs_last(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
