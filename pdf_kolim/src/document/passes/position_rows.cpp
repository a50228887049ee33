#include "document/passes/position_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>

#include "document/passes/span_index_sets.h"
#include "layout/sorting/order_checking_sorts.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

float top_of(const Rect& b) { return b.y + b.height; }
// How far below a row's top a box's own top may lie and still join it:
// never less than 0.6.
float row_reach(const Rect& b) { return std::max(std::fabs(top_of(b) - b.y), 1.0f) * 0.6f; }

}  // namespace

PositionRows build_position_rows(std::span<const Rect> boxes) {
  PositionRows out;
  std::vector<std::size_t>& order = out.order;
  order.resize(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  sort_span_indices_by_position(order, boxes);
  std::vector<PositionRow>& rows = out.rows;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const Rect& s = boxes[i];
    const float top = top_of(s);
    const float reach = row_reach(s);
    if (rows.empty() || !(reach >= std::fabs(rows.back().top - top))) {
      rows.emplace_back();
      rows.back().first = k;
      rows.back().top = top;
    }
    PositionRow& row = rows.back();
    row.last = k + 1;
    row.left = platform::f32_min_ignoring_nan(row.left, s.x);
    row.right = platform::f32_max_ignoring_nan(row.right, s.x + s.width);
  }
  return out;
}

// A far row opens at a far box (right of the threshold, or of NaN x) and
// no near box joins it. A near box with a top less than it but within 0.6
// comes later in the order and always joins (every reach is at least 0.6,
// and so is every box's between). A near box of an equal top either comes
// later and joins, or comes earlier: where its reach is no greater, the
// far box joins the earlier row and opens none. A top that is not finite
// opens a row of its own. So the far boxes that pass neither test bound
// the far rows.
bool at_most_far_row_starts(std::span<const Rect> boxes, float threshold, std::size_t limit) {
  struct NearTop {
    float top;
    float reach;
  };
  // Whether a far box opens a row depends on its y and height alone: the
  // far boxes are counted by those bits as the one walk meets them, and
  // each key is answered once after it.
  struct FarKey {
    std::uint64_t key;
    std::size_t count;
  };
  // Room for every box, left unwritten where no entry goes: the walk then
  // grows nothing and keeps its counts in registers.
  const auto listed_tops = std::make_unique_for_overwrite<NearTop[]>(boxes.size());
  const auto far_keys = std::make_unique_for_overwrite<FarKey[]>(boxes.size() + 1);
  std::size_t listed_count = 0;
  std::size_t far = 0;
  // A row's boxes mostly come in turn with one or two sizes: a box of the
  // y and height bits of one of the last two listed adds an equal entry
  // (a near one), or one more of the same key (a far one).
  std::uint64_t listed[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};  // a NaN y, never listed
  // The first key stands for a NaN y and height, which opens a row of its
  // own, as the count of such a box does.
  far_keys[0] = {~std::uint64_t{0}, 0};
  FarKey* recent[2] = {&far_keys[0], &far_keys[0]};
  std::size_t far_count = 1;
  for (const Rect& b : boxes) {
    const std::uint64_t key =
        std::uint64_t{std::bit_cast<std::uint32_t>(b.y)} << 32 | std::bit_cast<std::uint32_t>(b.height);
    if (!(b.x <= threshold)) {
      ++far;
      if (recent[0]->key == key) {
        ++recent[0]->count;
      } else if (recent[1]->key == key) {
        ++recent[1]->count;
      } else {
        far_keys[far_count] = {key, 1};
        recent[1] = recent[0];
        recent[0] = &far_keys[far_count++];
      }
      continue;
    }
    if (key == listed[0] || key == listed[1]) continue;
    const float top = top_of(b);
    if (!std::isfinite(top)) continue;
    listed_tops[listed_count++] = {top, row_reach(b)};
    listed[1] = listed[0];
    listed[0] = key;
  }
  if (far <= limit) return true;
  std::span<NearTop> near(listed_tops.get(), listed_count);
  // The least reach of each near top, tops rising. Finite tops compare as
  // a total order apart from a zero's sign, which the tests below read
  // alike, so one of the equal entries stands for them all.
  const auto below = [](const NearTop& a, const NearTop& b) {
    return a.top != b.top ? a.top < b.top : a.reach < b.reach;
  };
  // Rows listed top down, as most pages draw them, list the tops falling.
  sort_unless_falling(near.begin(), near.end(), below);
  near = near.first(static_cast<std::size_t>(
      std::unique(near.begin(), near.end(), [](const NearTop& a, const NearTop& b) { return a.top == b.top; }) -
      near.begin()));
  // The first near top not below a box's top; neighbours in the list
  // mostly share a row or lie a few rows apart (rows of two sizes), so it
  // is searched outward from the last answer, in steps that double.
  const std::size_t count = near.size();
  const auto below_top = [](float top) { return [top](const NearTop& n) { return n.top < top; }; };
  const auto first_not_below = [&](std::size_t from, float top) {
    std::size_t lo = 0, hi = count;  // the answer lies in [lo, hi]
    if (from == count || !(near[from].top < top)) {
      hi = from;
      std::size_t step = 1;
      while (hi >= step && !(near[hi - step].top < top)) {
        hi -= step;
        step *= 2;
      }
      lo = hi >= step ? hi - step + 1 : 0;
    } else {
      lo = from + 1;
      std::size_t step = 1;
      while (lo + step <= count && near[lo + step - 1].top < top) {
        lo += step;
        step *= 2;
      }
      hi = std::min(lo + step - 1, count);
    }
    return static_cast<std::size_t>(
        std::partition_point(near.begin() + static_cast<std::ptrdiff_t>(lo),
                             near.begin() + static_cast<std::ptrdiff_t>(hi), below_top(top)) -
        near.begin());
  };
  std::size_t hint = 0;
  std::size_t starts = 0;
  for (const FarKey& f : std::span<const FarKey>(far_keys.get(), far_count)) {
    const Rect b{0.0f, std::bit_cast<float>(static_cast<std::uint32_t>(f.key >> 32)), 0.0f,
                 std::bit_cast<float>(static_cast<std::uint32_t>(f.key))};
    const float top = top_of(b);
    bool joined = false;
    if (std::isfinite(top) && count != 0) {
      const std::size_t at = first_not_below(hint, top);
      hint = at;
      joined = (at != count && near[at].top == top && near[at].reach <= row_reach(b)) ||
               (at != 0 && std::fabs(top - near[at - 1].top) <= 0.6f);
    }
    if (!joined && (starts += f.count) > limit) return false;
  }
  return true;
}

}  // namespace pdf_kolim
