/*
 * Rebuilds text lines from element positions and uses them to reorder a sequence. group_lines
 * sorts the y values into slots once, then takes the elements in input order and asks a minimum
 * tree for the earliest opened line whose anchor is near. order_by_lines feeds it the unmarked
 * positions, sorts the resulting lines and their members, and writes the elements back into those
 * same positions.
 */
#include "pipeline/converters/plain_text/line_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/float_order.h"

namespace pdf_kolim {
namespace {

using platform::compare_f32_nan_greatest;

// Doubles as the neutral value of the minimum, so a slot that has opened no line never wins a
// query.
constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

// Range minimum over slots, each set once.
class MinTree {
 public:
  // Leaves sit at size_ to 2 * size_ - 1 and node i covers nodes 2i and 2i + 1; index 0 is unused.
  explicit MinTree(std::size_t n) : size_(n), tree_(2 * n, kNoLine) {}
  void set(std::size_t slot, std::size_t value) {
    std::size_t i = slot + size_;
    tree_[i] = value;
    for (i /= 2; i >= 1; i /= 2) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
  }
  // Minimum over [lo, hi).
  std::size_t min(std::size_t lo, std::size_t hi) const {
    std::size_t best = kNoLine;
    // An odd `lo` is a right child whose parent also covers a slot outside the range, so it is
    // taken alone; likewise for the node before an odd `hi`. With 4 slots, [1, 4) reads node 5,
    // then node 3.
    for (lo += size_, hi += size_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) best = std::min(best, tree_[lo++]);
      if (hi & 1) best = std::min(best, tree_[--hi]);
    }
    return best;
  }

 private:
  std::size_t size_;
  std::vector<std::size_t> tree_;
};

}  // namespace

float half_line(const OrderedSpan& element) { return 0.5F * std::fmax(element.span.font_size, 1.0F); }

std::vector<LineGroup> group_lines(std::span<const float> ys, std::span<const float> halves) {
  const std::size_t n = ys.size();
  // Slots: the elements with a comparable y, sorted by it. An element's
  // slot goes live when it opens a line.
  std::vector<std::size_t> sorted;
  sorted.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isnan(ys[i])) sorted.push_back(i);
  // NaN values were left out above because they would break the strict ordering that std::sort
  // requires.
  std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return ys[a] < ys[b]; });
  std::vector<float> slot_y(sorted.size());
  std::vector<std::size_t> slot_of(n, kNoLine);
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    slot_y[s] = ys[sorted[s]];
    slot_of[sorted[s]] = s;
  }
  MinTree live(sorted.size());

  std::vector<LineGroup> lines;
  for (std::size_t i = 0; i < n; ++i) {
    const float y = ys[i], h = halves[i];
    std::size_t line = kNoLine;
    if (std::isfinite(y)) {  // an infinite y is near no anchor, not even its own
      // |a - y| < h holds on one contiguous stretch of the sorted anchors,
      // also with rounding, since a - y rounds monotonically in a.
      const auto near = [&](float a) { return std::fabs(a - y) < h; };
      const auto lo = std::partition_point(slot_y.begin(), slot_y.end(), [&](float a) { return a < y && !near(a); });
      const auto hi = std::partition_point(slot_y.begin(), slot_y.end(), [&](float a) { return a <= y || near(a); });
      if (lo < hi)
        line = live.min(static_cast<std::size_t>(lo - slot_y.begin()), static_cast<std::size_t>(hi - slot_y.begin()));
    }
    if (line == kNoLine) {
      line = lines.size();
      lines.push_back({y, {}});
      // A NaN y has no slot, so its line stays unreachable and takes no further member.
      if (slot_of[i] != kNoLine) live.set(slot_of[i], line);
    }
    lines[line].members.push_back(i);
  }
  return lines;
}

void order_by_lines(std::vector<const OrderedSpan*>& seq, const std::vector<bool>& reflowed) {
  if (seq.size() < 2) return;
  std::vector<std::size_t> positions;
  std::vector<float> ys, halves;
  for (std::size_t p = 0; p < seq.size(); ++p) {
    if (reflowed[p]) continue;
    positions.push_back(p);
    ys.push_back(seq[p]->span.bbox.y);
    halves.push_back(half_line(*seq[p]));
  }
  std::vector<LineGroup> lines = group_lines(ys, halves);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const LineGroup& a, const LineGroup& b) { return compare_f32_nan_greatest(b.anchor, a.anchor) < 0; });
  std::vector<const OrderedSpan*> ordered;
  ordered.reserve(positions.size());
  for (LineGroup& line : lines) {
    std::stable_sort(line.members.begin(), line.members.end(), [&](std::size_t a, std::size_t b) {
      return compare_f32_nan_greatest(seq[positions[a]]->span.bbox.x, seq[positions[b]]->span.bbox.x) < 0;
    });
    for (const std::size_t m : line.members) ordered.push_back(seq[positions[m]]);
  }
  // `ordered` is complete before the first write, since the sorts above still read `seq` through
  // `positions`.
  for (std::size_t i = 0; i < positions.size(); ++i) seq[positions[i]] = ordered[i];
}

}  // namespace pdf_kolim
