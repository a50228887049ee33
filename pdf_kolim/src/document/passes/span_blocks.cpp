#include "document/passes/span_blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <span>
#include <utility>

#include "document/passes/span_index_sets.h"
#include "document/spans/index_selections.h"
#include "layout/list_routines.h"
#include "document/spans/span_text.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

using Indices = std::vector<std::size_t>;
using platform::compare_f32_nan_greatest;

constexpr std::size_t kNeighbours = 40;
static_assert(kNeighbours <= 64, "a window's hits are the bits of one word");
// A window is compared this many boxes at a time (eight floats to an AVX2
// register); the padding after the boxes is a whole window.
constexpr std::size_t kLaneStep = 8;
static_assert(kNeighbours % kLaneStep == 0, "a rounded-up window stays within the padding");
constexpr std::size_t kSmallBlock = 4;
constexpr std::size_t kMinColumnSpans = 8;
constexpr std::size_t kMinColumnLines = 4;
constexpr float kMinCharsPerLine = 12.0f;

float right_of(const TextSpan& s) { return s.bbox.x + s.bbox.width; }
float top_of(const TextSpan& s) { return s.bbox.y + s.bbox.height; }

// NaN-ignoring min and max, inlined (std::fmin is a library call) and
// without branches (so that loops of them run in vector lanes).
float low(float a, float b) { return (b < a) | (a != a) ? b : a; }
float high(float a, float b) { return (b > a) | (a != a) ? b : a; }

// The few numbers the clustering compares, packed for its inner loop.
struct Box {
  float x, right, y, top, centre;
};

Box box_of(const TextSpan& s) {
  return {s.bbox.x, right_of(s), s.bbox.y, top_of(s), s.bbox.y + s.bbox.height * 0.5f};
}

// Union-find with path halving; a union hangs the first root under the
// second.
class Forest {
 public:
  // Grown as more members come in, each its own tree.
  void resize(std::size_t n) {
    const std::size_t had = parent_.size();
    parent_.resize(n);
    std::iota(parent_.begin() + static_cast<std::ptrdiff_t>(had), parent_.end(), had);
  }
  std::size_t find(std::size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  // Whether a and b were apart.
  bool join(std::size_t a, std::size_t b) {
    const std::size_t ra = find(a), rb = find(b);
    if (ra == rb) return false;
    parent_[ra] = rb;
    return true;
  }

 private:
  std::vector<std::size_t> parent_;
};

// A block's members, ascending, are the slice [first, first + size) of
// the blocks' one member list.
struct Block {
  std::size_t first = 0;
  std::size_t size = 0;
  float x0 = std::numeric_limits<float>::quiet_NaN();
  float x1 = std::numeric_limits<float>::quiet_NaN();
  float top = std::numeric_limits<float>::quiet_NaN();
  float bottom = std::numeric_limits<float>::quiet_NaN();
};

// The boxes of the first n sorted spans as columns, followed by
// kNeighbours NaN boxes that join nothing, so that every window has the
// same length.
struct Columns {
  explicit Columns(std::size_t n) { resize(n); }
  // Grown with the settled order; the boxes already read stay.
  void resize(std::size_t n) {
    for (std::vector<float>* v : {&x, &right, &y, &top, &centre}) v->resize(n + kNeighbours, kNaN);
  }
  static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> x, right, y, top, centre;
};

// Whether box p and each of the kNeighbours boxes after it belong to one
// block: on one row when their centres are within half a line and no wide
// gap or the gutter lies between them, else stacked when close above one
// another, overlapping across and not too tall together. Without branches,
// so that the window is compared a few lanes at a time.
// The hits come back as bits, bit k for the box k + 1 after p. Only the
// first `lanes` boxes, a multiple of kLaneStep, are compared: near the end
// of the list the rest are padding, which joins nothing. A fixed count, so
// that the loops run in whole vector lanes.
template <std::size_t lanes>
[[gnu::always_inline]] inline std::uint64_t window_hits(const Columns& c, std::size_t p, float tk,
                                                        std::optional<float> gutter) {
  std::array<std::uint32_t, lanes> hits;
  const float ax = c.x[p], ar = c.right[p], ay = c.y[p], at = c.top[p], ac = c.centre[p];
  const float half = 0.5f * tk, near_line = 1.5f * tk, min_overlap = 0.3f * tk, max_extent = 6.0f * tk;
  const int has_gutter = gutter.has_value();
  const float g = gutter.value_or(0.0f);
  const float* bx = c.x.data() + p + 1;
  const float* br = c.right.data() + p + 1;
  const float* by = c.y.data() + p + 1;
  const float* bt = c.top.data() + p + 1;
  const float* bc = c.centre.data() + p + 1;
  for (std::size_t k = 0; k < lanes; ++k) {
    const int same_row = std::fabs(ac - bc[k]) < half;
    const float gap = high(ax, bx[k]) - low(ar, br[k]);
    const int split = has_gutter & (((ar <= g) & (g <= bx[k])) | ((br[k] <= g) & (g <= ax)));
    const int row_join = !(gap >= tk) & !split;
    const float distance = low(std::fabs(ay - bt[k]), std::fabs(by[k] - at));
    const float overlap = low(ar, br[k]) - high(ax, bx[k]);
    const float extent = std::fabs(low(ay, by[k]) - high(at, bt[k]));
    const int stack_join = (distance < near_line) & (overlap > min_overlap) & (extent < max_extent);
    hits[k] = static_cast<std::uint32_t>((same_row & row_join) | ((same_row ^ 1) & stack_join));
  }
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < lanes; ++k) mask |= std::uint64_t{hits[k]} << k;
  return mask;
}

// The same in wider lanes where the processor has them.
template <std::size_t lanes>
[[gnu::target("avx2")]] std::uint64_t window_hits_avx2(const Columns& c, std::size_t p, float tk,
                                                       std::optional<float> gutter) {
  return window_hits<lanes>(c, p, tk, gutter);
}
template <std::size_t lanes>
std::uint64_t window_hits_plain(const Columns& c, std::size_t p, float tk, std::optional<float> gutter) {
  return window_hits<lanes>(c, p, tk, gutter);
}

using WindowHits = std::uint64_t (*)(const Columns&, std::size_t, float, std::optional<float>);

// The window compares for each multiple of kLaneStep up to kNeighbours:
// entry k compares (k + 1) * kLaneStep boxes.
template <std::size_t... steps>
constexpr std::array<WindowHits, sizeof...(steps)> window_table(bool avx2, std::index_sequence<steps...>) {
  return avx2 ? std::array<WindowHits, sizeof...(steps)>{&window_hits_avx2<(steps + 1) * kLaneStep>...}
              : std::array<WindowHits, sizeof...(steps)>{&window_hits_plain<(steps + 1) * kLaneStep>...};
}

// The window of box p among n boxes: the boxes after it, up to
// kNeighbours, rounded up to whole lanes.
std::uint64_t neighbour_hits(const Columns& c, std::size_t p, std::size_t n, float tk, std::optional<float> gutter) {
  static const auto table =
      window_table(__builtin_cpu_supports("avx2"), std::make_index_sequence<kNeighbours / kLaneStep>{});
  const std::size_t steps = (std::min(kNeighbours, n - p - 1) + kLaneStep - 1) / kLaneStep;
  // The last box has no window.
  if (steps == 0) return 0;
  return table[steps - 1](c, p, tk, gutter);
}

struct Blocks {
  std::vector<Block> blocks;
  Indices members;
  std::span<const std::size_t> members_of(const Block& b) const {
    return std::span<const std::size_t>(members).subspan(b.first, b.size);
  }
};

// The blocks, or none when there are more than kMaxOrderedBlocks or fewer
// than two of kMinColumnSpans spans, which no two columns can be.
std::optional<Blocks> cluster_blocks(std::span<const TextSpan> spans, PositionOrder& order, float tk,
                                                 std::optional<float> gutter) {
  // Over positions in the order, so that it grows with the settled order:
  // the same joins in the same order shape the trees as over the spans.
  Forest forest;
  const std::size_t n = order.size();
  // Boxes are read just ahead of the window, and the order settled just
  // ahead of them, so that a page given up early neither reads nor sorts
  // every span.
  std::span<const std::size_t> sorted = order.settled_through(kMaxOrderedBlocks + 2 * kNeighbours);
  Columns columns(sorted.size());
  forest.resize(sorted.size());
  std::size_t filled = 0;
  std::size_t joins = 0;
  for (std::size_t p = 0; p < n; ++p) {
    // The windows from p on link only the n - p boxes from p on, so at
    // most n - p - 1 more joins: past this the limit is sure to be passed.
    if (p + 1 > kMaxOrderedBlocks + joins) return std::nullopt;
    const std::size_t end = std::min(n, p + 1 + kNeighbours);
    if (end > sorted.size()) {
      sorted = order.settled_through(n);
      columns.resize(n);
      forest.resize(n);
    }
    for (; filled < end; ++filled) {
      const Box b = box_of(spans[sorted[filled]]);
      columns.x[filled] = b.x, columns.right[filled] = b.right, columns.y[filled] = b.y, columns.top[filled] = b.top;
      columns.centre[filled] = b.centre;
    }
    // Joined nearest first, as the window lists them.
    for (std::uint64_t hits = neighbour_hits(columns, p, n, tk, gutter); hits != 0; hits &= hits - 1)
      joins += forest.join(p, p + 1 + static_cast<std::size_t>(std::countr_zero(hits)));
  }
  // Each join that met two blocks made one of them.
  if (spans.size() - joins > kMaxOrderedBlocks) return std::nullopt;
  // Blocks by root index, members ascending.
  std::vector<std::size_t> block_of_root(spans.size(), SIZE_MAX);
  std::vector<std::size_t> roots(spans.size());
  for (std::size_t p = 0; p < n; ++p) roots[sorted[p]] = sorted[forest.find(p)];
  std::vector<std::size_t> root_order;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (roots[i] == i) root_order.push_back(i);
  }
  if (root_order.size() > kMaxOrderedBlocks) return std::nullopt;
  Blocks out;
  std::vector<Block>& blocks = out.blocks;
  blocks.resize(root_order.size());
  for (std::size_t k = 0; k < root_order.size(); ++k) block_of_root[root_order[k]] = k;
  for (std::size_t i = 0; i < spans.size(); ++i) ++blocks[block_of_root[roots[i]]].size;
  // A page of one column, as most are, stops here: no members listed.
  const auto column_sized = [](const Block& b) { return b.size >= kMinColumnSpans; };
  if (std::count_if(blocks.begin(), blocks.end(), column_sized) < 2) return std::nullopt;
  for (std::size_t k = 1; k < blocks.size(); ++k) blocks[k].first = blocks[k - 1].first + blocks[k - 1].size;
  out.members.resize(spans.size());
  std::vector<std::size_t> placed(blocks.size(), 0);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::size_t k = block_of_root[roots[i]];
    Block& b = blocks[k];
    const TextSpan& s = spans[i];
    out.members[b.first + placed[k]++] = i;
    b.x0 = low(b.x0, s.bbox.x);
    b.x1 = high(b.x1, right_of(s));
    b.top = high(b.top, top_of(s));
    b.bottom = low(b.bottom, s.bbox.y);
  }
  return out;
}

// Enough lines, and characters per line, for a column. The characters are
// counted only until the share is reached: more can only raise it.
bool reads_as_column(std::span<const TextSpan> spans, std::span<const std::size_t> members, float tk) {
  std::vector<float> tops = top_edges_by_index(spans, members);
  std::sort(tops.begin(), tops.end(), [](float x, float y) { return compare_f32_nan_greatest(x, y) < 0; });
  std::size_t lines = 1;
  for (std::size_t k = 1; k < tops.size(); ++k) {
    if (tops[k] - tops[k - 1] > 0.6f * tk) ++lines;
  }
  if (lines < kMinColumnLines) return false;
  const auto per_line = [&](std::size_t chars) { return static_cast<float>(chars) / static_cast<float>(lines); };
  std::size_t chars = 0;
  for (const std::size_t i : members) {
    chars += spans::char_count(platform::unicode::trim_white_space(spans[i].text));
    if (per_line(chars) >= kMinCharsPerLine) return true;
  }
  return false;
}

// A block reaching well past the gutter on both sides while holding
// columns of spans on both sides of it.
bool straddles_gutter(std::span<const TextSpan> spans, const Blocks& all, const Block& b, float g, float tk) {
  if (!(b.x0 < g - tk && b.x1 > g + tk)) return false;
  std::size_t left = 0, right = 0;
  for (const std::size_t i : all.members_of(b)) {
    if (right_of(spans[i]) <= g) ++left;
    if (spans[i].bbox.x >= g) ++right;
  }
  return left > 3 && right > 3;
}

float overlap(float a0, float a1, float b0, float b1) { return low(a1, b1) - high(a0, b0); }

bool shows_two_columns(std::span<const TextSpan> spans, const Blocks& all, float tk, std::optional<float> gutter) {
  const std::vector<Block>& blocks = all.blocks;
  if (blocks.size() < 2) return false;
  const auto large = static_cast<std::size_t>(
      std::count_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.size >= kSmallBlock; }));
  if (large < blocks.size() - large) return false;
  if (gutter && std::any_of(blocks.begin(), blocks.end(),
                            [&](const Block& b) { return straddles_gutter(spans, all, b, *gutter, tk); })) {
    return false;
  }
  // Candidates for a column: enough spans, lines and characters per line.
  std::vector<std::size_t> columns;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    if (b.size < kMinColumnSpans) continue;
    if (reads_as_column(spans, all.members_of(b), tk)) columns.push_back(k);
  }
  for (std::size_t u = 0; u < columns.size(); ++u) {
    for (std::size_t v = u + 1; v < columns.size(); ++v) {
      const Block& a = blocks[columns[u]];
      const Block& b = blocks[columns[v]];
      const bool apart = a.x1 <= b.x0 || a.x0 >= b.x1;
      if (apart && overlap(a.bottom, a.top, b.bottom, b.top) > 3.0f * tk &&
          2 * (a.size + b.size) >= spans.size()) {
        return true;
      }
    }
  }
  return false;
}

bool precedes(const Block& a, const Block& b, float tk) {
  if (overlap(a.x0, a.x1, b.x0, b.x1) > 0.3f * tk && a.top > b.top && a.bottom > b.bottom) return true;
  return a.x1 <= b.x0 && overlap(a.bottom, a.top, b.bottom, b.top) > 0.5f * tk;
}

// Highest top first, then smallest x0, then block order.
bool reads_before(const Block& a, std::size_t ia, const Block& b, std::size_t ib) {
  if (auto c = compare_f32_nan_greatest(b.top, a.top); c != 0) return c < 0;
  if (auto c = compare_f32_nan_greatest(a.x0, b.x0); c != 0) return c < 0;
  return ia < ib;
}

// Topological order of the precedence graph, topmost ready block first;
// the blocks of a cycle follow top down, left to right. Successors are
// recomputed rather than stored, keeping memory linear in the blocks.
std::vector<std::size_t> block_order(const std::vector<Block>& blocks, float tk) {
  const std::size_t n = blocks.size();
  std::vector<std::size_t> incoming(n, 0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      if (a != b && precedes(blocks[a], blocks[b], tk)) ++incoming[b];
    }
  }
  const auto later = [&](std::size_t a, std::size_t b) { return reads_before(blocks[b], b, blocks[a], a); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> ready(later);
  for (std::size_t k = 0; k < n; ++k) {
    if (incoming[k] == 0) ready.push(k);
  }
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> order;
  order.reserve(n);
  while (!ready.empty()) {
    const std::size_t a = ready.top();
    ready.pop();
    if (taken[a]) continue;
    taken[a] = true;
    order.push_back(a);
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a || !precedes(blocks[a], blocks[b], tk)) continue;
      if (incoming[b] > 0 && --incoming[b] == 0) ready.push(b);
    }
  }
  if (order.size() < n) {
    std::vector<std::size_t> rest;
    for (std::size_t k = 0; k < n; ++k) {
      if (!taken[k]) rest.push_back(k);
    }
    std::sort(rest.begin(), rest.end(),
              [&](std::size_t a, std::size_t b) { return reads_before(blocks[a], a, blocks[b], b); });
    order.insert(order.end(), rest.begin(), rest.end());
  }
  return order;
}

}  // namespace

bool order_span_blocks(std::vector<TextSpan>& spans, float text_height, std::optional<float> gutter,
                       std::optional<PositionKeys> keys) {
  // Two columns hold kMinColumnSpans spans each: a page of fewer spans is
  // left as it is before any clustering, the common short page's whole cost.
  if (spans.size() < 2 * kMinColumnSpans) return false;
  const float tk = text_height;
  PositionOrder position_order = keys ? PositionOrder(std::move(*keys)) : PositionOrder(spans);
  const std::optional<Blocks> clustered = cluster_blocks(spans, position_order, tk, gutter);
  if (!clustered) return false;
  if (!shows_two_columns(spans, *clustered, tk, gutter)) return false;

  // Each block's spans in position order, ties as listed, are the page's
  // position order cut by block: one walk over it places them all.
  const std::vector<Block>& blocks = clustered->blocks;
  std::vector<std::size_t> next(blocks.size());  // where each block's next span goes
  std::size_t placed = 0;
  for (const std::size_t k : block_order(blocks, tk)) {
    next[k] = placed;
    placed += blocks[k].size;
  }
  std::vector<std::size_t> block_of(spans.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    for (const std::size_t i : clustered->members_of(blocks[k])) block_of[i] = k;
  }
  Indices order(spans.size());
  for (const std::size_t i : position_order.settled_through(spans.size())) order[next[block_of[i]]++] = i;
  spans = apply_permutation(std::move(spans), order);
  return true;
}

}  // namespace pdf_kolim
