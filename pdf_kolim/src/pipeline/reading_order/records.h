#pragma once
// The ordered records a strategy returns, built in one pass once its order
// is known.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// spans[order[0]], spans[order[1]], ... moved into records numbered 0, 1,
// ... with the confidence of `source`; `group_of`, unless empty, holds the
// group of each span by its position in `spans`.
std::vector<OrderedSpan> records_in_order(std::vector<TextSpan>& spans, std::span<const std::size_t> order,
                                          OrderSource source, std::span<const std::uint64_t> group_of = {});
// The same records appended to `out`, numbered on from out.size(). An
// order that lists every span once leaves `spans` empty.
void append_records_in_order(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                             std::span<const std::size_t> order, OrderSource source,
                             std::span<const std::uint64_t> group_of = {});
// The records of spans[order[0]] up to spans[order[taken - 1]] appended to
// `out` as above, and the spans further on in `order` moved to the end of
// `rest` in their order. An order that lists every span once leaves
// `spans` empty.
void append_records_taking_rest(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                                std::span<const std::size_t> order, std::size_t taken, OrderSource source,
                                std::vector<TextSpan>& rest);
// The same for an order in blocks that lists every span once: the records
// of order[0, ends[0]) in group 0, then those up to ends[1] in group 1, ...
// `spans` is left empty.
void append_records_in_blocks(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                              std::span<const std::size_t> order, std::span<const std::size_t> ends,
                              OrderSource source);

}  // namespace pdf_kolim
