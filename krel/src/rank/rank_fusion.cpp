/*
 * Scores one ranking against its ideal order, and fuses several rankings into one. The first part
 * divides each gain by the log of its position and takes the ratio to the same sum over the sorted
 * pool. The second adds up a reciprocal-rank share per list in arrays indexed by id, then sorts
 * the ids that occurred.
 */
#include "rank/rank_fusion.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace krel {

namespace {

double discounted_sum(std::span<const double> gains, std::uint64_t cut) {
  double sum = -0.0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(gains.size(), cut));
  for (std::size_t i = 0; i < n; ++i) sum += gains[i] / std::log2(static_cast<double>(i) + 2.0);
  return sum;
}

}  // namespace

// Gains 3, 0, 2 with cut 3 sum to 3 + 0 + 2/2 = 4; the pool sorted as 3, 2, 0 sums to about 4.26,
// giving 0.94.
double ndcg_from_gains(std::span<const double> gains, std::vector<double> pool, std::uint64_t cut) {
  const double dcg = discounted_sum(gains, cut);
  std::sort(pool.begin(), pool.end(), std::greater<>());
  const double idcg = discounted_sum(pool, cut);
  if (std::min<std::uint64_t>(pool.size(), cut) == 0 || idcg == 0.0) return 0.0;
  // Infinity over infinity would be NaN, so non-finite sums are compared instead of divided.
  if (!std::isfinite(dcg) || !std::isfinite(idcg)) return dcg >= idcg ? 1.0 : 0.0;
  return std::clamp(dcg / idcg, 0.0, 1.0);
}

std::vector<std::pair<std::uint32_t, double>> reciprocal_rank_fuse(std::span<const std::vector<std::uint32_t>> lists,
                                                                   std::uint64_t k, std::size_t id_count,
                                                                   std::optional<std::span<const double>> weights) {
  std::vector<std::pair<std::uint32_t, double>> out;
  std::int64_t largest = -1;
  for (const auto& l : lists)
    for (std::uint32_t d : l) largest = std::max<std::int64_t>(largest, d);
  if (largest < 0) return out;
  // Bounded by id_count so that one huge id cannot force a huge allocation; such an id throws in
  // the loop below.
  const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(largest) + 1, id_count);
  std::vector<double> score(size, 0.0);
  std::vector<std::int32_t> first(size, -1);
  std::int32_t counter = 0;
  const double dk = static_cast<double>(k);
  for (std::size_t li = 0; li < lists.size(); ++li) {
    const double w = weights ? (*weights)[li] : 1.0;
    const auto& l = lists[li];
    for (std::size_t j = 0; j < l.size(); ++j) {
      const std::uint32_t d = l[j];
      if (d >= size) throw std::logic_error("fusion id index past the id count");
      // With k = 60, an id second in one list and first in another gets 1/62 + 1/61, about 0.0325.
      // An id repeated within a list scores at each position.
      score[d] = w / ((static_cast<double>(j) + dk) + 1.0) + score[d];
      if (first[d] == -1) first[d] = counter++;
    }
  }
  for (std::uint32_t d = 0; d < size; ++d)
    if (first[d] != -1) out.emplace_back(d, score[d]);
  // Equal scores go to the id seen first, reading the lists in order; these ranks are distinct, so
  // ties do not depend on the sort being stable.
  std::sort(out.begin(), out.end(), [&](const auto& x, const auto& y) {
    const bool xn = std::isnan(x.second), yn = std::isnan(y.second);
    if (!xn && !yn && x.second != y.second) return x.second > y.second;
    return first[x.first] < first[y.first];
  });
  return out;
}

}  // namespace krel
