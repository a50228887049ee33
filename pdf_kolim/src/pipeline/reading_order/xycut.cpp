#include "pipeline/reading_order/xycut.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "pipeline/reading_order/records.h"
#include "pipeline/reading_order/xycut/headings.h"
#include "pipeline/reading_order/xycut/order_memo.h"
#include "pipeline/reading_order/xycut/page.h"
#include "pipeline/reading_order/xycut/partition.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

// The partition of `spans` as blocks of input indices. Each heading of
// several lines is partitioned as one span; only those are copied, the
// other spans are lent to the partition and put back. Spans that cannot be
// lent (a const list) are copied in their place. `warned`, when given, is
// set when the cut logged a warning; `each_once` when the blocks are known
// to list every span once (no heading merged).
template <typename Spans>
xycut::XYCutBlocks partition_page(const XYCutParameters& params, Spans& spans, bool* warned = nullptr,
                                  bool* each_once = nullptr) {
  constexpr bool lendable = !std::is_const_v<std::remove_reference_t<decltype(spans[0])>>;
  const std::size_t n = spans.size();
  const auto groups = xycut::find_heading_groups(spans);
  if (groups.empty()) {
    xycut::XYCutPage page(spans);
    xycut::XYCutBlocks blocks = xycut::xycut_partition(params, page);
    if (warned) *warned = page.warned();
    if (each_once) *each_once = true;  // the partition lists each index of its region once
    return blocks;
  }

  std::vector<std::size_t> group_of(n, kNoGroup);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const std::size_t i : groups[g].members) group_of[i] = g;
  // Entry k of the merged list stands for stands_for[ends[k-1] .. ends[k]).
  std::vector<TextSpan> merged;
  std::vector<std::size_t> stands_for;
  std::vector<std::size_t> ends;
  std::vector<bool> emitted(groups.size(), false);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t g = group_of[i];
    if (g == kNoGroup) {
      if constexpr (lendable) merged.push_back(std::move(spans[i]));
      else merged.push_back(spans[i]);
      stands_for.push_back(i);
    } else if (!emitted[g]) {
      emitted[g] = true;
      merged.push_back(xycut::merged_heading(spans, groups[g]));
      stands_for.insert(stands_for.end(), groups[g].members.begin(), groups[g].members.end());
    } else {
      continue;
    }
    ends.push_back(stands_for.size());
  }

  xycut::XYCutBlocks blocks;
  {
    xycut::XYCutPage page(merged);
    blocks = xycut::xycut_partition(params, page);
    if (warned) *warned = page.warned();
  }
  const auto members_of = [&](std::size_t k) {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::span<const std::size_t>(stands_for).subspan(begin, ends[k] - begin);
  };
  if constexpr (lendable) {
    for (std::size_t k = 0; k < merged.size(); ++k) {
      const auto members = members_of(k);
      if (group_of[members.front()] == kNoGroup) spans[members.front()] = std::move(merged[k]);
    }
  }

  xycut::XYCutBlocks expanded;
  expanded.indices.reserve(n);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const std::size_t k : blocks.block(b)) {
      const auto members = members_of(k);
      expanded.indices.insert(expanded.indices.end(), members.begin(), members.end());
    }
    expanded.ends.push_back(expanded.indices.size());
  }
  return expanded;
}

// Each span at its first place in the blocks, in block order.
template <typename Visit>
void visit_first_places(const xycut::XYCutBlocks& blocks, std::size_t n, Visit visit) {
  std::vector<std::uint8_t> taken(n, 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const std::size_t i : blocks.block(b)) {
      if (taken[i] != 0) continue;
      taken[i] = 1;
      visit(i);
    }
  }
}

}  // namespace

void append_xycut_order(const XYCutParameters& params, std::vector<TextSpan> spans, std::vector<OrderedSpan>& out,
                        OrderSource source) {
  bool each_once = false;
  xycut::XYCutBlocks blocks = partition_page(params, spans, nullptr, &each_once);
  // Blocks that list each span once are the order as they stand.
  if (each_once) return append_records_in_blocks(out, spans, blocks.indices, blocks.ends, source);
  // The order and each span's block first, then the records in one pass:
  // a group handed through a call per span costs a stalled reload.
  // A span's block, set once, also marks it taken: bit tests on a second
  // list cost more than the blocks.
  constexpr std::uint64_t kNoBlock = static_cast<std::uint64_t>(-1);
  std::vector<std::size_t> order;
  order.reserve(spans.size());
  std::vector<std::uint64_t> block_of(spans.size(), kNoBlock);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const std::size_t i : blocks.block(b)) {
      if (block_of[i] != kNoBlock) continue;
      order.push_back(i);
      block_of[i] = b;
    }
  }
  append_records_in_order(out, spans, order, source, block_of);
}

std::vector<OrderedSpan> order_by_xycut(const XYCutParameters& params, std::vector<TextSpan> spans) {
  std::vector<OrderedSpan> out;
  append_xycut_order(params, std::move(spans), out, OrderSource::XYCut);
  return out;
}

std::vector<TextSpan> order_spans_by_xycut(const XYCutParameters& params, std::vector<TextSpan> spans) {
  bool warned = false;
  const xycut::XYCutBlocks blocks = partition_page(params, spans, &warned);
  std::vector<std::size_t> order;
  order.reserve(spans.size());
  visit_first_places(blocks, spans.size(), [&](std::size_t i) { order.push_back(i); });
  // The spans are whole again once partitioned; a cut that warned is cut
  // again, so that its warnings are logged again.
  if (!warned) xycut::remember_order(params, spans, order);
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  for (const std::size_t i : order) out.push_back(std::move(spans[i]));
  return out;
}

std::vector<std::size_t> xycut_span_order(const XYCutParameters& params, std::span<const TextSpan> spans) {
  // Spans equal to the last cut's, in every field the cut reads, take its
  // order; its debug records are not logged twice.
  if (!platform::log::enabled(platform::log::Level::Debug)) {
    if (auto kept = xycut::remembered_order(params, spans)) return std::move(*kept);
  }
  const xycut::XYCutBlocks blocks = partition_page(params, spans);
  std::vector<std::size_t> order;
  order.reserve(spans.size());
  visit_first_places(blocks, spans.size(), [&](std::size_t i) { order.push_back(i); });
  return order;
}

std::vector<std::vector<TextSpan>> order_text_blocks(const XYCutParameters& params, const std::vector<TextSpan>& spans) {
  std::vector<TextSpan> lent = spans;
  const xycut::XYCutBlocks blocks = partition_page(params, lent);
  std::vector<std::vector<TextSpan>> out(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    out[b].reserve(blocks.block(b).size());
    for (const std::size_t i : blocks.block(b)) out[b].push_back(lent[i].clone());
  }
  return out;
}

std::vector<TextSpan> ordered_into_spans(std::vector<OrderedSpan> ordered) {
  std::vector<TextSpan> spans;
  spans.reserve(ordered.size());
  for (OrderedSpan& o : ordered) spans.push_back(std::move(o.span));
  return spans;
}

PdfResult<std::vector<OrderedSpan>> XYCutStrategy::order(std::vector<TextSpan> spans,
                                                         const ReadingOrderContext& /*context*/) const {
  return order_by_xycut(parameters_, std::move(spans));
}

}  // namespace pdf_kolim
