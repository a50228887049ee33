#include "pipeline/reading_order/xycut/start_clusters.h"

#include <cmath>
#include <limits>

namespace pdf_kolim::xycut {

void StartClusters::build_index() {
  indexed_ = true;
  for (std::size_t k = 0; k < clusters_.size(); ++k) {
    Cluster& c = clusters_[k];
    c.slot = std::isfinite(c.centre) ? index_.emplace(c.centre, k) : index_.end();
  }
}

void StartClusters::open(float x) {
  // A start that is not finite is never within reach of a centre.
  const auto slot = indexed_ && std::isfinite(x) ? index_.emplace(x, clusters_.size()) : index_.end();
  // Room for a few from the first: most lists stop at three, and growing
  // one at a time cost an allocation each.
  if (clusters_.capacity() == 0) clusters_.reserve(kFirstRoom);
  clusters_.push_back({x, 1, slot});
  if (!indexed_ && clusters_.size() >= kScanLimit) build_index();
}

void StartClusters::add_indexed(float x) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t chosen = kNone;
  if (std::isfinite(x) && indexed_) {
    // Widened in double so that rounding of the float test cannot hide a
    // candidate; the float test decides.
    const double lo = static_cast<double>(x) - (kTolerance + 1.0);
    const double hi = static_cast<double>(x) + (kTolerance + 1.0);
    for (auto it = index_.lower_bound(lo); it != index_.end() && it->first <= hi; ++it) {
      if (it->second < chosen && std::fabs(clusters_[it->second].centre - x) <= kTolerance) chosen = it->second;
    }
  }
  if (chosen == kNone) return open(x);
  Cluster& c = clusters_[chosen];
  join(c, x);
  index_.erase(c.slot);
  c.slot = std::isfinite(c.centre) ? index_.emplace(c.centre, chosen) : index_.end();
}

}  // namespace pdf_kolim::xycut
