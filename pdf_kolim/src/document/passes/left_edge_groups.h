#pragma once
// Spans grouped by left edge, as the side-column anchoring reads them: the
// edges sorted, a new group wherever the step between neighbours passes
// 15 units. And the group sizes alone, counted from the edges' distinct
// values, which decide most pages before any sort.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

inline constexpr float kLeftEdgeStep = 15.0f;  // x step that starts a new left edge

// Groups numbered left to right. Each group is a slice of `order`, the
// span positions by left edge (stable, NaN last), so no group lists its own.
struct EdgeGroups {
  std::vector<std::size_t> order;
  std::vector<std::span<const std::size_t>> groups;
};

// `xs` holds the left edge of every span of the list.
EdgeGroups left_edge_groups(std::span<const float> xs);

// The sizes of left_edge_groups(xs) in the same order, when the edges take
// at most `max_distinct` distinct values; none when they take more.
std::optional<std::vector<std::size_t>> counted_left_edge_group_sizes(std::span<const float> xs,
                                                                      std::size_t max_distinct);
// The sizes of the groups the sorted `xs` fall into where the step between
// neighbours passes `step` (kLeftEdgeStep above), counted the same way, in
// the same order; none past `max_distinct` distinct values.
std::optional<std::vector<std::size_t>> counted_group_sizes_by_step(std::span<const float> xs, float step,
                                                                    std::size_t max_distinct);
// The same over the spans' left edges, read from their boxes: a page the
// sizes decide needs no list of the edges.
std::optional<std::vector<std::size_t>> counted_left_edge_group_sizes(std::span<const TextSpan> spans,
                                                                      std::size_t max_distinct);

}  // namespace pdf_kolim
