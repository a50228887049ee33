#include "document/passes/page_row_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "layout/line_keys.h"
#include "layout/sorting/major_runs_sort.h"
#include "layout/sorting/radix_pass.h"
#include "layout/sorting/run_merge_sort.h"
#include "layout/span_compare.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

namespace {

// Left unset when a list is sized: every entry is written before it is read.
struct Ranked {
  Ranked() {}
  Ranked(std::uint64_t major_rank, std::uint64_t minor_rank, std::size_t position)
      : major(major_rank), minor(minor_rank), index(position) {}
  std::uint64_t major;
  std::uint64_t minor;  // x rank, then descending y rank
  std::size_t index;
};

}  // namespace

void order_page_spans_by_rows(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  // The keys come with the boxes' x and y, so the spans are read once.
  // Drawing order often is the row order already, and the stable sort of
  // keys in order leaves them as they are: told beside the keys.
  const LineKeyedPage page = line_keys_and_key_order(spans);
  if (page.in_key_order) return;
  const platform::UnsetVector<LineKeyedPosition>& keyed = page.positions;
  // The order as integer keys (the key's ranks, then higher y first), ties
  // kept in list order. Rotation is already folded into the line key:
  // every span compares in one class. The major rank reads only the line
  // key, which a line's spans share and mostly hold one after another: it
  // is kept from the span before while the key is the same.
  // Inlined: out of line, every rank came back through memory.
  std::uint32_t held_key = 0;
  std::uint64_t held_major = 0;
  bool held = false;
  const auto rank = [&] [[gnu::always_inline]] (std::size_t i) -> Ranked {
    const float y = keyed[i].key;
    if (const auto bits = std::bit_cast<std::uint32_t>(y); !held || bits != held_key) {
      held_major = upright_line_major(y);
      held_key = bits;
      held = true;
    }
    const std::uint64_t x_rank = platform::f32_nan_greatest_rank(keyed[i].x);
    return {held_major, x_rank << 32 | ~platform::f32_nan_greatest_rank(keyed[i].y), i};
  };
  const auto by_rank = [](const Ranked& a, const Ranked& b) {
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
  };
  // Listed into a list that is not cleared first.
  std::vector<Ranked> ranked(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) ranked[i] = rank(i);
  // A page drawn in a few passes over its height, as one column after the
  // other, is a few ascending runs of ranks.
  constexpr std::size_t kMergedRuns = 4;
  if (!merge_ascending_runs(ranked, by_rank, kMergedRuns)) {
    if (ranked.size() >= kRadixSortFrom) {
      // A line's spans mostly come left to right already.
      sort_by_major_then_minor_runs(
          ranked, 64, [](const Ranked& r) { return r.major; }, [](const Ranked& r) { return r.minor; });
    } else {
      std::stable_sort(ranked.begin(), ranked.end(), by_rank);
    }
  }
  // Moved into place cycle by cycle: a second list of the page's spans
  // would cost as much fresh memory as the spans themselves. A cycle jumps
  // between records far apart, each waiting on memory unless asked for
  // early: a second cursor runs kAhead steps ahead along the cycle and
  // asks for the record it reaches.
  constexpr std::size_t kPlaced = static_cast<std::size_t>(-1);
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    if (ranked[k].index == kPlaced || ranked[k].index == k) continue;
    std::size_t ahead = k;
    for (std::size_t step = 0; step < kAhead && (ahead = ranked[ahead].index) != k; ++step)
      platform::read_ahead_whole(spans[ahead]);
    TextSpan held = std::move(spans[k]);
    std::size_t to = k;
    while (ranked[to].index != k) {
      const std::size_t from = ranked[to].index;
      if (ahead != k && (ahead = ranked[ahead].index) != k) platform::read_ahead_whole(spans[ahead]);
      spans[to] = std::move(spans[from]);
      ranked[to].index = kPlaced;
      to = from;
    }
    spans[to] = std::move(held);
    ranked[to].index = kPlaced;
  }
}

}  // namespace pdf_kolim
