#include "layout/line_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "layout/gapped_row.h"
#include "layout/sorting/major_runs_sort.h"
#include "layout/sorting/order_checking_sorts.h"
#include "layout/sorting/partition_point_from.h"
#include "layout/sorting/radix_pass.h"
#include "layout/sorting/sorted_chunks.h"
#include "layout/span_compare.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

namespace {

// Distance within which a span joins a line.
constexpr float kJoinDistance = kLineJoinDistance;
// Overlap a span may have with a line member before it is taken for a
// second text layer drawn over the line.
constexpr float kOverlapFloor = 2.0f;
constexpr float kOverlapShare = 0.25f;

std::int32_t rotation_quadrant(float degrees) {
  if (degrees == 0.0f || !std::isfinite(degrees)) return 0;
  float m = std::fmod(std::round(degrees / 90.0f), 4.0f);
  if (m < 0.0f) m += 4.0f;
  return platform::saturating_cast<std::int32_t>(m);
}

// What the line assignment reads of one listed span. Left unset when
// made: describe sets every field but checkable and wide, which
// mark_overlap_members sets before the walks that veto read them, and the
// list sized for every span would otherwise clear them all first.
struct Item {
  Item() {}
  float y;
  float height;  // effective height
  float top;     // y + height
  float extent;  // |top - y|
  float x;
  float right;   // x + effective width
  float width;   // effective width
  std::int32_t quadrant;
  std::int32_t bucket;   // half-point size bucket
  float rotation;        // the span's angle, for the line-order sort
  std::uint32_t y_rank;  // ascends as y descends, NaN first: both sorts read it
  // checkable and wide are marked only for the walks that veto (see
  // mark_overlap_members):
  bool checkable;        // non-blank text, finite x and right edge: takes part in the overlap test
  bool wide;             // checkable and more than 2 wide: the only members that can veto
  bool sized;            // positive finite font size: counts for the dominant bucket
};


// A size's bucket and whether it counts, kept for the last two sizes met:
// the spans of a list mostly share their size, or alternate between two
// (words and the spaces or marks between them), each then rounded once.
struct SizeMemo {
  // Both start as what a size of +0 gives, so that no flag tells them unset.
  struct Size {
    std::uint32_t bits = 0;
    std::int32_t bucket = 0;
    bool sized = false;
  };
  // The last size met and the one before, as two values rather than an
  // indexed pair: the common hit then reads registers, not the stack.
  Size last{};
  Size before{};

  Size of(float font_size) {
    const auto bits = std::bit_cast<std::uint32_t>(font_size);
    if (bits == last.bits) return last;
    std::swap(last, before);
    if (bits != last.bits) last = {bits, platform::round_saturating_i32(2.0f * font_size), positive_finite(font_size)};
    return last;
  }
};

// The quadrant of the last turned angle met: turned spans mostly share
// their angle, also when upright ones come between them, and the quadrant
// of a turned angle takes two library calls. Starts as the upright one's.
struct QuadrantMemo {
  std::uint32_t bits = 0;
  std::int32_t quadrant = 0;

  std::int32_t of(float degrees) {
    if (const auto b = std::bit_cast<std::uint32_t>(degrees); b != bits) *this = {b, rotation_quadrant(degrees)};
    return quadrant;
  }
};

// Whether `it`, the item of `s`, takes part in the overlap test, and
// whether it can veto.
[[gnu::always_inline]] inline void mark_overlap_member(const TextSpan& s, Item& it) {
  // The right edge adds a finite width to x, so it is finite only where x
  // is. A text that starts with a printable ASCII character is no white
  // space, told from its first byte without its length (an empty text
  // holds its terminating 0 there).
  const auto lead = static_cast<unsigned char>(*s.text.c_str());
  it.checkable =
      std::isfinite(it.right) && ((lead > 0x20 && lead < 0x80) || !platform::unicode::is_white_space_only(s.text));
  it.wide = it.checkable && it.right - it.x > kOverlapFloor;
}

// Inlined into the loops that list or mark the items: out of line, each
// item comes back through memory. With `Mark`, marked for the overlap test too.
// `sized`: the bucket of the span's size and whether it counts.
template <bool Mark>
[[gnu::always_inline]] inline Item describe(const TextSpan& s, SizeMemo::Size sized, std::int32_t quadrant) {
  Item it;
  const Rect& b = s.bbox;
  const float height = effective_height(s);
  it.y = b.y;
  it.height = height;
  it.top = b.y + height;
  it.extent = std::fabs(it.top - b.y);
  it.width = positive_finite(b.width) ? b.width : 0.0f;
  it.x = b.x;
  it.right = b.x + it.width;
  it.quadrant = quadrant;
  it.rotation = s.rotation_degrees;
  it.y_rank = ~platform::f32_nan_greatest_rank(b.y);
  it.bucket = sized.bucket;
  it.sized = sized.sized;
  if constexpr (Mark) mark_overlap_member(s, it);
  return it;
}

// The same, the span's size bucket and quadrant told by the memos.
template <bool Mark>
[[gnu::always_inline]] inline Item describe(const TextSpan& s, SizeMemo& size, QuadrantMemo& turn) {
  std::int32_t quadrant = 0;
  if (s.rotation_degrees != 0.0f) {
    quadrant = turn.of(s.rotation_degrees);
  }
  return describe<Mark>(s, size.of(s.font_size), quadrant);
}

// Which of the items at the positions in `words` (`count` words, each
// position under `mask`; items of `spans`, or of the spans at `listed`
// when not null) take part in the overlap test, and which of those can
// veto: read by the walks that veto alone, as most lists' rows stand apart
// and are placed without, so their texts are not read for them.
void mark_overlap_members(std::span<const TextSpan> spans, const std::size_t* listed, std::span<Item> items,
                          const std::uint64_t* words, std::size_t count, std::uint64_t mask) {
  const auto mark = [&](auto span_of) {
    for (std::size_t k = 0; k < count; ++k) {
      const auto p = static_cast<std::size_t>(words[k] & mask);
      mark_overlap_member(span_of(p), items[p]);
    }
  };
  if (listed == nullptr)
    mark([spans](std::size_t p) -> const TextSpan& { return spans[p]; });
  else
    mark([spans, listed](std::size_t p) -> const TextSpan& { return spans[listed[p]]; });
}

// Either side: an Item or a line member's extent. The limit is NaN or at
// least the floor, so an overlap past it is positive too, and one of at
// most the floor, as most members' are, is told without it.
template <typename S, typename M>
bool overlap_vetoes(const S& s, const M& m) {
  const float overlap = std::min(s.right, m.right) - std::max(s.x, m.x);
  if (!(overlap > kOverlapFloor)) return false;
  const float limit = std::max(kOverlapShare * std::max(std::min(s.width, m.width), 0.0f), kOverlapFloor);
  return overlap > limit;
}

// Lines of similar height are compared by top as well as by bottom; when
// one extent is more than twice the other only the bottoms count.
bool compares_tops(float extent_s, float extent_a) {
  return !(extent_s > 0.0f && extent_a > 0.0f && std::max(extent_s, extent_a) > 2.0f * std::min(extent_s, extent_a));
}

// A span's distance to a line anchored at `a` (its y, top and extent): by
// bottom, or by top where that is within join reach and counts. Both are
// numbers, so offering the line once at the nearer picks as offering it at
// each; a top that is not finite, on either side, puts the distance by top
// at infinity or NaN, past join reach.
template <typename S, typename A>
float join_distance(const S& s, const A& a) {
  const float d = std::fabs(s.y - a.y);
  const float by_top = std::fabs(s.top - a.top);
  return by_top <= kJoinDistance && compares_tops(s.extent, a.extent) ? std::min(d, by_top) : d;
}

// Every line whose anchor can be compared by top, for spans whose nearby
// tops belong to many lines of other heights or to many tied lines: a
// static two-dimensional tree over the listed spans of one quadrant (split
// by top and by extent) in which a span's leaf is switched on when it
// anchors a line. A query finds the line nearest by top among those of
// similar height inside the candidate window, the oldest winning ties,
// without walking the others.
class TopTree {
 public:
  static constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

  // `members`: the positions of the quadrant with finite y and top;
  // `line_of`: the line each position anchors (kNoLine when none).
  TopTree(std::span<const Item> items, const std::vector<std::size_t>& line_of, std::vector<std::size_t> members)
      : items_(items), line_of_(line_of), order_(std::move(members)), leaf_of_(items.size(), kNoNode) {
    if (order_.empty()) return;
    build(0, static_cast<std::uint32_t>(order_.size()), 0, kNoNode);
    for (std::size_t p : order_)
      if (line_of_[p] != kNoLine) activate(p, line_of_[p]);
  }

  // Position `p` now anchors line `id`.
  void activate(std::size_t p, std::size_t id) {
    for (std::int32_t n = leaf_of_[p]; n != kNoNode; n = nodes_[static_cast<std::size_t>(n)].parent) {
      Node& node = nodes_[static_cast<std::size_t>(n)];
      ++node.active;
      node.min_id = std::min(node.min_id, id);
    }
  }

  // Offers every qualifying line to `offer(distance, id)`; `wanted(gap,
  // id)` says whether a line at distance `gap` or more, with an id of
  // `id` or more, could still be chosen.
  template <typename Offer, typename Wanted>
  void search(const Item& s, float lo, float hi, Offer offer, Wanted wanted) const {
    if (nodes_.empty()) return;
    // Depth-first with the nearer child on top: at most one pending
    // sibling per level of a tree of at most 2^40 leaves.
    std::array<std::int32_t, 96> stack;
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
      const Node& node = nodes_[static_cast<std::size_t>(stack[--depth])];
      if (node.active == 0 || node.y_hi < lo || node.y_lo > hi) continue;
      if (!may_compare_tops(s.extent, node.e_lo, node.e_hi)) continue;
      if (!wanted(top_gap(s.top, node.top_lo, node.top_hi), node.min_id)) continue;
      if (node.left == kNoNode) {
        for (std::uint32_t k = node.begin; k < node.end; ++k) {
          const std::size_t p = order_[k];
          const std::size_t id = line_of_[p];
          const Item& a = items_[p];
          if (id != kNoLine && lo <= a.y && a.y <= hi && compares_tops(s.extent, a.extent))
            offer(std::fabs(s.top - a.top), id);
        }
        continue;
      }
      const Node& l = nodes_[static_cast<std::size_t>(node.left)];
      const Node& r = nodes_[static_cast<std::size_t>(node.right)];
      const float gl = top_gap(s.top, l.top_lo, l.top_hi);
      const float gr = top_gap(s.top, r.top_lo, r.top_hi);
      const bool left_first = gl < gr || (gl == gr && l.min_id <= r.min_id);
      stack[depth++] = left_first ? node.right : node.left;
      stack[depth++] = left_first ? node.left : node.right;
    }
  }

 private:
  static constexpr std::int32_t kNoNode = -1;
  static constexpr std::uint32_t kLeafSize = 8;

  struct Node {
    float top_lo, top_hi, e_lo, e_hi, y_lo, y_hi;
    std::uint32_t begin, end;
    std::int32_t left, right, parent;
    std::uint32_t active;
    std::size_t min_id;
  };

  // The least |top - t| over t in [lo, hi]; rounding is monotone, so it
  // bounds every computed distance from below.
  static float top_gap(float top, float lo, float hi) {
    if (top < lo) return std::fabs(top - lo);
    if (top > hi) return std::fabs(top - hi);
    return 0.0f;
  }

  // Whether some extent in [lo, hi] is compared by top with `extent`: those
  // that are form 0 and one interval around `extent`.
  static bool may_compare_tops(float extent, float lo, float hi) {
    if (!(lo > 0.0f)) return true;
    if (hi < extent) return compares_tops(extent, hi);
    if (lo > extent) return compares_tops(extent, lo);
    return true;
  }

  // Median splits, so the depth stays below log2 of the span count.
  std::int32_t build(std::uint32_t begin, std::uint32_t end, int depth, std::int32_t parent) {
    const auto index = static_cast<std::int32_t>(nodes_.size());
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Node node{kInf, -kInf, kInf, -kInf, kInf, -kInf, begin, end, kNoNode, kNoNode, parent, 0, kNoLine};
    for (std::uint32_t k = begin; k < end; ++k) {
      const Item& it = items_[order_[k]];
      node.top_lo = std::min(node.top_lo, it.top);
      node.top_hi = std::max(node.top_hi, it.top);
      node.e_lo = std::min(node.e_lo, it.extent);
      node.e_hi = std::max(node.e_hi, it.extent);
      node.y_lo = std::min(node.y_lo, it.y);
      node.y_hi = std::max(node.y_hi, it.y);
    }
    nodes_.push_back(node);
    if (end - begin <= kLeafSize) {
      for (std::uint32_t k = begin; k < end; ++k) leaf_of_[order_[k]] = index;
      return index;
    }
    const std::uint32_t mid = begin + (end - begin) / 2;
    const bool by_top = depth % 2 == 0;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                     [&](std::size_t a, std::size_t b) {
                       return by_top ? items_[a].top < items_[b].top : items_[a].extent < items_[b].extent;
                     });
    const std::int32_t left = build(begin, mid, depth + 1, index);
    const std::int32_t right = build(mid, end, depth + 1, index);
    nodes_[static_cast<std::size_t>(index)].left = left;
    nodes_[static_cast<std::size_t>(index)].right = right;
    return index;
  }

  std::span<const Item> items_;
  const std::vector<std::size_t>& line_of_;
  std::vector<std::size_t> order_;
  std::vector<std::int32_t> leaf_of_;
  std::vector<Node> nodes_;
};

// The line at the least distance within join reach; of equal distances the
// oldest line (lowest id). The best distance starts at the reach itself: a
// line past it, or at NaN, never wins, one at it wins over no line, and
// the best is always the bound a further line must meet.
struct ClosestLine {
  bool found = false;
  float best = kJoinDistance;
  std::size_t id = std::numeric_limits<std::size_t>::max();
  void consider(float d, std::size_t line) {
    if (d < best || (d == best && line < id)) {
      found = true;
      best = d;
      id = line;
    }
  }
};

// A line a windowed assigner opened, with what its search reads of the
// anchor.
struct Opened {
  float y, top, extent;
  std::size_t line;
};

// Four wide members of a line, lane by lane: what the overlap test reads
// of them and their positions. A lane not yet filled (left edge +inf,
// right edge -inf) overlaps nothing. A line's blocks are chained through
// `next`; every line takes them from one list sized for the whole call.
// Left unset when made: a block is emptied as it is taken, and sizing the
// list would clear every block first.
struct alignas(16) Lanes {
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Empty {};
  Lanes() {}
  constexpr explicit Lanes(Empty)
      : x{kInf, kInf, kInf, kInf}, right{-kInf, -kInf, -kInf, -kInf}, width{}, position{}, next(nullptr) {}
  float x[4];
  float right[4];
  float width[4];
  std::size_t position[4];
  Lanes* next;
};

// A line of the walk over descending rows: what the search reads of its
// anchor, the hull of its wide members (as the assigners keep it), its
// last wide member among the placed ones and how many it has.
struct RowLine {
  float y, top, extent;
  std::size_t anchor;
  float wide_x, wide_right;
  std::size_t last_wide;
  std::size_t wide_count;
};
// A wide member of that walk, chained to the one before it in its line:
// what the veto test reads of it.
struct RowMember {
  float x, right, width;
  std::size_t before;
};

// A row gathered in drawing order: the y of its first member, which later
// spans are matched against, the height every member shares, the least
// and greatest visiting words of its members (the least is its anchor's),
// and their least and greatest x and greatest right edge.
struct DrawnRow {
  float y;
  std::uint32_t height;
  std::uint64_t least_word, greatest_word;
  float least_x, greatest_x, reach;
};

// A stretch of spans drawn one after another on one y: that y and the
// least and greatest top of its members.
struct DrawnRun {
  float y;
  float least_top;
  float greatest_top;
};

// A list sized and then written whole: not cleared as it grows.
template <typename T>
using Unset = platform::UnsetVector<T>;

// What the line keys of one thread reuse from call to call: a page orders
// many blocks, most of them small, and fresh buffers for each cost more
// than their keys. Buffers grown past kKeptEntries are let go after use.
struct Scratch {
  static constexpr std::size_t kKeptEntries = std::size_t{1} << 15;
  std::vector<Item> items;
  std::vector<std::int32_t> buckets;
  Unset<std::uint64_t> ranked;
  Unset<std::uint64_t> ranked_buffer;
  std::vector<std::uint64_t> visits;  // body spans by descending y, then the others
  Unset<std::uint64_t> quadrant_visits;  // the same apart by quadrant, n words a quadrant
  Unset<std::size_t> anchor_of;
  std::vector<std::size_t> line_of;
  std::vector<Lanes> lanes;
  std::unique_ptr<std::byte[]> arena;
  std::size_t arena_size = 0;
  std::array<std::array<std::vector<Opened>, 2>, 4> opened;
  std::vector<float> keys;
  // The walks over rows: the body pass's anchors, one row's (x, right),
  // and a pass's lines and their wide members.
  std::vector<std::size_t> row_anchors;
  std::vector<std::array<float, 2>> row_edges;
  // The walk apart: where each body line's run of visiting words starts,
  // the second pass's spans that join body lines, and those lines' edges.
  std::vector<std::size_t> row_starts;
  std::vector<std::array<std::size_t, 2>> row_joins;
  Unset<std::array<float, 2>> joined_edges;
  // The bottom and top of each span of a list ordered by bands.
  Unset<std::array<float, 2>> band_edges;
  std::vector<RowLine> row_lines;
  std::vector<RowMember> row_wide;
  // The rows gathered in drawing order, the line words made of them and
  // the lines the rows rank as by anchor.
  Unset<DrawnRow> drawn_rows;
  // The runs of spans drawn on one y of a list keyed by its own rows.
  Unset<DrawnRun> drawn_runs;
  Unset<std::uint64_t> line_words;
  std::vector<std::uint32_t> rows_by_anchor;
  Unset<std::uint64_t> row_keys;
  // Where a second sweep down the page starts in the list being ordered,
  // when it was seen to be drawn so (0 when not, or not looked for).
  std::size_t second_sweep = 0;
  std::vector<std::uint64_t> ranked_lines;
  // A list of upright rows and turned notes: the turned spans' positions,
  // and their spans, listed apart.
  Unset<std::size_t> turned_positions;
  Unset<std::size_t> turned_listed;
#if defined(__SIZEOF_INT128__)
  std::vector<unsigned __int128> upright;
  std::vector<unsigned __int128> turned;
  std::vector<unsigned __int128> merged;
#endif
  bool busy = false;

  // The start of an arena of at least `size` bytes.
  std::byte* arena_of(std::size_t size) {
    if (arena_size < size) {
      arena = std::make_unique_for_overwrite<std::byte[]>(size);
      arena_size = size;
    }
    return arena.get();
  }
  void release_if_large() {
    // A list ordered by bands lists no items: its edges tell its length.
    if (items.capacity() <= kKeptEntries && band_edges.capacity() <= kKeptEntries &&
        arena_size <= 96 * kKeptEntries + 1024)
      return;
    *this = Scratch{};
  }
  // Only the page order keys lists by their own rows: it lets their runs
  // go, and the many calls that never make them test nothing for them.
  void release_runs_if_large() {
    if (drawn_runs.capacity() > kKeptEntries) drawn_runs = {};
  }
};

// The calling thread's scratch, or a fresh one should a call ever run
// inside another.
class ScratchLease {
 public:
  ScratchLease() {
    // A second one for the turned notes beside upright rows, which are
    // ordered as a list of their own inside the call.
    thread_local Scratch shared;
    thread_local Scratch nested;
    if (!shared.busy) {
      scratch_ = &shared;
    } else if (!nested.busy) {
      scratch_ = &nested;
    } else {
      own_ = std::make_unique<Scratch>();
      scratch_ = own_.get();
    }
    scratch_->busy = true;
  }
  ~ScratchLease() {
    scratch_->busy = false;
    scratch_->release_if_large();
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& operator*() const { return *scratch_; }
  Scratch* operator->() const { return scratch_; }

 private:
  Scratch* scratch_;
  std::unique_ptr<Scratch> own_;
};

// `kWindowed`: find the lines near a span by walking every line anchored
// within its window (see nearest_in_window), giving up when a window holds
// too many; otherwise through the ordered indexes. A parameter of the type,
// so that each placement loop carries only its own search.
template <bool kWindowed>
class LineAssigner {
 public:
  // `max_extent`: the greatest finite extent of the items, 0 when none.
  LineAssigner(std::span<const Item> items, float max_extent, Scratch& scratch)
      : items_(items),
        opened_(scratch.opened),
        anchor_of_(scratch.anchor_of),
        line_of_(scratch.line_of),
        lanes_(scratch.lanes),
        arena_(scratch.arena_of(96 * items_.size() + 1024), 96 * items_.size() + 1024),
        lines_(&arena_),
        by_y_{Ordered(&arena_), Ordered(&arena_), Ordered(&arena_), Ordered(&arena_)},
        by_top_{Ordered(&arena_), Ordered(&arena_), Ordered(&arena_), Ordered(&arena_)} {
    // Not cleared: placing every position once writes each entry.
    anchor_of_.resize(items_.size());
    // Only the tree reads which line a position anchors.
    if constexpr (!kWindowed) line_of_.assign(items_.size(), kNone);
    for (auto& runs : opened_)
      for (auto& run : runs) run.clear();
    max_extent_ = max_extent;
    // Sized once for the longest list met; blocks are taken from the front.
    if (lanes_.size() < items_.size()) lanes_.resize(items_.size());
    // Printed lines hold several words: room for that many lines at once.
    lines_.reserve(items_.size() / 4 + 1);
  }

  // False when a windowed assigner gave up; the keys are then incomplete.
  // Inlined, as is add_member, into the one loop that places the spans:
  // the calls cost about as much as a placement's search.
  [[gnu::always_inline]] bool place(std::size_t p, bool body_pass) {
    const Item& s = items_[p];
    if (!std::isfinite(s.y)) {
      anchor_of_[p] = p;  // keyed by its own y
      return true;
    }
    std::size_t id;
    // A line told by the groups is not remembered: the groups tell the
    // next span's as cheaply, and the memo holds only what a search found.
    bool grouped = false;
    if constexpr (kWindowed) {
      bool& in_groups = grouped_[static_cast<std::size_t>(s.quadrant)];
      if (in_groups) in_groups = nearest_in_group(s, body_pass, id);
      grouped = in_groups;
    }
    if (!grouped) {
      if (last_join_.finds_for(s, body_pass)) {
        id = last_join_.line;
      } else if constexpr (kWindowed) {
        if (!nearest_in_window(s, body_pass, id)) return false;
      } else {
        id = nearest_line(s).value_or(kNone);
      }
    }
    if (id != kNone) {
      Line& line = lines_[id];
      if (!vetoed(line, s)) {
        anchor_of_[p] = line.anchor;
        add_member(line, p);
        if (!grouped) last_join_.remember(s, body_pass, id);
        return true;
      }
      // A second line among a group's: the groups tell the nearest no more.
      grouped_[static_cast<std::size_t>(s.quadrant)] = false;
    }
    last_join_.line = kNone;
    open_line(p, body_pass);
    return true;
  }

  // Once every position is placed.
  float key(std::size_t p) const { return items_[anchor_of_[p]].y; }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // Entries the ordered walk by top may pass over (other heights, outside
  // the window, or tied with an older line) before the tree takes over.
  static constexpr int kTopWalkBudget = 48;

  // Lines a windowed assigner looks at for one span before it gives up.
  static constexpr std::size_t kWindowBudget = 48;

  // The line the last placed span joined, beside what the search read of
  // that span: the search of a span with the same bottom, top, extent,
  // quadrant and pass reads the same lines, as none has opened since, and
  // picks the same one. A row's words mostly come one after another.
  struct LastJoin {
    std::size_t line = kNone;  // none: a line opened since, or no span joined yet
    std::uint32_t y = 0, top = 0, extent = 0;
    std::int32_t quadrant = 0;
    bool body_pass = false;

    bool finds_for(const Item& s, bool pass) const {
      return line != kNone && std::bit_cast<std::uint32_t>(s.y) == y && std::bit_cast<std::uint32_t>(s.top) == top &&
             std::bit_cast<std::uint32_t>(s.extent) == extent && s.quadrant == quadrant && pass == body_pass;
    }
    void remember(const Item& s, bool pass, std::size_t id) {
      *this = {id, std::bit_cast<std::uint32_t>(s.y), std::bit_cast<std::uint32_t>(s.top),
               std::bit_cast<std::uint32_t>(s.extent), s.quadrant, pass};
    }
  };

  // Trivially copyable, unlike std::pair: an insertion into the middle of
  // a chunk moves the entries after it with one memmove, not one by one.
  struct Entry {
    float coordinate;
    std::size_t index;  // a line or a position
  };
  // Entries hold finite coordinates only.
  struct ByBoth {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.coordinate < b.coordinate || (a.coordinate == b.coordinate && a.index < b.index);
    }
  };
  using Ordered = SortedChunks<Entry, ByBoth>;
  // A wide member as a line's indexes hold it: what the overlap test reads,
  // kept in place of its position so that no test reads it from the items.
  struct Member {
    float x, right, width;
  };
  struct ByLeft {
    bool operator()(const Member& a, const Member& b) const { return a.x < b.x; }
  };
  using Keyed = SortedChunks<Member, ByLeft>;

  // Wide members a line checks one by one before it indexes them: most
  // printed lines hold a few dozen words.
  static constexpr std::size_t kScannedMembers = 24;
  // The longest row a member is inserted into the middle of; a longer one
  // only takes members at its end, as an index chunk moves no more.
  static constexpr std::size_t kRowInserts = 256;

  struct Line {
    Line(std::size_t anchor_position, std::pmr::memory_resource* arena)
        : anchor(anchor_position), row(arena), reach(arena), starts(arena) {}
    std::size_t anchor;
    // Wide members in joining order, four to a block from first to last,
    // `wide_count` of them; none once the line is indexed.
    Lanes* first = nullptr;
    Lanes* last = nullptr;
    std::size_t wide_count = 0;
    // The least left edge of those members, and the greatest right edge
    // of every wide member, indexed or not.
    float wide_x = std::numeric_limits<float>::infinity();
    float wide_right = -std::numeric_limits<float>::infinity();
    // Filled once the line holds more than kScannedMembers wide members:
    // the row while they stand apart, else the two indexes.
    bool indexed = false;
    bool in_row = false;
    // Every wide member by left edge, no two overlapping: each then
    // reaches further right than every one left of it, so the row serves
    // as both indexes. Printed words mostly stand apart and join left to
    // right, each appended, or fill the gaps between others left to right.
    GappedRow<Member> row;
    // Wide members by left edge, each reaching further right than every
    // member before it: the last one at or left of a span overlaps it most.
    Keyed reach;
    // Every wide member by left edge; the veto test reads all that start
    // inside the span, so equal edges may stand in any order.
    Keyed starts;
  };

  // The line the span would join before the overlap test: among the lines
  // of its quadrant whose anchor lies within e + 3 + max_extent of it, the
  // nearest (the oldest on a tie) when that is within 3. Only lines within
  // 3 by bottom or by top can qualify, so only those are looked at.
  std::optional<std::size_t> nearest_line(const Item& s) {
    const float reach = s.extent + kJoinDistance + max_extent_;
    const float lo = s.y - reach;
    const float hi = s.y + reach;
    auto in_window = [&](float y) { return lo <= y && y <= hi; };
    ClosestLine pick;
    auto worth_looking = [&](float d) { return d <= kJoinDistance && (!pick.found || d <= pick.best); };
    auto consider = [&](float d, std::size_t id) { pick.consider(d, id); };
    const auto q = static_cast<std::size_t>(s.quadrant);

    // Distance by bottom: every line of one anchor y shares it, the oldest
    // wins, so the index keeps only the oldest.
    const Ordered& ys = by_y_[q];
    const auto up = ys.lower_bound({s.y, 0});
    for (auto it = up; it != ys.end(); it = ys.next(it)) {
      const Entry& e = ys.at(it);
      const float d = std::fabs(s.y - e.coordinate);
      if (!worth_looking(d)) break;
      if (in_window(e.coordinate)) consider(d, e.index);
    }
    for (auto it = up; it != ys.begin();) {
      it = ys.prev(it);
      const Entry& e = ys.at(it);
      const float d = std::fabs(s.y - e.coordinate);
      if (!worth_looking(d)) break;
      if (in_window(e.coordinate)) consider(d, e.index);
    }

    // Distance by top, for lines of similar height: an ordered walk out
    // from the span's top, handed to the tree when it keeps meeting lines
    // that do not count.
    if (std::isfinite(s.top)) {
      if (!tree_[q]) {
        int budget = kTopWalkBudget;
        auto visit = [&](const Entry& entry) {
          const float d = std::fabs(s.top - entry.coordinate);
          if (!worth_looking(d)) return false;
          const Item& a = items_[lines_[entry.index].anchor];
          if (in_window(a.y) && compares_tops(s.extent, a.extent) &&
              (!pick.found || d < pick.best || entry.index < pick.id))
            consider(d, entry.index);
          else
            --budget;
          return budget > 0;
        };
        const Ordered& tops = by_top_[q];
        const auto mid = tops.lower_bound({s.top, 0});
        bool done = true;
        for (auto it = mid; it != tops.end(); it = tops.next(it))
          if (!visit(tops.at(it))) {
            done = budget > 0;
            break;
          }
        if (done)
          for (auto it = mid; it != tops.begin();) {
            it = tops.prev(it);
            if (!visit(tops.at(it))) {
              done = budget > 0;
              break;
            }
          }
        if (!done) build_tree(q);
      }
      if (tree_[q]) {
        tree_[q]->search(s, lo, hi, consider, [&](float gap, std::size_t oldest) {
          return gap <= kJoinDistance && (!pick.found || gap < pick.best || (gap == pick.best && oldest < pick.id));
        });
      }
    }
    if (!pick.found) return std::nullopt;
    return pick.id;
  }

  // Spans of a quadrant placed by descending y mostly fall into groups, one
  // per printed line: a group's first span opens its line, every later one
  // lies within kGroupSpread below it, and the first spans of successive
  // groups stand at least kGroupGap apart by y and by top, as do every
  // span of a group and the first span of the group before by top. While
  // no span has been vetoed, each line of the quadrant is a group's: a
  // span of the current group then lies within the spread (under join
  // reach) of that line, and at least the gap (past join reach) by both y
  // and top from every earlier line, since their anchors stand ever higher;
  // a span that starts a group lies at least the gap from every line. That
  // is the line nearest_in_window finds, told without the walk. The
  // differences compared here are the ones the walk computes, or bound
  // them through monotone rounding; within kGroupedMost they round far
  // below the margins. False, for this and every later span of the
  // quadrant, when the span fits neither way.
  static constexpr float kGroupSpread = 2.5f;
  static constexpr float kGroupGap = 4.0f;
  static constexpr float kGroupedMost = 1e6f;
  struct Group {
    bool open = false;
    std::size_t line = 0;                                      // opened by its first span
    float y = 0, top = 0;                                      // of that span
    float top_before = std::numeric_limits<float>::infinity();  // of the group before's first span
  };
  bool nearest_in_group(const Item& s, bool body_pass, std::size_t& nearest) {
    // The other pass's lines stand beside the body pass's.
    if (!body_pass || !(std::fabs(s.y) <= kGroupedMost) || !(std::fabs(s.top) <= kGroupedMost)) return false;
    Group& g = groups_[static_cast<std::size_t>(s.quadrant)];
    if (g.open && g.y - s.y <= kGroupSpread && g.top_before - s.top >= kGroupGap) {
      nearest = g.line;
      return true;
    }
    if (g.open && !(g.y - s.y >= kGroupGap && g.top - s.top >= kGroupGap)) return false;
    // The line the caller opens next.
    g = {true, lines_.size(), s.y, s.top, g.open ? g.top : std::numeric_limits<float>::infinity()};
    nearest = kNone;
    return true;
  }

  // The same line as nearest_line, found by looking at every line of the
  // span's quadrant anchored within the window. Spans are placed in
  // descending y within each pass, so the anchors of the lines each pass
  // opens in a quadrant descend too and a window is a run of them. False
  // when the runs hold more than kWindowBudget lines.
  bool nearest_in_window(const Item& s, bool body_pass, std::size_t& nearest) {
    const float reach = s.extent + kJoinDistance + max_extent_;
    const float lo = s.y - reach;
    const float hi = s.y + reach;
    ClosestLine pick;
    std::size_t budget = kWindowBudget;
    auto look = [&](const Opened& a) {
      pick.consider(join_distance(s, a), a.line);
      return budget-- > 0;
    };
    const auto& runs = opened_[static_cast<std::size_t>(s.quadrant)];
    // This pass's lines are anchored at or above the span: the window is
    // their tail. A line's top is at or above its anchor, so once an anchor
    // stands above the span's top (its y when the top is not finite) by
    // more than 3, or than the best distance found, neither distance of it
    // or of any line above it is within 3 or ties the best.
    const std::vector<Opened>& own = runs[body_pass ? 0 : 1];
    const std::vector<Opened>& other = runs[body_pass ? 1 : 0];
    const float nearest_top = std::isfinite(s.top) ? s.top : s.y;
    for (const Opened* a = own.data() + own.size();
         a != own.data() && a[-1].y <= hi && !(a[-1].y - nearest_top > pick.best);)
      if (!look(*--a)) return false;
    // The lines of the other pass are the body pass's, which stand still
    // while the others are placed by descending y: the window's first one
    // is looked for from where the span before's was.
    if (!other.empty()) {
      std::size_t& from = other_from_[static_cast<std::size_t>(s.quadrant)];
      auto it = partition_point_from(other.begin(), other.end(),
                                     other.begin() + static_cast<std::ptrdiff_t>(std::min(from, other.size())),
                                     [&](const Opened& e) { return !(e.y <= hi); });
      from = static_cast<std::size_t>(it - other.begin());
      for (; it != other.end() && lo <= it->y; ++it)
        if (!look(*it)) return false;
    }
    nearest = pick.found ? pick.id : kNone;
    return true;
  }

  void build_tree(std::size_t q) {
    std::vector<std::size_t> members;
    for (std::size_t p = 0; p < items_.size(); ++p)
      if (static_cast<std::size_t>(items_[p].quadrant) == q && std::isfinite(items_[p].y) &&
          std::isfinite(items_[p].top))
        members.push_back(p);
    tree_[q].emplace(items_, line_of_, std::move(members));
  }

  // True when the span overlaps a member of the line by more than 2 and by
  // more than a quarter of the narrower of the two.
  // On an indexed line that does not veto, leaves where the span would go
  // in both indexes, for add_member to insert it without searching again.
  bool vetoed(const Line& line, const Item& s) {
    if (!s.checkable) return false;
    if (!line.indexed) {
      // No member overlaps the span by more than its overlap with their
      // hull (the rounded difference is monotone), and an overlap of at
      // most 2 never vetoes.
      if (!(std::min(s.right, line.wide_right) - std::max(s.x, line.wide_x) > kOverlapFloor)) return false;
      // A few members: each is tested, with no branch to mispredict.
      return any_lane_vetoes(line.first, s);
    }
    // A span starting at or past every member's right edge overlaps none:
    // a line's words mostly join left to right, each past the last.
    if (s.x >= line.wide_right) {
      row_at_ = line.row.size();
      reach_at_ = line.reach.end();
      starts_at_ = line.starts.end();
      return false;
    }
    if (line.in_row) return vetoed_in_row(line.row, s);
    // Members that start at or left of the span: if any of them vetoes, so
    // does the one reaching furthest right (two members that both reach
    // that far into the span would have vetoed each other).
    const Member probe{s.x, 0, 0};
    const auto at_or_left = line.reach.upper_bound_from(reach_hint_, probe);
    if (at_or_left != line.reach.begin() && overlap_vetoes(s, line.reach.at(line.reach.prev(at_or_left))))
      return true;
    reach_at_ = at_or_left;
    starts_at_ = line.starts.upper_bound_from(starts_hint_, probe);
    // Members that start inside the span, while the overlap can exceed 2.
    for (auto it = starts_at_; it != line.starts.end(); it = line.starts.next(it)) {
      const Member& e = line.starts.at(it);
      if (!(s.right - e.x > kOverlapFloor)) break;
      if (overlap_vetoes(s, e)) return true;
    }
    return false;
  }

  // vetoed() of a line whose members stand apart in `row`: the row is
  // both indexes, so the same steps take one search. Leaves where the span
  // would go in row_at_.
  bool vetoed_in_row(const GappedRow<Member>& row, const Item& s) {
    const std::size_t n = row.size();
    // The first member past the span's left edge. Members mostly join by
    // ascending left edge: it is looked for from where the one before went.
    const std::size_t k = row.partition_point_from(row_hint_, [&](const Member& m) { return !(s.x < m.x); });
    if (k > 0 && overlap_vetoes(s, row[k - 1])) return true;
    row_at_ = k;
    // Members that start inside the span, while the overlap can exceed 2.
    for (std::size_t j = k; j < n && s.right - row[j].x > kOverlapFloor; ++j)
      if (overlap_vetoes(s, row[j])) return true;
    return false;
  }

  [[gnu::always_inline]] void add_member(Line& line, std::size_t p) {
    const Item& m = items_[p];
    if (!m.wide) return;  // overlaps of at most 2 never veto
    if (line.indexed) {
      // A wide span is checkable, so the veto test just left its places.
      if (line.in_row)
        join_row(line, p);
      else
        index_member(line, p, reach_at_, starts_at_);
      return;
    }
    const std::size_t lane = line.wide_count % 4;
    if (lane == 0) {
      Lanes* const fresh = take_block();
      (line.last != nullptr ? line.last->next : line.first) = fresh;
      line.last = fresh;
    }
    Lanes& block = *line.last;
    block.x[lane] = m.x;
    block.right[lane] = m.right;
    block.width[lane] = m.width;
    block.position[lane] = p;
    ++line.wide_count;
    line.wide_x = std::min(line.wide_x, m.x);
    line.wide_right = std::max(line.wide_right, m.right);
    if (line.wide_count > kScannedMembers) index_all(line);
  }

  // Out of line: a member joins on every placed span, while a line is
  // indexed at most once.
  [[gnu::noinline]] void index_all(Line& line) {
    line.indexed = true;
    // By left edge, equal edges in joining order: of two members alike
    // in edge and reach the index keeps the one that came first. A line is
    // indexed as its count passes kScannedMembers, so they fit a list on
    // the stack; they mostly joined left to right and need no sort.
    std::array<std::size_t, kScannedMembers + 1> listed;
    if (line.wide_count > listed.size()) throw std::logic_error("line keys: a line indexed past its scanned members");
    const std::span<std::size_t> members(listed.data(), line.wide_count);
    const Lanes* block = line.first;
    for (std::size_t k = 0; k < members.size(); ++k) {
      members[k] = block->position[k % 4];
      if (k % 4 == 3) block = block->next;
    }
    stable_sort_unless_sorted(members.begin(), members.end(),
                              [&](std::size_t a, std::size_t b) { return items_[a].x < items_[b].x; });
    line.in_row = true;
    for (std::size_t k = 1; k < members.size() && line.in_row; ++k)
      line.in_row = items_[members[k - 1]].right <= items_[members[k]].x;
    if (line.in_row) {
      line.row.reserve(2 * members.size());
      for (const std::size_t member : members) line.row.push_back(member_of(items_[member]));
    } else {
      // In ascending order, each goes past every entry already there.
      for (const std::size_t member : members) index_member(line, member, line.reach.end(), line.starts.end());
    }
    line.first = line.last = nullptr;
    line.wide_count = 0;
  }

  // overlap_vetoes of the span against every filled lane, four at a time
  // where SSE2 is there: its min and max take their operands in the order
  // that gives std::min and std::max bit for bit.
  static bool any_lane_vetoes(const Lanes* first, const Item& s) {
#if defined(__SSE2__)
    const __m128 sx = _mm_set1_ps(s.x);
    const __m128 sr = _mm_set1_ps(s.right);
    const __m128 sw = _mm_set1_ps(s.width);
    const __m128 zero = _mm_setzero_ps();
    const __m128 share = _mm_set1_ps(kOverlapShare);
    const __m128 floor = _mm_set1_ps(kOverlapFloor);
    __m128 veto = zero;
    for (const Lanes* block = first; block != nullptr; block = block->next) {
      const Lanes& b = *block;
      const __m128 overlap = _mm_sub_ps(_mm_min_ps(_mm_load_ps(b.right), sr), _mm_max_ps(_mm_load_ps(b.x), sx));
      const __m128 narrower = _mm_max_ps(zero, _mm_min_ps(_mm_load_ps(b.width), sw));
      const __m128 limit = _mm_max_ps(floor, _mm_mul_ps(share, narrower));
      veto = _mm_or_ps(veto, _mm_cmpgt_ps(overlap, limit));
    }
    return _mm_movemask_ps(veto) != 0;
#else
    bool veto = false;
    for (const Lanes* block = first; block != nullptr; block = block->next)
      for (int k = 0; k < 4; ++k) {
        const Lanes& b = *block;
        const float overlap = std::min(s.right, b.right[k]) - std::max(s.x, b.x[k]);
        const float limit = std::max(kOverlapShare * std::max(std::min(s.width, b.width[k]), 0.0f), kOverlapFloor);
        veto |= overlap > limit;
      }
    return veto;
#endif
  }

  // A fresh block for a line. A line takes one for its first wide member
  // and one for every four after, never more than its wide members, so
  // the list sized for every span never grows and the chains stay valid.
  // Emptied by a copy of an empty block made once: built in place, each
  // block was cleared by a string store, which costs more than a few lane
  // stores.
  Lanes* take_block() {
    if (lanes_taken_ == lanes_.size()) throw std::logic_error("line keys: lane blocks past their reserve");
    static constexpr Lanes kEmpty{Lanes::Empty{}};
    Lanes* const fresh = &lanes_[lanes_taken_++];
    *fresh = kEmpty;
    return fresh;
  }

  static Member member_of(const Item& m) { return {m.x, m.right, m.width}; }

  // A wide member joins a line in its row at row_at_, where the veto test
  // left it, while it stands apart from the members either side (so from
  // every one) and the row is short enough or it goes at the end; else
  // the row becomes the two indexes.
  [[gnu::always_inline]] void join_row(Line& line, std::size_t p) {
    const Item& m = items_[p];
    GappedRow<Member>& row = line.row;
    const std::size_t at = row_at_;
    line.wide_right = std::max(line.wide_right, m.right);
    row_hint_ = at;
    if (at == row.size() && (at == 0 || row[at - 1].right <= m.x)) {
      row.push_back(member_of(m));
      return;
    }
    if ((at == 0 || row[at - 1].right <= m.x) && m.right <= row[at].x && row.size() < kRowInserts) {
      row.insert(at, member_of(m));
      return;
    }
    leave_row(line, p);
  }

  // Out of line: a line leaves its row at most once.
  [[gnu::noinline]] void leave_row(Line& line, std::size_t p) {
    const Item& m = items_[p];
    // Members that stand apart are all on the staircase.
    line.in_row = false;
    line.row.for_each([&](const Member& member) {
      line.reach.insert_at(line.reach.end(), member);
      line.starts.insert_at(line.starts.end(), member);
    });
    line.row.clear();
    const Member probe{m.x, 0, 0};
    index_member(line, p, line.reach.upper_bound(probe), line.starts.upper_bound(probe));
  }

  // `at` and `start`: the first entries of `reach` and `starts` past the
  // member's left edge.
  void index_member(Line& line, std::size_t p, Keyed::Pos at, Keyed::Pos start) {
    const Item& m = items_[p];
    const Member member = member_of(m);
    line.wide_right = std::max(line.wide_right, m.right);
    starts_hint_ = line.starts.insert_at(start, member);
    Keyed& reach = line.reach;
    if (at != reach.begin()) {
      const auto prev = reach.prev(at);
      if (reach.at(prev).right >= m.right) {  // an earlier-starting member reaches as far
        reach_hint_ = prev;
        return;
      }
      if (reach.at(prev).x == m.x) at = reach.erase(prev);
    }
    // Later-starting members that reach no further are covered by this one.
    while (at != reach.end() && reach.at(at).right <= m.right) at = reach.erase(at);
    reach_hint_ = reach.insert_at(at, member);
  }

  void open_line(std::size_t p, bool body_pass) {
    const Item& s = items_[p];
    const auto q = static_cast<std::size_t>(s.quadrant);
    const std::size_t id = lines_.size();
    lines_.emplace_back(p, &arena_);
    anchor_of_[p] = p;
    add_member(lines_.back(), p);
    if constexpr (kWindowed) {
      opened_[q][body_pass ? 0 : 1].push_back({s.y, s.top, s.extent, id});
      return;
    }
    line_of_[p] = id;
    // A later line with the same anchor y is never nearer by bottom than
    // this one and loses every tie to it.
    Ordered& ys = by_y_[q];
    const auto at = ys.lower_bound({s.y, 0});
    if (at == ys.end() || ys.at(at).coordinate != s.y) ys.insert({s.y, id});
    if (std::isfinite(s.top)) {
      by_top_[q].insert({s.top, id});
      if (tree_[q]) tree_[q]->activate(p, id);
    }
  }

  // A view: read through a reference, the storage would be reloaded after
  // every store of a placement.
  std::span<const Item> items_;
  // Windowed: per quadrant, the lines each pass opened, in opening order
  // (anchor y descending).
  std::array<std::array<std::vector<Opened>, 2>, 4>& opened_;
  Unset<std::size_t>& anchor_of_;        // list position of the line's anchor
  std::vector<std::size_t>& line_of_;    // indexed: line a position anchors
  std::vector<Lanes>& lanes_;            // the blocks every line's chain takes
  std::size_t lanes_taken_ = 0;          // from the front of lanes_
  // The lines and their indexes live for one call and are freed at once.
  std::pmr::monotonic_buffer_resource arena_;
  std::pmr::vector<Line> lines_;
  std::array<Ordered, 4> by_y_;    // per quadrant: (anchor y, oldest line of that y)
  std::array<Ordered, 4> by_top_;  // per quadrant: (anchor top, line)
  std::array<std::optional<TopTree>, 4> tree_;
  float max_extent_ = 0;
  // Where the last span the veto test let join an indexed line goes.
  std::size_t row_at_ = 0;
  Keyed::Pos reach_at_;
  Keyed::Pos starts_at_;
  // Where the last member indexed went in each index of its line: a
  // line's members mostly join one after another by ascending left edge,
  // so the next one goes a few entries past it. Only a hint, whichever
  // line the next member joins.
  Keyed::Pos reach_hint_;
  Keyed::Pos starts_hint_;
  std::size_t row_hint_ = 0;
  // Per quadrant, where nearest_in_window found the first line of the
  // other pass in the last window: only a hint.
  std::array<std::size_t, 4> other_from_{};
  // Per quadrant, whether nearest_in_group still tells the nearest line.
  std::array<bool, 4> grouped_{true, true, true, true};
  std::array<Group, 4> groups_{};
  LastJoin last_join_;
};

// Sorts the `n` words at `at` by insertion steps until they have moved
// more than a budget linear in `n`; how many of the first words stand
// sorted then (all `n` when the steps finished).
// The moves are counted once a word is in place, not one by one: a word
// moves at most past every word before it, so the steps still stop
// within the list's length past the budget. A word below the first
// moves the whole prefix at once, so the step loops need no test of the
// front. Words are placed two at a time: the greater steps back first,
// moving each word it passes two places, and the lesser goes on from
// where it stopped, so a word both pass moves once, not twice.
template <typename Word>
std::size_t sorted_by_steps(Word* const at, const std::size_t n) {
  const std::size_t budget = 4 * n + 64;
  std::size_t moves = 0;
  // `w` into the sorted [at, hole), `hole` free; where it went. Stepped by
  // pointer: by index, each step recomputed its address.
  const auto insert = [at](const Word w, Word* hole) {
    if (w < at[0]) {
      std::move_backward(at, hole, hole + 1);
      hole = at;
    } else {
      for (; w < hole[-1]; --hole) *hole = hole[-1];
    }
    *hole = w;
    return hole;
  };
  std::size_t i = 1;
  for (; i + 1 < n; i += 2) {
    Word lesser = at[i], greater = at[i + 1];
    if (greater < lesser) std::swap(lesser, greater);
    Word* hole = at + i;  // the greater goes to hole + 1
    if (greater < at[0]) {
      std::move_backward(at, at + i, at + i + 2);
      hole = at;
    } else {
      for (; greater < hole[-1]; --hole) hole[1] = hole[-1];
    }
    hole[1] = greater;
    moves += static_cast<std::size_t>(at + i - insert(lesser, hole));
    if (moves > budget) return i + 2;
  }
  if (i < n) insert(at[i], at + i);
  return n;
}

// Sorts distinct `words` ascending, as std::sort does. Spans in drawing
// order mostly stand in line order, and in visiting order, already:
// insertion steps finish them in a few moves each, and once the moves pass
// that the rest is finished apart and merged in, or std::sort takes over.
// `second_sweep` (when not 0): where a second sweep down the page starts,
// whose words would each step far back: the first steps stop there.
template <typename Words>
void sort_from_drawing_order(Words& words, Words& buffer, std::size_t second_sweep = 0) {
  using Word = typename Words::value_type;
  const std::size_t n = words.size();
  // A page drawn in a few passes over its height (notes added after the
  // body, a second layer) is a few ascending runs, each far from where it
  // belongs: insertion steps would move it word by word, a merge moves
  // each word once per pass. The words are distinct, so the merge gives
  // the sort's order.
  constexpr std::size_t kMergedRuns = 4;
  std::array<std::size_t, kMergedRuns + 1> bounds{};
  std::size_t runs = 1;  // bounds[0, runs) are the runs' starts
  for (std::size_t i = 1; i < n && runs <= kMergedRuns; ++i) {
    if (!(words[i] < words[i - 1])) continue;
    if (runs < kMergedRuns) bounds[runs] = i;
    ++runs;
  }
  // One run walked to the end: the words stand sorted already, as the rows
  // of a page gathered in drawing order mostly leave them.
  if (runs == 1) return;
  if (runs <= kMergedRuns) {
    bounds[runs] = n;
    buffer.resize(n);
    for (; runs > 1; runs = (runs + 1) / 2) {
      std::size_t merged = 0;
      for (std::size_t r = 0; r < runs; r += 2) {
        const auto at = [&](std::size_t k) { return words.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
        const std::size_t last = std::min(r + 2, runs);
        std::merge(at(r), at(r + 1), at(r + 1), at(last), buffer.begin() + static_cast<std::ptrdiff_t>(bounds[r]));
        bounds[merged++] = bounds[r];
      }
      bounds[merged] = n;
      words.swap(buffer);
    }
    return;
  }
  // Steps over a list too far from its order give way to a plain sort;
  // before that, the rest is taken for a later pass over the page (notes
  // drawn after the body, a page wrapped once), finished by steps apart
  // and merged in, a few times at most. Every way sorts the same distinct
  // words, so each gives the sort's order.
  constexpr int kStepPasses = 3;
  Word* const at = words.data();
  std::size_t sorted = sorted_by_steps(at, second_sweep != 0 && second_sweep < n ? second_sweep : n);
  for (int pass = 1; sorted < n; ++pass) {
    if (pass == kStepPasses) {
      std::sort(words.begin(), words.end());
      return;
    }
    const std::size_t next = sorted + sorted_by_steps(at + sorted, n - sorted);
    buffer.resize(next);
    std::merge(at, at + sorted, at + sorted, at + next, buffer.begin());
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(next), at);
    sorted = next;
  }
}

// The size bucket most listed spans of a positive finite size share; the
// smallest among equal counts. `buckets` is scratch.
std::optional<std::int32_t> dominant_bucket(const std::vector<Item>& items, std::vector<std::int32_t>& buckets) {
  // Most lists set every sized span in one size: that is told without a copy.
  const auto first = std::find_if(items.begin(), items.end(), [](const Item& it) { return it.sized; });
  if (first == items.end()) return std::nullopt;
  const std::int32_t first_bucket = first->bucket;
  if (std::all_of(first, items.end(), [&](const Item& it) { return !it.sized || it.bucket == first_bucket; }))
    return first_bucket;
  // A few sizes are counted in a small table; a list of many sizes is
  // sorted instead, so that no list costs a table walk per span.
  constexpr std::size_t kCountedSizes = 8;
  std::array<std::int32_t, kCountedSizes> seen;
  std::array<std::size_t, kCountedSizes> seen_count{};
  std::size_t distinct = 0;
  bool counted = true;
  for (auto it = first; it != items.end() && counted; ++it) {
    if (!it->sized) continue;
    std::size_t k = 0;
    while (k < distinct && seen[k] != it->bucket) ++k;
    if (k == distinct) {
      if (distinct == kCountedSizes) {
        counted = false;
        break;
      }
      seen[distinct++] = it->bucket;
    }
    ++seen_count[k];
  }
  if (counted) {
    // The most counted; of equal counts the smallest bucket, as the sorted walk picks.
    std::size_t best = 0;
    for (std::size_t k = 1; k < distinct; ++k)
      if (seen_count[k] > seen_count[best] || (seen_count[k] == seen_count[best] && seen[k] < seen[best])) best = k;
    return seen[best];
  }
  buckets.clear();
  for (const Item& it : items)
    if (it.sized) buckets.push_back(it.bucket);
  std::sort(buckets.begin(), buckets.end());
  std::optional<std::int32_t> best;
  std::size_t best_count = 0;
  for (std::size_t k = 0; k < buckets.size();) {
    std::size_t end = k;
    while (end < buckets.size() && buckets[end] == buckets[k]) ++end;
    if (end - k > best_count) {  // ascending, so the smallest bucket keeps a tie
      best = buckets[k];
      best_count = end - k;
    }
    k = end;
  }
  return best;
}

// What listing the items gathers for every assigner to share.
struct ItemsSummary {
  float max_extent;        // the greatest finite extent, 0 when none
  bool one_bucket;         // whether every item shares the first one's size bucket
  std::uint32_t quadrants;  // bit q set when an item is of quadrant q
  bool upright;            // whether every item's angle is 0
  bool marked;             // whether every item is marked for the overlap test
};

// One item per listed span, `span_at(k)` the k-th, and with `word` not
// null the visiting word of each (y rank over the position); with `Mark`,
// each marked for the overlap test while its span is at hand. Not inlined:
// inside the caller, the loop's pointers and running values were kept on
// the stack.
template <bool Mark, bool kRuns, typename SpanAt>
[[gnu::noinline]] ItemsSummary list_items(SpanAt span_at, std::size_t n, Item* item, std::uint64_t* word,
                                          unsigned position_bits) {
  SizeMemo size;
  QuadrantMemo turn;
  ItemsSummary summary{0, true, 0, true, Mark};
  if (n == 0) return summary;
  // The first span's bucket is taken from a description of its own, made
  // before the loop: read from the list, it was loaded again after every
  // item stored, and with the first item peeled off the loop ran slower.
  const std::int32_t first_bucket = describe<false>(span_at(0), size, turn).bucket;
  // With kRuns, upright spans of the size before, as most are, take its
  // bucket and the upright quadrant with no memo asked and no summary of
  // them changed: the span before told its bucket to the summary, and the
  // upright quadrant is added once after the loop when any such span came.
  // Each such run is listed by a loop of its own, which carries none of
  // the other spans' steps.
  if constexpr (kRuns) {
    std::size_t asked = 0;
    const auto put = [&](std::size_t k, const Item& it) {
      item[k] = it;
      if (std::isfinite(it.extent)) summary.max_extent = std::max(summary.max_extent, it.extent);
      if (word != nullptr) word[k] = std::uint64_t{it.y_rank} << position_bits | k;
    };
    for (std::size_t k = 0; k < n; ++k) {
      for (; k < n; ++k) {
        const TextSpan& s = span_at(k);
        if (std::bit_cast<std::uint32_t>(s.font_size) != size.last.bits || s.rotation_degrees != 0.0f) break;
        put(k, describe<Mark>(s, size.last, 0));
      }
      if (k == n) break;
      const Item it = describe<Mark>(span_at(k), size, turn);
      put(k, it);
      summary.one_bucket &= it.bucket == first_bucket;
      summary.quadrants |= std::uint32_t{1} << it.quadrant;
      ++asked;
    }
    if (asked < n) summary.quadrants |= 1;
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      item[k] = describe<Mark>(span_at(k), size, turn);
      if (std::isfinite(item[k].extent)) summary.max_extent = std::max(summary.max_extent, item[k].extent);
      if (word != nullptr) word[k] = std::uint64_t{item[k].y_rank} << position_bits | k;
      summary.one_bucket &= item[k].bucket == first_bucket;
      summary.quadrants |= std::uint32_t{1} << item[k].quadrant;
    }
  }
  // The memo keeps the bits of the last turned angle met, and no turned
  // angle has the bits of 0.
  summary.upright = turn.bits == 0;
  return summary;
}

// Whether a body anchor (positions of `items`, their bottoms and tops
// descending) lies within join reach of `s` by bottom or by top: the
// nearest of each lies either side of where the span's would go.
bool near_a_body_line(std::span<const Item> items, const std::vector<std::size_t>& body_anchors, const Item& s) {
  const auto within = [&](const auto coordinate) {
    const auto at = std::partition_point(body_anchors.begin(), body_anchors.end(),
                                         [&](std::size_t a) { return coordinate(items[a]) >= coordinate(s); });
    if (at != body_anchors.end() && std::fabs(coordinate(s) - coordinate(items[*at])) <= kJoinDistance) return true;
    return at != body_anchors.begin() && std::fabs(coordinate(s) - coordinate(items[*(at - 1)])) <= kJoinDistance;
  };
  return within([](const Item& it) { return it.y; }) || within([](const Item& it) { return it.top; });
}

// The body lines of the walk apart that a span of the second pass can join
// (anchors of `items`, their bottoms and tops descending, each more than
// join reach below the one before by both) as the search of every line
// picks among them: the nearest within join reach and the window, the
// oldest of equal ones; body_anchors.size() when none, else `distance`
// holds its distance. Such a line lies within join reach by bottom or by
// top, so each of those is looked for from the first anchor not above the
// span's by more: `from_y` and `from_top`, moved on as the spans descend.
std::size_t nearest_body_line(std::span<const Item> items, const std::vector<std::size_t>& body_anchors,
                              std::size_t& from_y, std::size_t& from_top, const Item& s, float max_extent,
                              float& distance) {
  // Whether `a` lies above `b` by more than join reach: so it stays as `b`
  // descends (the rounded difference is monotone).
  const auto above = [](float a, float b) { return a > b && std::fabs(b - a) > kJoinDistance; };
  const float reach = s.extent + kJoinDistance + max_extent;
  const float lo = s.y - reach;
  const float hi = s.y + reach;
  ClosestLine pick;
  const auto look = [&](std::size_t& from, const auto coordinate) {
    const std::size_t lines = body_anchors.size();
    while (from < lines && above(coordinate(items[body_anchors[from]]), coordinate(s))) ++from;
    for (std::size_t l = from; l < lines; ++l) {
      const Item& a = items[body_anchors[l]];
      if (above(coordinate(s), coordinate(a))) break;
      if (lo <= a.y && a.y <= hi) pick.consider(join_distance(s, a), l);
    }
  };
  look(from_y, [](const Item& it) { return it.y; });
  look(from_top, [](const Item& it) { return it.top; });
  distance = pick.best;
  return pick.found ? pick.id : body_anchors.size();
}

// Whether two of `edges` (x, right edge; finite) overlap by more than the
// overlap floor: sorted by x, each one's overlap with any before it is at
// most that with the furthest right edge so far (the difference is
// monotone).
bool any_members_overlap(std::span<std::array<float, 2>> edges) {
  // A row's words mostly come left to right.
  const auto by_x = [](const std::array<float, 2>& a, const std::array<float, 2>& b) { return a[0] < b[0]; };
  if (!std::is_sorted(edges.begin(), edges.end(), by_x)) std::sort(edges.begin(), edges.end(), by_x);
  float reach = -std::numeric_limits<float>::infinity();
  for (const auto& [x, right] : edges) {
    if (std::min(reach, right) - x > kOverlapFloor) return true;
    reach = std::max(reach, right);
  }
  return false;
}

// Whether a span of the second pass that joined a body line in the walk
// apart overlaps a member of that line, or another span that joined it, by
// more than the overlap floor (no veto limit is less). `joins`: (body
// line, position) in visiting order; a body line's members are the words
// of its run, [row_starts[line], the next line's start or `body_count`),
// that it anchors. Members and joiners mostly come by ascending left edge,
// each kind apart: the two are then swept in one merge, else sorted
// together.
bool joins_overlap(std::span<const Item> items, const std::uint64_t* visit, std::uint64_t mask,
                   std::size_t body_count, Scratch& scratch) {
  auto& joins = scratch.row_joins;
  const auto by_line = [](const std::array<std::size_t, 2>& a, const std::array<std::size_t, 2>& b) {
    return a[0] < b[0];
  };
  if (!std::is_sorted(joins.begin(), joins.end(), by_line)) std::stable_sort(joins.begin(), joins.end(), by_line);
  const std::vector<std::size_t>& starts = scratch.row_starts;
  const std::vector<std::size_t>& anchors = scratch.row_anchors;
  const std::size_t* const anchor_of = scratch.anchor_of.data();
  Unset<std::array<float, 2>>& edges = scratch.joined_edges;
  for (std::size_t j = 0; j < joins.size();) {
    const std::size_t line = joins[j][0];
    const std::size_t begin = starts[line];
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : body_count;
    std::size_t last_join = j;
    while (last_join < joins.size() && joins[last_join][0] == line) ++last_join;
    // Sized for them all, then written through a running pointer.
    edges.resize(end - begin + last_join - j);
    std::array<float, 2>* at = edges.data();
    bool sorted = true;
    float x_before = -std::numeric_limits<float>::infinity();
    const auto put = [&](const Item& m) {
      sorted &= x_before <= m.x;
      x_before = m.x;
      *at++ = {m.x, m.right};
    };
    for (std::size_t k = begin; k < end; ++k) {
      const auto p = static_cast<std::size_t>(visit[k] & mask);
      if (anchor_of[p] == anchors[line]) put(items[p]);  // else not finite, keyed by itself
    }
    const auto members = static_cast<std::size_t>(at - edges.data());
    x_before = -std::numeric_limits<float>::infinity();
    for (; j < last_join; ++j) put(items[joins[j][1]]);
    edges.resize(static_cast<std::size_t>(at - edges.data()));
    if (!sorted) {
      if (any_members_overlap(edges)) return true;
      continue;
    }
    const std::array<float, 2>* const first = edges.data();
    const std::array<float, 2>* const last = first + edges.size();
    const std::array<float, 2>* m = first;
    const std::array<float, 2>* o = first + members;
    const std::array<float, 2>* const members_end = o;
    float reach = -std::numeric_limits<float>::infinity();
    while (m != members_end || o != last) {
      const std::array<float, 2>& e = o == last || (m != members_end && (*m)[0] <= (*o)[0]) ? *m++ : *o++;
      if (std::min(reach, e[1]) - e[0] > kOverlapFloor) return true;
      reach = std::max(reach, e[1]);
    }
  }
  return false;
}

// Rows of up to this many members are checked pair by pair as they join.
constexpr std::size_t kPairwiseRow = 32;

// The edges of a row's first kPairwiseRow members, four lanes a block: a
// member's x and right edge by its place in the row. A block is made inert
// (left +inf, right -inf: an overlap of -inf) as its first lane is filled,
// so the lanes past the row's end within it overlap nothing.
struct alignas(16) RowLanes {
  std::array<float, kPairwiseRow> x;
  std::array<float, kPairwiseRow> right;

  void put(std::size_t at, float left, float right_edge) {
    if (at % 4 == 0) {
      constexpr float kInf = std::numeric_limits<float>::infinity();
      std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(at), 4, kInf);
      std::fill_n(right.begin() + static_cast<std::ptrdiff_t>(at), 4, -kInf);
    }
    x[at] = left;
    right[at] = right_edge;
  }

  // Whether one of the first `count` members overlaps `left`..`right_edge`
  // (finite, as the members' edges are) by more than the overlap floor,
  // measured as the veto test measures it. With no NaN, minps and maxps
  // give std::min's and std::max's values.
  bool overlaps(std::size_t count, float left, float right_edge) const {
    std::size_t k = 0;
#if defined(__SSE2__)
    static_assert(kPairwiseRow % 4 == 0);
    const __m128 from = _mm_set1_ps(left);
    const __m128 to = _mm_set1_ps(right_edge);
    const __m128 floor = _mm_set1_ps(kOverlapFloor);
    for (; k < count; k += 4) {
      const __m128 overlap =
          _mm_sub_ps(_mm_min_ps(_mm_load_ps(&right[k]), to), _mm_max_ps(_mm_load_ps(&x[k]), from));
      if (_mm_movemask_ps(_mm_cmpgt_ps(overlap, floor)) != 0) return true;
    }
#endif
    for (; k < count; ++k)
      if (std::min(right[k], right_edge) - std::max(x[k], left) > kOverlapFloor) return true;
    return false;
  }
};

// The lines of the assigners when the visited rows stand apart, found in
// one walk: spans of one quadrant whose tops descend with their bottoms in
// visiting order within each pass, the rows of a pass of extents within
// twice one another (every pair then compared by top), and no line's
// members overlapping by more than the floor (no veto limit is less).
// Then the lines anchored before the current one of a pass lie further
// than join reach from every later span of that pass (bottoms and tops
// only move away), so each span joins the current line exactly when it
// lies within reach of its anchor, and otherwise opens a line: what the
// search of every line finds. A span of the second pass may join a body
// line instead, as words of two sizes fill one row: the body lines stand
// still, and the nearest of them is found as the search finds it. Leaves
// scratch.anchor_of as the assigners do; false, with nothing decided, when
// the rows do not stand apart so. `visit` holds `count` words, the first
// `body_count` of them the body pass's; only their entries of anchor_of
// are written, so that the words of one quadrant are walked apart from
// the others' (lines of other quadrants are never joined). Not inlined:
// inside the caller, its loop ran slower.
[[gnu::noinline]] bool assign_separated_rows(std::span<const Item> items, const std::uint64_t* visit, std::size_t count,
                                             std::uint64_t mask, std::size_t body_count, float max_extent,
                                             Scratch& scratch, bool* near_body_line = nullptr) {
  scratch.anchor_of.resize(items.size());
  std::size_t* const anchor_of = scratch.anchor_of.data();
  std::vector<std::size_t>& body_starts = scratch.row_starts;
  std::vector<std::size_t>& body_anchors = scratch.row_anchors;
  std::vector<std::array<std::size_t, 2>>& joins = scratch.row_joins;
  body_starts.clear();
  joins.clear();
  // A span that joined a body line is met as near one by the walk over
  // descending rows too, which then gives up as surely.
  const auto fail = [&] {
    if (near_body_line != nullptr && !joins.empty()) *near_body_line = true;
    return false;
  };
  std::vector<std::array<float, 2>>& edges = scratch.row_edges;
  RowLanes lanes;
  // One pass, the body pass or the other: each its own loop, so that the
  // body pass carries none of the other's search.
  const auto walk = [&](auto body_pass) {
    constexpr bool body = decltype(body_pass)::value;
    const std::size_t begin = body ? 0 : body_count;
    const std::size_t end = body ? body_count : count;
    // The current row's anchor: its bottom, top and extent, NaN before the
    // first row opens, so that no span lies within reach of them.
    Opened anchor{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::quiet_NaN(), 0};
    std::size_t anchor_position = 0;
    // The top of the span before, +inf before the first: tops walked are
    // finite, so no top passes it.
    float top_before = std::numeric_limits<float>::infinity();
    float least_extent = std::numeric_limits<float>::infinity();
    float greatest_extent = 0.0f;
    // The current row's members: the first kPairwiseRow in `lanes`, and
    // all of a longer one in `edges`.
    std::size_t members = 0;
    // The other pass: the body lines' anchors, the first of them not above
    // the span by more than join reach by bottom and by top, and the body
    // line the span before joined (kNoBodyLine when none) beside what the
    // search read of it.
    constexpr std::size_t kNoBodyLine = std::numeric_limits<std::size_t>::max();
    std::size_t body_from_y = 0;
    std::size_t body_from_top = 0;
    struct NearBody {
      std::uint32_t y = 0, top = 0, extent = 0;
      bool known = false;
      std::size_t line = 0;
      bool finds_for(const Item& s) const {
        return known && std::bit_cast<std::uint32_t>(s.y) == y && std::bit_cast<std::uint32_t>(s.top) == top &&
               std::bit_cast<std::uint32_t>(s.extent) == extent;
      }
      void remember(const Item& s) {
        y = std::bit_cast<std::uint32_t>(s.y);
        top = std::bit_cast<std::uint32_t>(s.top);
        extent = std::bit_cast<std::uint32_t>(s.extent);
        known = true;
      }
    } near_body;
    if constexpr (!body) {
      body_anchors.clear();
      if (begin < end)
        for (const std::size_t k : body_starts) body_anchors.push_back(static_cast<std::size_t>(visit[k] & mask));
    }
    for (std::size_t k = begin; k < end; ++k) {
      const auto p = static_cast<std::size_t>(visit[k] & mask);
      const Item& s = items[p];
      // The top adds a number to y and the right edge a finite width to x:
      // both finite, they tell y and x finite too, told by one branch.
      if (!(std::isfinite(s.top) & std::isfinite(s.right))) [[unlikely]] {
        if (std::isfinite(s.y)) return fail();
        anchor_of[p] = p;  // keyed by its own y, as the assigners leave it
        continue;
      }
      if (s.top > top_before) return fail();
      top_before = s.top;
      if constexpr (!body) {
        // The body lines stand as every search finds them. One within
        // reach that is no further than the current row (older, it wins a
        // tie) takes the span, unless a member vetoes it: that is told
        // once the pass is walked. A row's words mostly share their
        // bottom, top and extent: while no row opens, the span before's
        // choice is this one's too.
        if (!near_body.finds_for(s)) {
          near_body.remember(s);
          float distance;
          const std::size_t line =
              nearest_body_line(items, body_anchors, body_from_y, body_from_top, s, max_extent, distance);
          near_body.line = line < body_anchors.size() && !(join_distance(s, anchor) < distance) ? line : kNoBodyLine;
        }
        if (near_body.line != kNoBodyLine) {
          if (joins.empty()) joins.reserve(end - k);  // grown by doubling, the list was copied over and over
          joins.push_back({near_body.line, p});
          anchor_of[p] = body_anchors[near_body.line];
          continue;
        }
      }
      // Only rows of extents within twice one another are joined by the
      // test below.
      least_extent = std::min(least_extent, s.extent);
      greatest_extent = std::max(greatest_extent, s.extent);
      const bool joins_row =
          std::fabs(s.y - anchor.y) <= kJoinDistance || std::fabs(s.top - anchor.top) <= kJoinDistance;
      if (!joins_row) {
        if (members > kPairwiseRow && any_members_overlap(edges)) return fail();
        members = 0;
        anchor_position = p;
        if constexpr (body) {
          anchor.y = s.y;
          anchor.top = s.top;
          body_starts.push_back(k);
        } else {
          anchor = {s.y, s.top, s.extent, 0};
          near_body.known = false;
        }
      } else if (members < kPairwiseRow) {
        if (lanes.overlaps(members, s.x, s.right)) return fail();
      } else if (members == kPairwiseRow) {
        edges.clear();
        for (std::size_t m = 0; m < kPairwiseRow; ++m) edges.push_back({lanes.x[m], lanes.right[m]});
      }
      anchor_of[p] = anchor_position;
      if (members < kPairwiseRow)
        lanes.put(members, s.x, s.right);
      else
        edges.push_back({s.x, s.right});
      ++members;
    }
    if (members > kPairwiseRow && any_members_overlap(edges)) return fail();
    // A finite least extent tells a span of the rows walked.
    if (std::isfinite(least_extent) && !(least_extent > 0.0f && greatest_extent <= 2.0f * least_extent)) return fail();
    return true;
  };
  if (!walk(std::true_type{}) || !walk(std::false_type{})) return false;
  if (!joins.empty() && joins_overlap(items, visit, mask, body_count, scratch)) return fail();
  return true;
}

// Wide members of a line the walks over rows test one by one at most.
constexpr std::size_t kRowWalkReach = 64;

enum class RowJoin { joined, opened, too_far_back };

// A span of the walks over rows joins `nearest` of `lines` (lines.size()
// when none lies within reach) unless a wide member of it vetoes the span,
// as the assigners' veto test does; else it opens a line of its own. Its
// anchor is left in `anchor_of`, and a wide span is chained to its line's
// members. too_far_back, with nothing changed, when the line holds more
// members than are tested one by one.
[[gnu::always_inline]] inline RowJoin join_or_open(std::vector<RowLine>& lines, std::vector<RowMember>& wide, std::size_t nearest, const Item& s,
                     std::size_t p, std::size_t* anchor_of) {
  constexpr std::size_t kNoMember = std::numeric_limits<std::size_t>::max();
  // No member overlaps the span by more than its overlap with their
  // hull, and an overlap of at most the floor never vetoes.
  bool vetoed = false;
  if (nearest < lines.size() && s.checkable) {
    const RowLine& line = lines[nearest];
    if (std::min(s.right, line.wide_right) - std::max(s.x, line.wide_x) > kOverlapFloor) {
      if (line.wide_count > kRowWalkReach) return RowJoin::too_far_back;
      for (std::size_t j = line.last_wide; j != kNoMember && !vetoed; j = wide[j].before)
        vetoed = overlap_vetoes(s, wide[j]);
    }
  }
  const bool opens = nearest == lines.size() || vetoed;
  if (opens) {
    nearest = lines.size();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    lines.push_back({s.y, s.top, s.extent, p, kInf, -kInf, kNoMember, 0});
  }
  RowLine& line = lines[nearest];
  anchor_of[p] = line.anchor;
  if (s.wide) {
    wide.push_back({s.x, s.right, s.width, line.last_wide});
    line.last_wide = wide.size() - 1;
    ++line.wide_count;
    line.wide_x = std::min(line.wide_x, s.x);
    line.wide_right = std::max(line.wide_right, s.right);
  }
  return opens ? RowJoin::opened : RowJoin::joined;
}

// The lines of the assigners when the visited rows descend, found in one
// walk: spans of one quadrant whose tops descend with their bottoms in
// visiting order within each pass, and no span of the second pass within
// join reach of a body line. A line whose anchor lies further than join
// reach from a span, by bottom and by top, then lies so from every later
// span of the pass, as do the lines opened before it (bottoms and tops
// only move away): the lines a span can join are the last few opened, and
// the nearest of them, the oldest of equal ones, vetoed or not by its
// members, is what the search of every line finds. Leaves
// scratch.anchor_of as the assigners do; false, with nothing decided, when
// the rows do not descend so or a line's members lie too far back. The
// items share one quadrant: the caller tells so from their listing.
bool assign_descending_rows(std::span<const Item> items, const std::uint64_t* visit, std::uint64_t mask,
                            std::size_t body_count, Scratch& scratch) {
  const std::size_t n = items.size();
  scratch.anchor_of.resize(n);
  std::size_t* const anchor_of = scratch.anchor_of.data();
  std::vector<std::size_t>& body_anchors = scratch.row_anchors;
  body_anchors.clear();
  std::vector<RowLine>& lines = scratch.row_lines;
  std::vector<RowMember>& wide = scratch.row_wide;
  for (const bool body : {true, false}) {
    const std::size_t begin = body ? 0 : body_count;
    const std::size_t end = body ? body_count : n;
    lines.clear();
    wide.clear();
    std::size_t live = 0;  // lines before it lie out of reach for good
    // The top of the span before, +inf before the first: no finite top
    // passes it.
    float top_before = std::numeric_limits<float>::infinity();
    for (std::size_t k = begin; k < end; ++k) {
      const auto p = static_cast<std::size_t>(visit[k] & mask);
      const Item& s = items[p];
      if (!std::isfinite(s.y)) {
        anchor_of[p] = p;  // keyed by its own y, as the assigners leave it
        continue;
      }
      if (!std::isfinite(s.top) || s.top > top_before) return false;
      top_before = s.top;
      if (!body && near_a_body_line(items, body_anchors, s)) return false;
      // The nearest line within reach, as the search picks it: its best
      // distance starts at the reach, and the older of equal ones wins.
      float best = kJoinDistance;
      std::size_t nearest = lines.size();
      for (std::size_t l = live; l < lines.size(); ++l) {
        const RowLine& a = lines[l];
        float d = std::fabs(s.y - a.y);
        const float by_top = std::fabs(s.top - a.top);
        if (!(d <= kJoinDistance) && !(by_top <= kJoinDistance)) {
          if (l == live) ++live;  // and so for every later span
          continue;
        }
        // The top only counts when nearer than the bottom.
        if (by_top < d && by_top <= kJoinDistance && compares_tops(s.extent, a.extent)) d = by_top;
        if (d < best || (d == best && nearest == lines.size())) {
          best = d;
          nearest = l;
        }
      }
      const RowJoin joined = join_or_open(lines, wide, nearest, s, p, anchor_of);
      if (joined == RowJoin::too_far_back) return false;
      if (joined == RowJoin::opened && body) body_anchors.push_back(p);
    }
  }
  return true;
}

// Lines a span of the walk over a few lines looks at before it gives up.
constexpr std::size_t kFewLinesWindow = 48;
// Lists of one turned quadrant up to this long (turned notes beside
// upright rows, ordered as a list of their own) take that walk before the
// assigners, whose set-up costs more than a short list's walk.
constexpr std::size_t kFewLinesList = 512;

// The lines of the windowed assigner for the spans of one quadrant, found
// with none of its indexes while each window holds a few lines: turned
// notes beside upright text cost less to walk so than to set the assigner
// up for, and the walk's cost per span is bounded as the assigner's. Each
// span looks at the lines nearest_in_window looks at, in the window it
// reads, picks the nearest as it does and is vetoed as the assigner's test
// vetoes it. `visit` holds `count` words, the first `body_count` of them
// the body pass's; only their entries of scratch.anchor_of are written, as
// the assigners leave them. False, with those undecided, when a window
// holds too many lines or a line too many wide members.
bool assign_few_lines(std::span<const Item> items, const std::uint64_t* visit, std::size_t count, std::uint64_t mask,
                      std::size_t body_count, float max_extent, Scratch& scratch) {
  scratch.anchor_of.resize(items.size());
  std::size_t* const anchor_of = scratch.anchor_of.data();
  std::vector<RowLine>& lines = scratch.row_lines;
  std::vector<RowMember>& wide = scratch.row_wide;
  lines.clear();
  wide.clear();
  // The body pass's lines come first, their anchors descending, as do the
  // second pass's after them.
  std::size_t body_lines = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const bool body = k < body_count;
    if (k == body_count) body_lines = lines.size();
    const auto p = static_cast<std::size_t>(visit[k] & mask);
    const Item& s = items[p];
    if (!std::isfinite(s.y)) {
      anchor_of[p] = p;  // keyed by its own y
      continue;
    }
    const float reach = s.extent + kJoinDistance + max_extent;
    const float lo = s.y - reach;
    const float hi = s.y + reach;
    ClosestLine pick;
    std::size_t budget = kFewLinesWindow;
    const auto look = [&](std::size_t l) {
      pick.consider(join_distance(s, lines[l]), l);
      return budget-- > 0;
    };
    // The pass's own lines from the newest up, stopped where
    // nearest_in_window stops; then, in the second pass, the body lines
    // within the window.
    const float nearest_top = std::isfinite(s.top) ? s.top : s.y;
    const std::size_t own_first = body ? 0 : body_lines;
    for (std::size_t l = lines.size();
         l != own_first && lines[l - 1].y <= hi && !(lines[l - 1].y - nearest_top > pick.best);)
      if (!look(--l)) return false;
    if (!body) {
      const auto body_end = lines.begin() + static_cast<std::ptrdiff_t>(body_lines);
      auto l = static_cast<std::size_t>(
          std::partition_point(lines.begin(), body_end, [&](const RowLine& e) { return !(e.y <= hi); }) -
          lines.begin());
      for (; l < body_lines && lo <= lines[l].y; ++l)
        if (!look(l)) return false;
    }
    if (join_or_open(lines, wide, pick.found ? pick.id : lines.size(), s, p, anchor_of) == RowJoin::too_far_back)
      return false;
  }
  return true;
}

// Whether most of the listed spans are upright and of the size of the
// span before, told from a few neighbouring pairs at even steps through
// the list: a list whose size keeps changing (words and the spaces between
// them in two sizes) would leave a run of such spans at nearly every span,
// each costing it the test. False on a position outside the spans, which
// the listing then reports.
bool sizes_run(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n) {
  constexpr std::size_t kPairs = 8;
  const std::size_t step = std::max<std::size_t>(1, n / kPairs);
  std::size_t pairs = 0, in_runs = 0;
  for (std::size_t k = 1; k < n; k += step) {
    const std::size_t i = listed != nullptr ? listed[k] : k;
    const std::size_t before = listed != nullptr ? listed[k - 1] : k - 1;
    if (i >= spans.size() || before >= spans.size()) return false;
    ++pairs;
    const auto size_bits = [&](std::size_t at) { return std::bit_cast<std::uint32_t>(spans[at].font_size); };
    in_runs += size_bits(i) == size_bits(before) && spans[i].rotation_degrees == 0.0f;
  }
  return 2 * in_runs >= pairs;
}

// The span at list position `i`; a position outside the spans is an
// internal fault.
const TextSpan& listed_span(std::span<const TextSpan> spans, std::size_t i) {
  if (i >= spans.size()) throw std::logic_error("order_spans_by_rotation: span index outside the span array");
  return spans[i];
}

// A long page's records lie further apart than the memory's own
// read-ahead runs: a walk over its spans asks for those ahead of it, which
// a short list, already cached, only pays for.
constexpr std::size_t kReadAheadFrom = 4096;

// Bits of a visiting word below its y rank: the span's list position.
constexpr unsigned kVisitPositionBits = 31;

// The `n` listed spans' items, in scratch.items, and with them their
// visiting words (y rank over position) in scratch.ranked. `listed` null
// lists every span in order: a caller keying a whole page makes no list
// of positions. With `mark`, the items are marked for the overlap test as
// they are listed.
ItemsSummary list_spans(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n, Scratch& scratch,
                        bool mark = false) {
  // Written through a plain index, with no capacity test per item; a list
  // as long as the one before is not cleared first.
  std::vector<Item>& items = scratch.items;
  items.resize(n);
  Item* const item = items.data();
  scratch.second_sweep = 0;
  // Visiting words of lists short enough to hold positions in their low
  // bits, made as the items are listed: in a list of one size bucket every
  // span is a body span, and these are the words.
  const bool worded = n <= std::size_t{1} << kVisitPositionBits;
  Unset<std::uint64_t>& ranked = scratch.ranked;
  if (worded) ranked.resize(n);
  std::uint64_t* const word = worded ? ranked.data() : nullptr;
  // One loop for each kind of list, so that neither tests which it is per
  // span.
  const bool runs = sizes_run(spans, listed, n);
  const auto list = [&]<bool Mark, bool kRuns>() {
    return listed == nullptr && n >= kReadAheadFrom
               ? list_items<Mark, kRuns>(
                     [spans](std::size_t k) -> const TextSpan& {
                       platform::read_ahead<&TextSpan::bbox, &TextSpan::font_size, &TextSpan::rotation_degrees>(
                           spans, k);
                       return spans[k];
                     },
                     n, item, word, kVisitPositionBits)
           : listed == nullptr
               ? list_items<Mark, kRuns>([spans](std::size_t k) -> const TextSpan& { return spans[k]; }, n, item,
                                         word, kVisitPositionBits)
               : list_items<Mark, kRuns>(
                     [spans, listed](std::size_t k) -> const TextSpan& { return listed_span(spans, listed[k]); }, n,
                     item, word, kVisitPositionBits);
  };
  if (runs) return mark ? list.template operator()<true, true>() : list.template operator()<false, true>();
  return mark ? list.template operator()<true, false>() : list.template operator()<false, false>();
}

// The line of each of the listed spans (see list_spans, which made the
// items and `summary` of them), left in scratch.anchor_of as the list
// position of its anchor; with `fill_keys`, also the keys of
// order_spans_by_rotation, left in scratch.keys.
void assign_lines(std::span<const TextSpan> spans, const std::size_t* listed, const ItemsSummary& summary,
                  Scratch& scratch, bool fill_keys) {
  std::vector<Item>& items = scratch.items;
  const std::size_t n = items.size();
  Item* const item = items.data();
  constexpr unsigned kPositionBits = kVisitPositionBits;
  const bool worded = n <= std::size_t{1} << kPositionBits;
  Unset<std::uint64_t>& ranked = scratch.ranked;
  const float max_extent = summary.max_extent;
  const bool one_bucket = summary.one_bucket;
  const std::uint32_t present = summary.quadrants;
  std::vector<float>& keys = scratch.keys;
  keys.clear();
  if (n == 0) return;

  // A list of one size bucket whose first item counts: that bucket is the
  // dominant one, told without walking the items again.
  const auto dominant = one_bucket && item[0].sized ? std::optional<std::int32_t>{item[0].bucket}
                                                    : dominant_bucket(items, scratch.buckets);
  const auto is_body = [&](std::size_t p) { return dominant && items[p].bucket == *dominant; };
  // Body-size spans first, so that body lines are anchored by body spans;
  // within each pass higher y first (NaN first), list order among equals.
  // The visiting order: the position of the k-th span to place is
  // visit[k] & position_mask.
  const std::uint64_t* visit = nullptr;
  std::uint64_t position_mask = ~std::uint64_t{0};
  std::size_t body_count = 0;
  if (worded) {
    // One word per span, in visiting order: the pass, the y rank, the
    // position. The body words are listed from the front and the others
    // from the back: the two are sorted apart, as a few larger spans
    // listed among the body ones drive a sort of the whole into its worst
    // case.
    if (one_bucket && dominant) {
      body_count = n;
    } else {
      std::size_t other_at = n;
      for (std::size_t p = 0; p < n; ++p) {
        const bool body = is_body(p);
        ranked[body ? body_count++ : --other_at] =
            std::uint64_t{!body} << 63 | std::uint64_t{items[p].y_rank} << kPositionBits | p;
      }
    }
    const auto body_end = ranked.begin() + static_cast<std::ptrdiff_t>(body_count);
    if (n >= kRadixSortFrom) {
      // Listed by position once the others are turned back, so stable
      // passes over the pass bit and the y rank alone give the sort's order.
      std::reverse(body_end, ranked.end());
      // Drawing order mostly lists each pass's words in visiting order
      // already, or row by row from the bottom up: neither takes the
      // passes, and a list one of them still sorts by them is still in
      // position order within each key.
      const auto settled = [](auto first, auto last) {
        return std::is_sorted(first, last) ||
               reverse_falling_major_runs(
                   first, last, [](std::uint64_t word) { return word >> kPositionBits; },
                   [](std::uint64_t word) { return word & ((std::uint64_t{1} << kPositionBits) - 1); });
      };
      if (!settled(ranked.begin(), body_end) || !settled(body_end, ranked.end())) {
        static_assert(kPositionBits + 3 * kRadixBits == 64);
        scratch.ranked_buffer.resize(n);
        for (unsigned shift = kPositionBits; shift < 64; shift += kRadixBits)
          radix_pass(ranked, scratch.ranked_buffer,
                     [shift](std::uint64_t word) { return (word >> shift) & (kRadixBuckets - 1); });
      }
    } else if (body_count == n) {
      // Drawing order is mostly top to bottom: the words mostly stand in
      // visiting order already, each line's shuffled among themselves, and
      // a few moves each put them in place where the comparisons of a
      // sort went either way.
      sort_from_drawing_order(ranked, scratch.ranked_buffer, scratch.second_sweep);
    } else {
      // The body words stand in position order, as in a list of one size,
      // and are finished from drawing order the same way; the few others
      // (headings) are sorted apart and put back after them.
      std::vector<std::uint64_t>& others = scratch.visits;
      others.assign(body_end, ranked.end());
      ranked.resize(body_count);
      sort_from_drawing_order(ranked, scratch.ranked_buffer);
      std::sort(others.begin(), others.end());
      ranked.insert(ranked.end(), others.begin(), others.end());
    }
    // Read in place: the words carry their positions in their low bits.
    visit = ranked.data();
    position_mask = (std::uint64_t{1} << kPositionBits) - 1;
  } else {
    for (const Item& it : items) body_count += dominant && it.bucket == *dominant;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return platform::compare_f32_nan_greatest(items[b].y, items[a].y) < 0;
    });
    std::vector<std::uint64_t>& visits = scratch.visits;
    visits.resize(n);
    visit = visits.data();
    std::size_t body_at = 0;
    std::size_t other_at = body_count;
    for (const std::size_t p : order) {
      const bool body = is_body(p);
      visits[body ? body_at : other_at] = p;
      body_at += body;
      other_at += !body;
    }
  }

  // Rows standing apart are the rule; rows drawn over one another, as a
  // page wrapped once has them, go to the walk that vetoes. On a page of
  // several quadrants (turned notes beside upright text) each quadrant's
  // rows are walked apart, and only the quadrants whose rows do not stand
  // apart go to the assigners.
  std::uint32_t settled = 0;  // quadrants whose lines are found
  // On a page of several quadrants, each one's visiting words and how many
  // of them, and of them the body pass's, are first.
  std::array<const std::uint64_t*, 4> quadrant_visits{};
  std::array<std::size_t, 4> quadrant_counts{};
  std::array<std::size_t, 4> quadrant_bodies{};
  const auto keys_from_anchors = [&] {
    if (fill_keys) {
      keys.resize(n);
      for (std::size_t p = 0; p < n; ++p) keys[p] = items[scratch.anchor_of[p]].y;
    }
  };
  // Items are marked for the walks that veto before the first of them
  // reads them: every item, or a quadrant's (bit q of `marked`).
  std::uint32_t marked = summary.marked ? ~std::uint32_t{0} : 0;
  const auto mark_for_vetoes = [&](const std::uint64_t* words, std::size_t count, std::uint32_t quadrants) {
    if ((marked & quadrants) != quadrants) mark_overlap_members(spans, listed, items, words, count, position_mask);
    marked |= quadrants;
    return true;
  };
  if (std::has_single_bit(present)) {
    // A span of the second pass near a body line ends the descending walk
    // as surely as the walk apart: it is not tried then.
    bool near_body_line = false;
    if (assign_separated_rows(items, visit, n, position_mask, body_count, max_extent, scratch, &near_body_line) ||
        (!near_body_line && mark_for_vetoes(visit, n, present) &&
         assign_descending_rows(items, visit, position_mask, body_count, scratch)) ||
        (present != 1 && n <= kFewLinesList && mark_for_vetoes(visit, n, present) &&
         assign_few_lines(items, visit, n, position_mask, body_count, max_extent, scratch))) {
      keys_from_anchors();
      return;
    }
  } else {
    // Each quadrant's words apart, in visiting order, in its own stretch of
    // n words: the walks and the assigners then read only their own.
    Unset<std::uint64_t>& apart = scratch.quadrant_visits;
    apart.resize(4 * n);
    std::array<std::uint64_t*, 4> end_of;
    for (std::size_t q = 0; q < 4; ++q) end_of[q] = apart.data() + q * n;
    const auto split = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const std::uint64_t word = visit[k];
        *end_of[static_cast<std::size_t>(items[static_cast<std::size_t>(word & position_mask)].quadrant)]++ = word;
      }
    };
    split(0, body_count);
    for (std::size_t q = 0; q < 4; ++q) quadrant_bodies[q] = static_cast<std::size_t>(end_of[q] - (apart.data() + q * n));
    split(body_count, n);
    for (std::size_t q = 0; q < 4; ++q) {
      quadrant_visits[q] = apart.data() + q * n;
      quadrant_counts[q] = static_cast<std::size_t>(end_of[q] - quadrant_visits[q]);
      if (quadrant_counts[q] != 0 &&
          (assign_separated_rows(items, quadrant_visits[q], quadrant_counts[q], position_mask, quadrant_bodies[q],
                                 max_extent, scratch) ||
           (mark_for_vetoes(quadrant_visits[q], quadrant_counts[q], std::uint32_t{1} << q) &&
            assign_few_lines(items, quadrant_visits[q], quadrant_counts[q], position_mask, quadrant_bodies[q],
                             max_extent, scratch))))
        settled |= std::uint32_t{1} << q;
    }
    if (settled == present) {
      keys_from_anchors();
      return;
    }
  }

  // Each span is visited once, so none is anchored before its turn.
  const auto assign = [&](auto& lines) {
    // The list is read through a local pointer, and its length, mask and
    // pass boundary through locals: through the vector or the captured
    // references, each would be reloaded after every store of a placement.
    const std::uint64_t* const order = visit;
    const std::uint64_t mask = position_mask;
    const std::size_t count = n;
    const std::size_t bodies = body_count;
    const std::uint32_t found = settled;
    if (found == 0) {
      for (std::size_t k = 0; k < count; ++k)
        if (!lines.place(static_cast<std::size_t>(order[k] & mask), k < bodies)) return false;
    } else {
      // The settled quadrants' anchors stand; the others' are placed, one
      // quadrant after another: a quadrant's lines are found from its own
      // spans alone, in their visiting order.
      for (std::size_t q = 0; q < 4; ++q) {
        if ((found >> q & 1) != 0) continue;
        const std::uint64_t* const words = quadrant_visits[q];
        const std::size_t quadrant_count = quadrant_counts[q];
        const std::size_t quadrant_body = quadrant_bodies[q];
        for (std::size_t k = 0; k < quadrant_count; ++k)
          if (!lines.place(static_cast<std::size_t>(words[k] & mask), k < quadrant_body)) return false;
      }
    }
    if (fill_keys) {
      keys.resize(n);
      for (std::size_t p = 0; p < n; ++p) keys[p] = lines.key(p);
    }
    return true;
  };
  // The assigners read the items of the quadrants left.
  if (settled == 0) {
    mark_for_vetoes(visit, n, present);
  } else {
    for (std::size_t q = 0; q < 4; ++q)
      if ((settled >> q & 1) == 0) mark_for_vetoes(quadrant_visits[q], quadrant_counts[q], std::uint32_t{1} << q);
  }
  // Windows of a few lines are the rule; crowded ones go to the indexes.
  if (LineAssigner<true> windowed(items, max_extent, scratch); assign(windowed)) return;
  LineAssigner<false> indexed(items, max_extent, scratch);
  assign(indexed);
}

// The line of each of the `n` listed spans (see list_spans and
// assign_lines).
void compute_line_keys(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n, Scratch& scratch,
                       bool fill_keys) {
  assign_lines(spans, listed, list_spans(spans, listed, n, scratch), scratch, fill_keys);
}

}  // namespace

std::vector<float> order_spans_by_rotation(std::span<const TextSpan> spans, std::span<const std::size_t> indices) {
  ScratchLease scratch;
  compute_line_keys(spans, indices.data(), indices.size(), *scratch, true);
  return scratch->keys;
}

namespace {

// Whether `p` may follow `before`, of the same band, in key order.
bool follows_in_band(const LineKeyedPosition& before, const LineKeyedPosition& p) {
  const auto by_x = platform::compare_f32_nan_greatest(p.x, before.x);
  return by_x > 0 || (by_x == 0 && platform::compare_f32_nan_greatest(p.y, before.y) <= 0);
}

// Whether `keyed` stands in key order, told from the keys and positions
// as their ranks would compare, before any rank is made. The band's rank
// reads only the key, which a line's positions share and mostly hold one
// after another: it is kept from the position before while the key is the
// same.
bool stands_in_key_order(std::span<const LineKeyedPosition> keyed) {
  if (keyed.empty()) return true;
  std::uint32_t key_before = std::bit_cast<std::uint32_t>(keyed[0].key);
  std::uint64_t band_before = upright_line_major(keyed[0].key);
  for (std::size_t i = 1; i < keyed.size(); ++i) {
    if (const auto bits = std::bit_cast<std::uint32_t>(keyed[i].key); bits != key_before) {
      key_before = bits;
      if (const std::uint64_t band = upright_line_major(keyed[i].key); band != band_before) {
        if (band < band_before) return false;
        band_before = band;
        continue;
      }
    }
    if (!follows_in_band(keyed[i - 1], keyed[i])) return false;
  }
  return true;
}

// Every listed span's key when no two spans of different y lie within
// join reach of each other by bottom or by top: a span joins only a line
// anchored within reach, so on its own y, and a span vetoed or alone opens
// a line there; a span of no finite y keys by its own. So each key is the
// span's own y, however the lines fall, in either pass and any quadrant.
// Told from the runs of spans drawn one after another on one y (a row,
// or a part of one): runs of different y must stand more than join reach
// apart by y and by the hull of their tops, runs of one y merging. Runs
// that follow one another down the page are tested as they close; a run
// above the one before starts a sweep down the page (a column drawn after
// another), and the few sweeps are merged by y and tested once the list is
// read. A top of +inf lies within reach of no top: held in a hull, it can
// only keep the runs above from standing apart. The k-th listed span
// (`span_at(k)`) is written to out[k], keyed by its own y, as it is read;
// false, with the keys undecided, when the runs do not stand apart so.
// `in_key_order`: whether the keys stand in key order, followed as they
// are written, unless a span of no finite y other than the walk's first
// NaN is met (left unset then). It may be set on a false return too, when
// the last checks decline: the caller drops it then.
template <typename SpanAt>
bool keys_on_own_rows(SpanAt span_at, std::size_t n, Unset<DrawnRun>& runs, LineKeyedPosition* out,
                      std::optional<bool>& in_key_order) {
  // Sized for a run a span, written through a running pointer with no
  // capacity test per run.
  runs.resize(n);
  DrawnRun* const first_run = runs.data();
  DrawnRun* end = first_run;
  // Where each sweep after the first starts among the runs. Rows drawn
  // bottom up start one at every row: past a few, the walk gives up.
  constexpr std::size_t kMostSweeps = 8;
  std::array<DrawnRun*, kMostSweeps + 1> sweep_starts;
  sweep_starts[0] = first_run;
  std::size_t sweeps = 1;
  // Two runs stand apart when the upper one's y and least top lie more
  // than join reach above the lower one's y and greatest top.
  const auto apart = [](const DrawnRun& above, const DrawnRun& below) {
    return above.y - below.y > kJoinDistance && above.least_top - below.greatest_top > kJoinDistance;
  };
  const auto close = [&](const DrawnRun& closed) {
    if (end != first_run && end[-1].y < closed.y) {
      if (sweeps == kMostSweeps) return false;
      sweep_starts[sweeps++] = end;
    } else if (end != first_run && !apart(end[-1], closed)) {
      return false;
    }
    *end++ = closed;
    return true;
  };
  // The run being read, in locals: none yet, and a NaN y lies within
  // reach of nothing. Spans of another NaN of these bits only widen the
  // tops of no run.
  float run_y = std::numeric_limits<float>::quiet_NaN();
  auto run_bits = std::bit_cast<std::uint32_t>(run_y);
  float least_top = 0.0f;
  float greatest_top = 0.0f;
  // Key order, followed from span to span: the x of the span before (none
  // yet: every x may come first), the band of the run's key, and whether a
  // span of no finite y was skipped, which leaves the order untold. Spans
  // before the first run, of the NaN it starts from, tie in the least key
  // of all: the first run's first span follows any of them.
  float x_before = -std::numeric_limits<float>::infinity();
  bool in_order = true;
  bool told = true;
  std::int32_t run_band = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const TextSpan& at = span_at(k);
    const Rect& b = at.bbox;
    out[k] = {b.y, b.x, b.y};
    // As the items have it: of a finite y, finite or +inf.
    const float top = b.y + effective_height(at);
    const auto bits = std::bit_cast<std::uint32_t>(b.y);
    if (bits == run_bits) [[likely]] {
      least_top = std::min(least_top, top);
      greatest_top = std::max(greatest_top, top);
      // One key and one y: x not less (NaN greatest) keeps the order.
      in_order &= b.x >= x_before || std::isnan(b.x);
      x_before = b.x;
      continue;
    }
    if (!(std::fabs(b.y) <= std::numeric_limits<float>::max())) {
      told = false;
      continue;
    }
    // A span of another y within reach of the run before by bottom ends
    // the walk at once, as words of two fonts on one line mostly do.
    if (!std::isnan(run_y) && (!(std::fabs(b.y - run_y) > kJoinDistance) || !close({run_y, least_top, greatest_top})))
      return false;
    // Of two finite keys, the higher band goes first. Once out of order,
    // the bands are not needed.
    if (in_order) {
      const std::int32_t band = row_band(b.y);
      if (!std::isnan(run_y))
        in_order = band < run_band || (band == run_band && follows_in_band({run_y, x_before, run_y}, out[k]));
      run_band = band;
    }
    x_before = b.x;
    run_y = b.y;
    run_bits = bits;
    least_top = top;
    greatest_top = top;
  }
  if (told) in_key_order = in_order;
  if (std::isnan(run_y)) return true;
  if (!close({run_y, least_top, greatest_top})) return false;
  if (sweeps == 1) return true;
  // Each sweep's runs descend already. Higher y first; runs of one y
  // together, and of one value but other bits (-0 and +0) beside each
  // other, so that they do not stand apart.
  sweep_starts[sweeps] = end;
  for (std::size_t w = 1; w < sweeps; ++w)
    std::inplace_merge(first_run, sweep_starts[w], sweep_starts[w + 1], [](const DrawnRun& a, const DrawnRun& b) {
      if (a.y != b.y) return a.y > b.y;
      return std::bit_cast<std::uint32_t>(a.y) < std::bit_cast<std::uint32_t>(b.y);
    });
  DrawnRun merged = *first_run;
  for (const DrawnRun* r = first_run + 1; r != end; ++r) {
    if (std::bit_cast<std::uint32_t>(r->y) == std::bit_cast<std::uint32_t>(merged.y)) {
      merged.least_top = std::min(merged.least_top, r->least_top);
      merged.greatest_top = std::max(merged.greatest_top, r->greatest_top);
      continue;
    }
    if (!apart(merged, *r)) return false;
    merged = *r;
  }
  return true;
}

// keys_on_own_rows of the `n` spans of `listed`, or of every span of
// `spans` when it is null.
bool keys_on_own_rows(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n,
                      Unset<DrawnRun>& runs, LineKeyedPosition* out, std::optional<bool>& in_key_order) {
  if (listed != nullptr)
    return keys_on_own_rows(
        [spans, listed](std::size_t k) -> const TextSpan& { return listed_span(spans, listed[k]); }, n, runs, out,
        in_key_order);
  if (n >= kReadAheadFrom)
    return keys_on_own_rows(
        [spans](std::size_t k) -> const TextSpan& {
          platform::read_ahead<&TextSpan::bbox, &TextSpan::font_size>(spans, k);
          return spans[k];
        },
        n, runs, out, in_key_order);
  return keys_on_own_rows([spans](std::size_t k) -> const TextSpan& { return spans[k]; }, n, runs, out,
                          in_key_order);
}

// line_keys_and_positions of the `n` spans of `listed` (see
// compute_line_keys); `in_key_order` set when the keys were made in one
// walk that told it (see keys_on_own_rows).
Unset<LineKeyedPosition> keyed_positions(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n,
                                         std::optional<bool>& in_key_order) {
  ScratchLease scratch;
  Unset<LineKeyedPosition> out(n);
  // Most pages hold each row on one baseline, their rows standing apart.
  const bool own_rows = keys_on_own_rows(spans, listed, n, scratch->drawn_runs, out.data(), in_key_order);
  scratch->release_runs_if_large();
  if (own_rows) return out;
  in_key_order.reset();
  compute_line_keys(spans, listed, n, *scratch, false);
  if (n == 0) return out;
  const std::size_t* const anchor_of = scratch->anchor_of.data();
  const Item* const items = scratch->items.data();
  for (std::size_t k = 0; k < n; ++k) out[k] = {items[anchor_of[k]].y, items[k].x, items[k].y};
  return out;
}

}  // namespace

platform::UnsetVector<LineKeyedPosition> line_keys_and_positions(std::span<const TextSpan> spans,
                                                                 std::span<const std::size_t> indices) {
  std::optional<bool> untold;
  return keyed_positions(spans, indices.data(), indices.size(), untold);
}

LineKeyedPage line_keys_and_key_order(std::span<const TextSpan> spans) {
  std::optional<bool> told;
  LineKeyedPage page{keyed_positions(spans, nullptr, spans.size(), told), false};
  page.in_key_order = told ? *told : stands_in_key_order(page.positions);
  return page;
}

namespace {

// A line word: a span's line, its x rank and its list position, from the
// top bits down; the words of a list rank in line order but for the y,
// higher first, that follows x.
constexpr unsigned kLinePositionBits = 21;
constexpr unsigned kLineBits = 64 - 32 - kLinePositionBits;
constexpr std::uint64_t kLinePositionMask = (std::uint64_t{1} << kLinePositionBits) - 1;
// The lines of rows_apart_in_drawing_order's rows: NaN, +inf, the rows
// and -inf rank as their keys do.
constexpr std::uint64_t kNaNLine = 0;
constexpr std::uint64_t kInfiniteLine = 1;
constexpr std::uint64_t kFirstDrawnRow = 2;
constexpr std::uint64_t kNegativeInfiniteLine = (std::uint64_t{1} << kLineBits) - 1;
constexpr std::uint64_t kLastDrawnRow = kNegativeInfiniteLine - 1;

// Writes each of `words` (line words, sorted) as `entry(position)` from
// `to` on, in line order; returns the end. `y_rank(position)`: the y rank
// of the span there. `Rows`: the lines from rows.first to rows.last are
// rows whose members (of rows.items) are tested for overlaps as they are
// written (see rows_apart_in_drawing_order), the words of each by x: one
// overlaps a member left of it by more than the floor exactly when it
// overlaps their furthest right edge so. `BandsApart`: every line is a
// band, tested to stand apart from the one before as the words are
// written (see banded_line_words). Null, with the order written only in
// part, when two members overlap or two bands do not stand apart.
struct NoRows {};
struct RowLines {
  std::uint64_t first, last;
  const Item* items;
};
struct BandsApart {
  const std::array<float, 2>* edges;  // each position's bottom and top
};
template <typename Rows = NoRows, typename YRank, typename Entry>
std::size_t* write_line_words(Unset<std::uint64_t>& words, YRank y_rank, Entry entry, std::size_t* to,
                              Rows rows = {}) {
  // Words of one line and x stand in position order, where the y rank
  // goes first: such ties are told as the order is written, and only their
  // runs are then put in order and written again (a wrapped page ties a
  // few of its many words). The first few ties are kept, so that the runs
  // are found without a second walk over every word.
  std::uint64_t* const sorted = words.data();
  const std::size_t count = words.size();
  std::size_t* const first = to;
  constexpr std::size_t kKeptTies = 64;
  std::array<std::size_t, kKeptTies> ties;
  std::size_t tie_count = 0;
  std::uint64_t before = count > 0 ? ~sorted[0] : 0;  // differs from the first above the position
  [[maybe_unused]] float reach = 0.0f;
  [[maybe_unused]] std::uint64_t line_before = ~std::uint64_t{0};
  // Bands: the bottoms and tops of the band before and of this one. Sorted,
  // each band's words stand together, the bands from the highest down,
  // and their bottoms and tops are so ordered as well once each band's
  // lowest lie further than join reach above the next band's highest: a
  // float difference only grows as its operands part, so every pair of
  // spans from two bands then lies further apart still.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  [[maybe_unused]] float above_y = kInf, above_top = kInf;  // the least of the band before
  [[maybe_unused]] float least_y = kInf, least_top = kInf, greatest_y = -kInf, greatest_top = -kInf;
  [[maybe_unused]] const auto stands_apart = [&] {
    return above_y - greatest_y > kJoinDistance && above_top - greatest_top > kJoinDistance;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t word = sorted[k];
    if ((word ^ before) >> kLinePositionBits == 0) [[unlikely]] {
      if (tie_count < kKeptTies) ties[tie_count] = k;
      ++tie_count;
    }
    before = word;
    const auto p = static_cast<std::size_t>(word & kLinePositionMask);
    if constexpr (std::is_same_v<Rows, RowLines>) {
      const std::uint64_t line = word >> (64 - kLineBits);
      if (rows.first <= line && line <= rows.last) {
        const Item& m = rows.items[p];
        if (line != line_before) {
          line_before = line;
          reach = m.right;
        } else {
          if (std::min(reach, m.right) - m.x > kOverlapFloor) return nullptr;
          reach = std::max(reach, m.right);
        }
      }
    }
    if constexpr (std::is_same_v<Rows, BandsApart>) {
      const auto [y, top] = rows.edges[p];
      if (const std::uint64_t line = word >> (64 - kLineBits); line != line_before) {
        if (!stands_apart()) return nullptr;
        line_before = line;
        above_y = least_y;
        above_top = least_top;
        least_y = greatest_y = y;
        least_top = greatest_top = top;
      } else {
        least_y = std::min(least_y, y);
        greatest_y = std::max(greatest_y, y);
        least_top = std::min(least_top, top);
        greatest_top = std::max(greatest_top, top);
      }
    }
    *to++ = entry(p);
  }
  if constexpr (std::is_same_v<Rows, BandsApart>)
    if (!stands_apart()) return nullptr;
  if (tie_count == 0) return to;
  const auto ties_before = [sorted](std::size_t k) { return (sorted[k] ^ sorted[k - 1]) >> kLinePositionBits == 0; };
  // The run of the tie at `k` (its word and the one before) put in order
  // and written again; where it ends.
  const auto order_run = [&](std::size_t k) {
    const std::size_t begin = k - 1;
    std::size_t end = k + 1;
    while (end < count && ties_before(end)) ++end;
    std::sort(sorted + begin, sorted + end, [&](std::uint64_t a, std::uint64_t b) {
      const std::uint32_t rank_a = y_rank(static_cast<std::size_t>(a & kLinePositionMask));
      const std::uint32_t rank_b = y_rank(static_cast<std::size_t>(b & kLinePositionMask));
      return rank_a != rank_b ? rank_a < rank_b : a < b;
    });
    for (std::size_t j = begin; j < end; ++j) first[j] = entry(static_cast<std::size_t>(sorted[j] & kLinePositionMask));
    return end;  // the word there starts no run with the one before
  };
  if (tie_count <= kKeptTies) {
    for (std::size_t t = 0, done = 0; t < tie_count; ++t)
      if (ties[t] >= done) done = order_run(ties[t]);
  } else {
    for (std::size_t k = ties[0]; k < count;) k = ties_before(k) ? order_run(k) : k + 1;
  }
  return to;
}

// The y rank of each item, as write_line_words reads it.
auto y_ranks_of(const Item* items) {
  return [items](std::size_t p) { return items[p].y_rank; };
}

// The line words of a list whose rows stand apart, found from drawing
// order with no visiting order sorted, for upright lists (see kPart and
// kSizes for the others; plainly, one size bucket): each span goes to the row whose first member lies
// within join reach of it by y (the row of the span before, the next one,
// else any), or opens one. Each row is then a line anchored by its highest
// member (its least visiting word) when: every member lies within reach of
// its anchor by y; each anchor lies out of reach of the one before by
// bottom and by top; the tops descend in visiting order (the members of a
// row share their height, so their tops descend with their bottoms, and no
// anchor's top lies above the lowest member's of the row before); and no
// two members of a row overlap by more than the floor (no veto limit is
// less). The rows then take successive stretches of the visiting order,
// every member of a row lying above the next anchor; visited so, each
// member finds its anchor's line within reach, and every line before it
// out of reach by bottom and by top (both only move away), as an anchor
// finds every line before it: what the search of every line finds. Spans
// whose y is not finite are lines of their own. The lines are ranked as
// their keys: NaN, +inf, the rows by anchor, -inf. Leaves the words, sorted, in scratch.line_words, and in
// `unsure_rows` whether a row's members may still overlap (words drawn out
// of turn: they are tested as the words are written); false, with them
// undecided, when the rows do not stand apart so, two neighbouring anchors
// share a band (their lines would share a rank) or the rows are not found
// within a budget. `visit`: the visiting words of all `count_listed`
// items, in list order; the words carry the items' list positions. With
// `kPart`, for upright rows beside turned notes, only the upright
// quadrant's items are gathered, and the others' positions are listed in
// scratch.turned_positions (see line_order), their count left in `*turns`;
// false too when an item of the upright quadrant is tilted (ranked apart
// from the upright ones, or with them), or the first turned one does not
// tell the one bucket the body's.
// With `kSizes`, for a list of several size buckets (a heading over body
// text): each row's members share one bucket too, so a row is one pass's
// alone. The body pass then finds its rows as above, and so does the other
// pass among its own; a span of the other pass meets the body lines too,
// those below its row among them. Of those, the one anchored next below
// its row lies nearest: when that row is of another bucket, its anchor must
// lie out of reach of the lowest member of the row above by bottom and by
// top. A row of the other pass further up then lies further from it, as
// does every row below (its anchor lies below the lowest member, and no
// anchor's top above the lowest member's top of the row before), so no
// body line but its own row's is within reach of a span, as in one pass.
template <bool kPart, bool kSizes = false>
bool rows_apart_in_drawing_order(std::span<const Item> items, const std::uint64_t* visit, std::size_t count_listed,
                                 Scratch& scratch, bool& unsure_rows, std::size_t* turns = nullptr) {
  const std::size_t n = count_listed;
  constexpr std::uint64_t kVisitPositionMask = (std::uint64_t{1} << kVisitPositionBits) - 1;
  constexpr unsigned kLineShift = 64 - kLineBits;
  constexpr std::uint64_t kFirstRow = kFirstDrawnRow;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Sized for a row a span; written through a local pointer.
  Unset<DrawnRow>& row_list = scratch.drawn_rows;
  row_list.resize(n);
  DrawnRow* const rows = row_list.data();
  std::size_t count = 0;
  Unset<std::uint64_t>& words = scratch.line_words;
  words.resize(n);
  // Each item's word at its list position; with kPart, the turned items
  // get none and the words are written one after another.
  std::uint64_t* const word = words.data();
  [[maybe_unused]] std::size_t written = 0;
  [[maybe_unused]] std::size_t* turned = nullptr;
  if constexpr (kPart) {
    scratch.turned_positions.resize(n);
    turned = scratch.turned_positions.data();
  }
  // The least and greatest first y of the rows: a span further than join
  // reach below or above them opens a row without looking at any.
  float lowest_row = kInf;
  float highest_row = -kInf;
  // Rows looked at for a span's: a list whose rows are not found so goes
  // to the walk.
  std::size_t budget = 4 * n + 64;
  // Whether a member of a row may overlap one drawn before it: told as
  // the sorted words are written. Rows met again so mostly have words
  // drawn over them (a second sweep down the page): one met again from
  // further than two rows beside, or past a few from beside, sends the
  // list to the walk. Rows are counted as they opened, and a word drawn
  // out of turn a row ahead opens its row before the one above it, so
  // the row above the current one by y may have opened two before it.
  bool unsure = false;
  std::size_t unsure_again = n / 16 + 2;
  // The row of the span before, kept in `row` and written back when a span
  // goes to another: a row's words mostly come one after another.
  std::size_t current = 0;
  DrawnRow row{};
  // With kSizes, the bucket of `row`, read from a member as the row is
  // taken up: a field of the rows would widen those that every list of one
  // size copies.
  [[maybe_unused]] std::int32_t row_bucket = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto put = [&](std::uint64_t line_word) { word[kPart ? written++ : k] = line_word; };
    const std::uint64_t visiting = visit[k];
    const Item& s = items[k];
    if constexpr (kPart) {
      if (s.quadrant != 0) {
        *turned++ = k;
        continue;
      }
      if (s.rotation != 0.0f) return false;
    }
    // As in the walk, the top and right edge tell y and x finite too; a
    // sum of their magnitudes past the greatest float (NaN included) tells
    // one of them not finite, or both so great that the walk takes the
    // list.
    if (!(std::fabs(s.top) + std::fabs(s.right) <= std::numeric_limits<float>::max())) [[unlikely]] {
      if (std::isfinite(s.y)) return false;
      const std::uint64_t line = std::isnan(s.y) ? kNaNLine : s.y > 0.0f ? kInfiniteLine : kNegativeInfiniteLine;
      put(line << kLineShift | std::uint64_t{platform::f32_nan_greatest_rank(s.x)} << kLinePositionBits | k);
      continue;
    }
    const auto height = std::bit_cast<std::uint32_t>(s.height);
    const auto near = [&s](const DrawnRow& r) { return std::fabs(s.y - r.y) <= kJoinDistance; };
    bool met_again = false;
    const std::size_t row_before = current;
    if (count == 0 || !near(row)) {
      rows[current] = row;
      std::size_t r = count;
      if (current + 1 < count && near(rows[current + 1])) {
        r = current + 1;
      } else if (!(lowest_row - s.y > kJoinDistance) && !(s.y - highest_row > kJoinDistance)) {
        for (std::size_t l = count; l-- > 0;) {
          if (budget-- == 0) return false;
          if (near(rows[l])) {
            r = l;
            break;
          }
        }
      }
      current = r;
      if (r == count) {
        if (kFirstRow + count == kNegativeInfiniteLine) return false;
        ++count;
        row = {s.y, height, visiting, visiting, s.x, s.x, s.right};
        if constexpr (kSizes) row_bucket = s.bucket;
        lowest_row = std::min(lowest_row, s.y);
        highest_row = std::max(highest_row, s.y);
        put((kFirstRow + r) << kLineShift | std::uint64_t{platform::f32_nan_greatest_rank(s.x)} << kLinePositionBits |
            k);
        continue;
      }
      row = rows[r];
      if constexpr (kSizes) row_bucket = items[row.least_word & kVisitPositionMask].bucket;
      met_again = true;
    }
    if (height != row.height) return false;
    if constexpr (kSizes)
      if (s.bucket != row_bucket) return false;
    // A span past every member's x overlaps them at most as far as their
    // furthest right edge reaches into it, and one beside their hull
    // overlaps none further than the hull. Else (a word drawn out of
    // turn) it is told once the words are sorted.
    if (s.x >= row.greatest_x) {
      if (std::min(row.reach, s.right) - s.x > kOverlapFloor) return false;
    } else if (std::min(row.reach, s.right) - std::max(row.least_x, s.x) > kOverlapFloor) {
      // Met again from afar, or from beside once too often.
      if (met_again && (current + 2 < row_before || current > row_before + 2 || unsure_again-- == 0)) return false;
      unsure = true;
    }
    row.least_word = std::min(row.least_word, visiting);
    row.greatest_word = std::max(row.greatest_word, visiting);
    row.least_x = std::min(row.least_x, s.x);
    row.greatest_x = std::max(row.greatest_x, s.x);
    row.reach = std::max(row.reach, s.right);
    // A finite x.
    const std::uint32_t x_rank = platform::f32_rank_not_nan(s.x);
    put((kFirstRow + current) << kLineShift | std::uint64_t{x_rank} << kLinePositionBits | k);
  }
  if (count > 0) rows[current] = row;
  if constexpr (kPart) {
    *turns = static_cast<std::size_t>(turned - scratch.turned_positions.data());
    if (*turns == 0 || !items[scratch.turned_positions[0]].sized) return false;
    words.resize(written);
  }

  // The rows by anchor: mostly in the order they opened.
  std::vector<std::uint32_t>& by_anchor = scratch.rows_by_anchor;
  by_anchor.resize(count);
  std::iota(by_anchor.begin(), by_anchor.end(), std::uint32_t{0});
  bool opened_in_order = true;
  for (std::size_t r = 1; r < count && opened_in_order; ++r)
    opened_in_order = rows[r - 1].least_word < rows[r].least_word;
  if (!opened_in_order) {
    // Rows open out of that order where a word drawn out of turn opened one
    // early: a few steps put them in order from the order they opened, by
    // their anchors' y ranks over their numbers. Two anchors of one y rank lie
    // within reach of each other, which the test below rejects whichever
    // comes first.
    Unset<std::uint64_t>& keyed = scratch.row_keys;
    keyed.resize(count);
    for (std::size_t r = 0; r < count; ++r) keyed[r] = (rows[r].least_word >> kVisitPositionBits) << 32 | r;
    if (sorted_by_steps(keyed.data(), count) < count) std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < count; ++i) by_anchor[i] = static_cast<std::uint32_t>(keyed[i]);
  }
  const auto at = [items](std::uint64_t visiting) -> const Item& { return items[visiting & kVisitPositionMask]; };
  for (std::size_t i = 0; i < count; ++i) {
    const DrawnRow& row = rows[by_anchor[i]];
    const Item& anchor = at(row.least_word);
    // The lowest member lies furthest from the anchor by y.
    if (!(std::fabs(at(row.greatest_word).y - anchor.y) <= kJoinDistance)) return false;
    if (i == 0) continue;
    const DrawnRow& above = rows[by_anchor[i - 1]];
    const Item& above_anchor = at(above.least_word);
    if (anchor.top > at(above.greatest_word).top ||
        std::fabs(anchor.y - above_anchor.y) <= kJoinDistance ||
        std::fabs(anchor.top - above_anchor.top) <= kJoinDistance || row_band(anchor.y) == row_band(above_anchor.y))
      return false;
    if constexpr (kSizes) {
      const Item& lowest_above = at(above.greatest_word);
      if (anchor.bucket != above_anchor.bucket && (!(std::fabs(lowest_above.y - anchor.y) > kJoinDistance) ||
                                                   !(std::fabs(lowest_above.top - anchor.top) > kJoinDistance)))
        return false;
    }
  }
  if (!opened_in_order) {
    // Each line as its word's top bits, by the line it stands for: the
    // lines before the rows stay, the rows go by anchor, and -inf's line
    // lies past them.
    std::vector<std::uint64_t>& line_of = scratch.ranked_lines;
    line_of.resize(kFirstRow + count);
    for (std::uint64_t line = 0; line < kFirstRow; ++line) line_of[line] = line << kLineShift;
    for (std::size_t i = 0; i < count; ++i) line_of[kFirstRow + by_anchor[i]] = (kFirstRow + i) << kLineShift;
    constexpr std::uint64_t kBelowLine = ~(~std::uint64_t{0} << kLineShift);
    const std::uint64_t* const lines = line_of.data();
    const std::uint64_t ranked = line_of.size();
    for (std::uint64_t& w : words)
      if (const std::uint64_t line = w >> kLineShift; line < ranked) w = lines[line] | (w & kBelowLine);
  }
  sort_from_drawing_order(words, scratch.ranked_buffer);
  unsure_rows = unsure;
  return true;
}

// The x order of a span as an integer, as its placement keeps it.
std::uint32_t x_rank_of(const TextSpan& s) { return platform::f32_nan_greatest_rank(s.bbox.x); }
std::uint32_t x_rank_of(const SpanPlacement& s) { return s.x_rank; }

// The line words of an upright list whose row bands stand apart: every
// span's line is anchored within join reach of it, by bottom or by top, so
// where no two spans of different bands lie that near, each span's key
// falls in its own band, whichever line it joins (vetoed or not, in either
// pass, however drawn). The line order reads the key's band alone, so each
// word takes the band of its own y as its line, found without a line or a
// visiting order, and without the items the searches read: the `n` spans
// or their placements (`span_at(k)` the k-th, see SpanPlacement) are read
// here alone: box, size, angle and x rank. Leaves the words, sorted, in
// scratch.line_words and each span's bottom and top in scratch.band_edges,
// for the writer to test that the bands stand apart as it writes them;
// false, with them undecided, when an upright span's top is not finite
// (nor then its y), its band lies too far from the first one's for the
// line bits, it lies within join reach by bottom of the run drawn before
// in another band, or a listed position lies outside the spans.
// Turned notes beside the rows (see line_order) are set aside, their
// positions listed in scratch.turned_positions and their count left in
// `turns`, when every span shares the first one's size and it counts: all
// are then body spans, and a quadrant's lines are found from its own
// spans alone, in the list of their own the notes are ordered as. False
// too when they do not, when a turned angle is of the upright quadrant or
// no span is upright.
template <typename SpanAt>
[[gnu::noinline]] bool banded_line_words(SpanAt span_at, std::size_t n, Scratch& scratch, std::size_t& turns) {
  constexpr unsigned kLineShift = 64 - kLineBits;
  constexpr std::int64_t kFirstLine = std::int64_t{1} << (kLineBits - 1);
  constexpr std::uint64_t kLines = std::uint64_t{1} << kLineBits;
  // A band's line is kFirstLine + first band - its band, below kLines.
  static_assert(kBandedBandsAbove == kFirstLine && kBandedBandsBelow == static_cast<std::int64_t>(kLines) - 1 - kFirstLine);
  Unset<std::uint64_t>& words = scratch.line_words;
  words.resize(n);
  scratch.band_edges.resize(n);
  scratch.turned_positions.resize(n);
  std::uint64_t* word_at = words.data();
  std::array<float, 2>* const edges = scratch.band_edges.data();
  std::size_t* const turned_first = scratch.turned_positions.data();
  std::size_t* turned = turned_first;
  QuadrantMemo turn;
  // Higher bands first, the first span's in the middle of the line bits.
  const auto* const front = span_at(0);
  if (front == nullptr) return false;
  const std::int64_t first_band = row_band(front->bbox.y);
  // The band of the upright spans drawn last and the bottom of the first
  // of them: none at first, NaN lying within reach of nothing.
  std::uint64_t line_before = kLines;
  float y_before = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t k = 0; k < n; ++k) {
    const auto* const at = span_at(k);
    if (at == nullptr) return false;
    // Turned: of an angle other than +0 or -0.
    if (std::bit_cast<std::uint32_t>(at->rotation_degrees) << 1 != 0) [[unlikely]] {
      if (turn.of(at->rotation_degrees) == 0) return false;
      *turned++ = k;
      continue;
    }
    const Rect& b = at->bbox;
    // As the items have them.
    const float top = b.y + effective_height(*at);
    // A finite top adds a number to y: y is finite too.
    if (!(std::fabs(top) <= std::numeric_limits<float>::max())) return false;
    const auto line = static_cast<std::uint64_t>(kFirstLine + first_band - row_band(b.y));
    if (line >= kLines) return false;
    // The first span of the run drawn before in another band, within join
    // reach by bottom, tells the bands apart no further: a row straddling
    // a band edge is met so as its words are drawn, before the list is
    // sorted.
    if (line != line_before) [[unlikely]] {
      if (std::fabs(b.y - y_before) <= kJoinDistance) return false;
      line_before = line;
      y_before = b.y;
    }
    *word_at++ = line << kLineShift | std::uint64_t{x_rank_of(*at)} << kLinePositionBits | k;
    edges[k] = {b.y, top};
  }
  turns = static_cast<std::size_t>(turned - turned_first);
  if (turns == n) return false;
  if (turns != 0) {
    // Told apart from the walk above, which most lists, all upright, take alone.
    const auto first_size = std::bit_cast<std::uint32_t>(front->font_size);
    if (!positive_finite(front->font_size)) return false;
    for (std::size_t k = 1; k < n; ++k)
      if (std::bit_cast<std::uint32_t>(span_at(k)->font_size) != first_size) return false;
  }
  words.resize(n - turns);
  sort_from_drawing_order(words, scratch.ranked_buffer);
  return true;
}

// Whether the list looks drawn in two sweeps down the page, the second
// over the first, from a few spans at even steps through it (about
// kSamples, no nearer than kLeastStep apart: a short list wastes little on
// a late give-up, and pays for each span looked at): one far above the one
// before, within the hull of those before by x and no higher than join
// reach above them. The rows of such a list are met again by words that
// overlap their members, and gathering them gives up late, its work lost.
// Told from the spans, before they are listed: such a list goes to the
// walks that veto, and its items are marked for them as they are listed.
// Where the second sweep starts (the first span since the sample before
// that rises so far above the span before it, else the sample), or 0 when
// the list does not look drawn so or holds a position outside the spans,
// which the listing then reports.
std::size_t second_sweep(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n) {
  constexpr std::size_t kSamples = 8;
  constexpr std::size_t kLeastStep = 16;
  // Far more than a swapped word or a line break rises.
  constexpr float kSweepRise = 100.0f;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::size_t step = std::max(kLeastStep, n / kSamples);
  float highest = -kInf, least_x = kInf, reach = -kInf, y_before = kInf;
  const auto y_at = [&](std::size_t k) { return spans[listed != nullptr ? listed[k] : k].bbox.y; };
  for (std::size_t k = 0; k < n; k += step) {
    const std::size_t i = listed != nullptr ? listed[k] : k;
    if (i >= spans.size()) return 0;
    // As its item has them: the right edge adds a width that counts.
    const Rect& b = spans[i].bbox;
    const float right = b.x + (positive_finite(b.width) ? b.width : 0.0f);
    if (b.y - y_before > kSweepRise && b.y <= highest + kJoinDistance && b.x >= least_x && b.x <= reach) {
      for (std::size_t j = k - step + 1; j < k; ++j) {
        if ((listed != nullptr ? listed[j] : j) >= spans.size()) return 0;
        if (y_at(j) - y_at(j - 1) > kSweepRise) return j;
      }
      return k;
    }
    y_before = b.y;
    highest = std::max(highest, b.y);
    least_x = std::min(least_x, b.x);
    reach = std::max(reach, right);
  }
  return 0;
}

// Writes each list position as it is.
struct ListPosition {
  std::size_t operator()(std::size_t k) const { return k; }
};

template <typename Entry>
[[gnu::noinline]] std::size_t* searched_line_order(std::span<const TextSpan> spans, const std::size_t* listed,
                                                   const ItemsSummary& summary, Scratch& scratch, Entry entry,
                                                   std::size_t* to);

// The turned notes set aside beside upright rows (see line_order), listed
// in `own` as list_spans lists a list of their own, from their items in
// `scratch`: each item is described by its span alone. Left unmarked.
ItemsSummary list_turned_notes(const Scratch& scratch, std::size_t turns, Scratch& own) {
  own.items.resize(turns);
  own.ranked.resize(turns);
  own.second_sweep = 0;
  const std::size_t* const turned = scratch.turned_positions.data();
  ItemsSummary summary{0, true, 0, false, false};
  for (std::size_t k = 0; k < turns; ++k) {
    const Item& it = scratch.items[turned[k]];
    own.items[k] = it;
    own.ranked[k] = std::uint64_t{it.y_rank} << kVisitPositionBits | k;
    if (std::isfinite(it.extent)) summary.max_extent = std::max(summary.max_extent, it.extent);
    summary.one_bucket &= it.bucket == own.items[0].bucket;
    summary.quadrants |= std::uint32_t{1} << it.quadrant;
  }
  return summary;
}

// The `turns` turned notes set aside at scratch.turned_positions beside
// upright rows (positions of the `listed` spans, see compute_line_keys),
// ordered as a list of their own, each written as `entry(position)` from
// `end` on. `list(own, sub_listed)` lists them in their own scratch.
template <typename Entry, typename List>
void order_turned_notes(std::span<const TextSpan> spans, const std::size_t* listed, Scratch& scratch,
                        std::size_t turns, Entry entry, std::size_t* end, List list) {
  const std::size_t* const turned = scratch.turned_positions.data();
  Unset<std::size_t>& sub_listed = scratch.turned_listed;
  sub_listed.resize(turns);
  for (std::size_t k = 0; k < turns; ++k) sub_listed[k] = listed != nullptr ? listed[turned[k]] : turned[k];
  // No turned list is gathered from drawing order: it is searched.
  ScratchLease own;
  searched_line_order(spans, sub_listed.data(), list(*own, sub_listed.data()), *own, ListPosition{}, end);
  for (std::size_t k = 0; k < turns; ++k) end[k] = entry(turned[end[k]]);
}

// The list positions of the `n` spans of `listed` (see compute_line_keys)
// in line order, each written as `entry(position)` to `to`, or with `to`
// null to the anchors' list of `scratch`, which the ranking reads for the
// last time before the first write. Returns where they went.
// `placed(k)`: the k-th listed span or its placement, for the banded walk
// (see banded_line_words).
template <typename Entry, typename Placed>
std::size_t* line_order(std::span<const TextSpan> spans, const std::size_t* listed, std::size_t n, Scratch& scratch,
                        Entry entry, std::size_t* to, Placed placed) {
  std::size_t* const at = to != nullptr ? to : (scratch.anchor_of.resize(n), scratch.anchor_of.data());
  // Most lists hold upright rows whose bands stand apart, however drawn. A
  // position outside the spans is left for the listing to report. A list
  // of many rows mostly holds one that straddles a band edge, often met
  // late: its bands are not tried, as that work would mostly be lost.
  constexpr std::size_t kBandedMost = kBandedWalkMost;
  const bool fits_words = n > 0 && n <= std::size_t{1} << kLinePositionBits;
  std::size_t turns = 0;
  const bool banded = fits_words && n <= kBandedMost && banded_line_words(placed, n, scratch, turns);
  if (banded) {
    const std::array<float, 2>* const edges = scratch.band_edges.data();
    std::size_t* const end = write_line_words(
        scratch.line_words, [edges](std::size_t p) { return ~platform::f32_rank_not_nan(edges[p][0]); }, entry, at,
        BandsApart{edges});
    if (end != nullptr) {
      if (turns != 0)
        order_turned_notes(spans, listed, scratch, turns, entry, end, [&](Scratch& own, const std::size_t* sub_listed) {
          return list_spans(spans, sub_listed, turns, own);
        });
      return at;
    }
  }
  const std::size_t sweep = second_sweep(spans, listed, n);
  const ItemsSummary summary = list_spans(spans, listed, n, scratch, sweep != 0);
  scratch.second_sweep = sweep;
  // Else most hold one size, upright, in rows standing apart. Written
  // over, the list left in part is written whole by the walks.
  bool unsure_rows = false;
  bool gathered = false;
  turns = 0;
  // Upright rows of a few sizes (a heading over the body) are gathered so
  // too, one size a row.
  const bool gatherable = fits_words && sweep == 0;
  if (gatherable && !summary.one_bucket && summary.upright) {
    gathered = rows_apart_in_drawing_order<false, true>(scratch.items, scratch.ranked.data(), n, scratch, unsure_rows);
  } else if (gatherable && summary.one_bucket && scratch.items[0].sized) {
    if (summary.upright) {
      gathered = rows_apart_in_drawing_order<false>(scratch.items, scratch.ranked.data(), n, scratch, unsure_rows);
    } else if ((summary.quadrants & 1) != 0) {
      // Upright rows beside turned notes: each quadrant's lines are found
      // from its own spans alone, and every upright span ranks before every
      // turned one, so the upright spans are gathered from drawing order
      // and the turned ones ordered as a list of their own, after them.
      gathered =
          rows_apart_in_drawing_order<true>(scratch.items, scratch.ranked.data(), n, scratch, unsure_rows, &turns);
    }
  }
  if (gathered) {
    std::size_t* const end =
        unsure_rows
            ? write_line_words(scratch.line_words, y_ranks_of(scratch.items.data()), entry, at,
                               RowLines{kFirstDrawnRow, kLastDrawnRow, scratch.items.data()})
            : write_line_words(scratch.line_words, y_ranks_of(scratch.items.data()), entry, at);
    if (end != nullptr) {
      if (turns != 0)
        order_turned_notes(spans, listed, scratch, turns, entry, end, [&](Scratch& own, const std::size_t*) {
          return list_turned_notes(scratch, turns, own);
        });
      return at;
    }
  }
  return searched_line_order(spans, listed, summary, scratch, entry, to);
}

// line_order of a list (see list_spans, which made the items and `summary`
// of them, and assign_lines) whose lines are found by the walks or the
// assigners. Not inlined: inside the caller, its ranking loop ran slower.
template <typename Entry>
[[gnu::noinline]] std::size_t* searched_line_order(std::span<const TextSpan> spans, const std::size_t* listed,
                                                   const ItemsSummary& summary, Scratch& scratch, Entry entry,
                                                   std::size_t* to) {
  const std::size_t n = scratch.items.size();
  assign_lines(spans, listed, summary, scratch, false);
  if (to == nullptr) to = scratch.anchor_of.data();
  std::size_t* const first = to;
  // Read through local pointers: through the vectors, their storage was
  // reloaded after every word written.
  const std::size_t* const anchor_of = scratch.anchor_of.data();
  const Item* const items = scratch.items.data();
  // The span order, then higher y first (NaN first), then list position:
  // distinct integer keys, so a plain sort gives the stable order. The
  // spans' fields are read from their compact copies. Inlined: a call
  // per span costs about as much as the ranking itself. The members of a
  // line mostly follow one another in list order and share its key and
  // angle: the major rank, which reads only those, is kept from the span
  // before while both its angle and its line's anchor are the same. The
  // key is the anchor's y, read only when the rank is made. Turned spans
  // mostly share their angle, also when upright ones come between them,
  // each turned one often on a line of its own: the rotation class of the
  // last turned angle met is kept too, as it takes a remainder call.
  // No position is the greatest count: the first span makes its rank.
  std::uint32_t major_angle = 0;
  std::size_t major_anchor = std::numeric_limits<std::size_t>::max();
  std::uint64_t last_major = 0;
  std::uint32_t turned_angle = 0;  // no turned angle has the bits of 0
  std::int32_t turned_class = 0;
  // The major rank and the x rank; the y rank, which follows the x rank in
  // the minor one, is read from the item.
  auto rank = [&] [[gnu::always_inline]] (std::size_t k, std::uint64_t& major, std::uint32_t& x_rank) {
    const Item& it = items[k];
    const auto angle = std::bit_cast<std::uint32_t>(it.rotation);
    const std::size_t anchor = anchor_of[k];
    if (angle != major_angle || anchor != major_anchor) {
      std::int32_t rotation = 0;
      if (it.rotation != 0.0f) {
        if (angle != turned_angle) {
          turned_angle = angle;
          turned_class = rotation_class(it.rotation);
        }
        rotation = turned_class;
      }
      last_major = span_order_rank(span_order_key_in_class(rotation, items[anchor].y, it.x)).major;
      major_angle = angle;
      major_anchor = anchor;
    }
    major = last_major;
    x_rank = platform::f32_nan_greatest_rank(it.x);
  };
  const auto minor_of = [items](std::size_t k, std::uint32_t x_rank) {
    return std::uint64_t{x_rank} << 32 | items[k].y_rank;
  };
#if defined(__SIZEOF_INT128__)
  // One 128-bit key: the 43-bit major rank, the 64-bit minor one and a
  // 21-bit position, as a line word holds it.
  constexpr std::size_t kPositionBits = kLinePositionBits;
  if (n <= std::size_t{1} << kPositionBits) {
    // Upright spans rank below every other rotation class: they are sorted
    // apart from the turned ones, which drawing order scatters among them.
    // The lists are sized for every span and written through a running
    // pointer (through an index, each write recomputed its address), with
    // no capacity test per word, then cut to the words they got.
    const auto word_of = [](std::uint64_t major, std::uint64_t minor, std::size_t k) {
      // Built from its two halves: shifted as one, the word carried the
      // position, and the loop's count with it, in 128-bit arithmetic.
      const std::uint64_t high = major << kPositionBits | minor >> (64 - kPositionBits);
      const std::uint64_t low = minor << kPositionBits | k;
      return static_cast<unsigned __int128>(high) << 64 | low;
    };
    // An upright word first takes 64 bits: its line's major rank less that
    // of a line kShortLines / 2 bands above y = 0, the x rank and the
    // position. Lines within those bands, as the lines of a page are, fit;
    // the major ranks of finite lines descend with their bands, and those
    // of other lines lie far outside. The y rank is left out: words of one
    // line and x are put in its order once sorted.
    constexpr unsigned kShortLineBits = kLineBits;
    constexpr std::uint64_t kShortLines = std::uint64_t{1} << kShortLineBits;
    const std::uint64_t first_short_line = upright_line_major(0.0f) - kShortLines / 2;
    constexpr std::uint64_t kPositionMask = kLinePositionMask;
    Unset<std::uint64_t>& short_words = scratch.ranked;
    std::vector<unsigned __int128>& turned = scratch.turned;
    short_words.resize(n);
    turned.resize(n);
    std::uint64_t* short_at = short_words.data();
    unsigned __int128* turned_at = turned.data();
    std::uint64_t lines_seen = 0;  // every short line or'ed: past kShortLines, one did not fit
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t major;
      std::uint32_t x_rank;
      rank(k, major, x_rank);
      // Each write names its list: a write through the one chosen costs a
      // select per span.
      if (major >> kRotationShift == 0) {
        const std::uint64_t line = major - first_short_line;
        lines_seen |= line;
        *short_at++ = line << (64 - kShortLineBits) | std::uint64_t{x_rank} << kPositionBits | k;
      } else {
        *turned_at++ = word_of(major, minor_of(k, x_rank), k);
      }
    }
    const auto turns = static_cast<std::size_t>(turned_at - turned.data());
    if (lines_seen < kShortLines) {
      short_words.resize(static_cast<std::size_t>(short_at - short_words.data()));
      sort_from_drawing_order(short_words, scratch.ranked_buffer);
      to = write_line_words(short_words, y_ranks_of(items), entry, to);
    } else {
      std::vector<unsigned __int128>& upright = scratch.upright;
      upright.resize(n);
      unsigned __int128* upright_at = upright.data();
      for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t major;
        std::uint32_t x_rank;
        rank(k, major, x_rank);
        if (major >> kRotationShift == 0) *upright_at++ = word_of(major, minor_of(k, x_rank), k);
      }
      upright.resize(static_cast<std::size_t>(upright_at - upright.data()));
      sort_from_drawing_order(upright, scratch.merged);
      for (const unsigned __int128 word : upright) *to++ = entry(static_cast<std::size_t>(word & kPositionMask));
    }
    const auto turned_end = turned.begin() + static_cast<std::ptrdiff_t>(turns);
    std::sort(turned.begin(), turned_end);
    for (auto word = turned.begin(); word != turned_end; ++word)
      *to++ = entry(static_cast<std::size_t>(*word & kPositionMask));
    return first;
  }
#endif
  struct Ranked {
    std::uint64_t major;
    std::uint64_t minor;  // x rank, then descending y rank
    std::size_t position;
    bool operator<(const Ranked& o) const {
      if (major != o.major) return major < o.major;
      if (minor != o.minor) return minor < o.minor;
      return position < o.position;
    }
  };
  std::vector<Ranked> ranked(n);
  for (std::size_t k = 0; k < n; ++k) {
    ranked[k].position = k;
    std::uint32_t x_rank;
    rank(k, ranked[k].major, x_rank);
    ranked[k].minor = minor_of(k, x_rank);
  }
  std::sort(ranked.begin(), ranked.end());
  for (std::size_t k = 0; k < n; ++k) to[k] = entry(ranked[k].position);
  return first;
}

}  // namespace

namespace {

// sort_by_line_keys of `indices`, the banded walk reading `at(i)` for the
// span at position i (null for a listed position outside the spans). The
// order is gathered into the anchors' list, then copied over `indices` and
// handed back: no list of its own is allocated and cleared for it.
template <typename At>
std::vector<std::size_t> sort_listed(std::span<const TextSpan> spans, std::vector<std::size_t> indices, At at) {
  ScratchLease scratch;
  const std::size_t* const listed = indices.data();
  // By value: a capture by reference reloads the count and the list per span.
  const auto placed = [listed, count = spans.size(), at](std::size_t k) {
    return listed[k] < count ? at(listed[k]) : nullptr;
  };
  const std::size_t* const gathered = line_order(
      spans, listed, indices.size(), *scratch, [listed](std::size_t k) { return listed[k]; }, nullptr, placed);
  std::copy(gathered, gathered + indices.size(), indices.begin());
  return indices;
}

// sort_by_line_keys of every span, the banded walk reading `placed(k)`.
template <typename Placed>
platform::UnsetVector<std::size_t> sort_all(std::span<const TextSpan> spans, Placed placed) {
  ScratchLease scratch;
  Unset<std::size_t> order(spans.size());
  line_order(
      spans, nullptr, spans.size(), *scratch, [](std::size_t k) { return k; }, order.data(), placed);
  return order;
}

}  // namespace

std::vector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, std::vector<std::size_t> indices) {
  return sort_listed(spans, std::move(indices), [spans](std::size_t i) { return &spans[i]; });
}

std::vector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, SpanPlacements placements,
                                           std::vector<std::size_t> indices) {
  return sort_listed(spans, std::move(indices), [placements](std::size_t i) { return &placements[i]; });
}

platform::UnsetVector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans) {
  return sort_all(spans, [spans](std::size_t k) { return &spans[k]; });
}

platform::UnsetVector<std::size_t> sort_by_line_keys(std::span<const TextSpan> spans, SpanPlacements placements) {
  return sort_all(spans, [placements](std::size_t k) { return &placements[k]; });
}

}  // namespace pdf_kolim
