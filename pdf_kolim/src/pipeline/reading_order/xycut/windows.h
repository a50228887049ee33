#pragma once
// The densest window of a sorted list of positions: for each position p in
// turn, the positions within [p - tolerance, p + tolerance], both ends
// included; the first window with the greatest count wins.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace pdf_kolim::xycut {

struct Window {
  std::size_t count = 0;  // 0 when the list holds no number
  std::size_t begin = 0;  // the window is sorted[begin, end)
  std::size_t end = 0;
};

// `sorted` ascending with NaN last. Two bounds that only move forward.
Window densest_window(std::span<const float> sorted, float tolerance);

// At least densest_window(sorted positions, tolerance).count, from the
// positions in any order without sorting them: none when they are too
// spread out or too large to count by buckets, or not numbers.
std::optional<std::size_t> densest_window_bound(std::span<const float> positions, float tolerance);

// The same bound taken as the positions come, one at a time, so that a
// caller can tell before the last one that the count cannot reach what it
// needs: the positions are counted in buckets wider than a window, about
// the first number, and the most that two neighbouring buckets hold is
// kept. The buckets count in 32 bits: fewer positions than that.
class WindowBound {
 public:
  // A window spans 2 x tolerance give or take its rounding, less than a
  // bucket: its positions lie in two neighbouring buckets at most. A
  // position's place is taken times the bucket's inverse width, which
  // keeps places in order and a window's within less than a bucket.
  explicit WindowBound(float tolerance)
      : per_unit_(1.0 / (2.0 * static_cast<double>(tolerance) + 1.0)),
        lost_(!(tolerance >= 0.0f && tolerance <= kModerate)) {}
  // Inline: a stage adds a position a line. The first number, a NaN and
  // a position that leaves no bound fail the tests here, the first as
  // there is no origin yet, and are taken apart.
  void add(float position) {
    const double place = (static_cast<double>(position) - origin_) * per_unit_ + static_cast<double>(kBuckets / 2);
    if (!(place >= 0.0 && place < static_cast<double>(kBuckets) && std::fabs(position) <= kModerate))
      return add_apart(position);
    count(static_cast<std::size_t>(place));
  }
  // densest_window_bound of the positions added so far.
  std::optional<std::size_t> most() const {
    if (lost_) return std::nullopt;
    return most_;
  }

 private:
  // Buckets about the first number, which falls in the middle one, with
  // one on either side that is never counted: a bucket's neighbours are
  // read without a test of its place.
  static constexpr std::size_t kBuckets = 128;
  // A window's ends about positions and tolerances of at most this
  // magnitude lie within an eighth of a unit of their exact values.
  static constexpr float kModerate = 1048576.0f;  // 2^20
  void add_apart(float position);
  // Only the pairs of the bucket counted change.
  void count(std::size_t place) {
    const std::size_t b = place + 1;
    const std::uint32_t count = ++count_[b];
    most_ = std::max<std::size_t>(most_, count + std::max(count_[b - 1], count_[b + 1]));
  }
  double per_unit_;
  // NaN until the first number comes.
  double origin_ = std::numeric_limits<double>::quiet_NaN();
  bool lost_;
  std::size_t most_ = 0;
  std::uint32_t count_[kBuckets + 2] = {};
};

// The mean of the window's positions, summed in list order.
float window_mean(std::span<const float> sorted, const Window& window);

}  // namespace pdf_kolim::xycut
