#pragma once
// Headings broken over several lines (stacked bold or large spans), found
// so that the XY-cut reads each as one span and no cut separates its lines.
#include <cstddef>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim::xycut {

struct HeadingGroup {
  std::vector<std::size_t> members;  // top to bottom, then left to right
  Rect bbox;                         // union of the members' boxes
};

// Runs of emphasised spans (bold, or larger than 1.15 x the median body
// size) on consecutive lines at the same indent; groups on one line only
// are dropped.
std::vector<HeadingGroup> find_heading_groups(std::span<const TextSpan> spans);

// The font sizes above 0 (NaN left out), in span order.
std::vector<float> all_positive_font_sizes(std::span<const TextSpan> spans);

// The span a group stands for in the partition: a copy of its first member
// by input order with the group's box and the members' texts joined by
// one space.
TextSpan merged_heading(std::span<const TextSpan> spans, const HeadingGroup& group);

}  // namespace pdf_kolim::xycut
