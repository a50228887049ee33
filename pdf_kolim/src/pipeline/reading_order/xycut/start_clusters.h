#pragma once
// Line starts grouped into clusters: each start joins the oldest cluster
// whose centre lies within 30 units of it (the centre becomes the running
// mean of its members), or opens a new one.
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace pdf_kolim::xycut {

class StartClusters {
 public:
  static constexpr float kTolerance = 30.0f;

  void add(float x) {
    // Most lists stay short and most starts join a cluster: the scan of a
    // short list is inline, and only a new cluster or an indexed list
    // takes a call.
    if (!indexed_ && std::isfinite(x)) {
      for (Cluster& c : clusters_) {
        if (std::fabs(c.centre - x) <= kTolerance) return join(c, x);
      }
      return open(x);
    }
    add_indexed(x);
  }

  std::size_t size() const { return clusters_.size(); }
  float centre(std::size_t k) const { return clusters_[k].centre; }
  std::size_t members(std::size_t k) const { return clusters_[k].members; }
  // Clusters with two members or more.
  std::size_t shared() const { return shared_; }

 private:
  using Index = std::multimap<double, std::size_t>;
  struct Cluster {
    float centre;
    std::size_t members;
    Index::iterator slot;  // index_.end() when the centre is not finite
  };
  // Below this many clusters a plain scan is cheaper than the index.
  static constexpr std::size_t kScanLimit = 16;
  // Clusters room is made for at the first.
  static constexpr std::size_t kFirstRoom = 4;
  void build_index();
  // The centre becomes the running mean of the members, `x` one of them.
  void join(Cluster& c, float x) {
    c.centre = (x + c.centre * static_cast<float>(c.members)) / static_cast<float>(c.members + 1);
    if (++c.members == 2) ++shared_;
  }
  // A cluster of its own for `x`, which lies within reach of none.
  void open(float x);
  // add() with the index, or of a start that is not finite.
  void add_indexed(float x);

  std::vector<Cluster> clusters_;
  // Finite centres by value, once there are kScanLimit clusters. A cluster
  // of one member never moves, and each was opened more than 30 units from
  // every centre, so a window of the tolerance holds few clusters besides
  // those with several members.
  Index index_;
  bool indexed_ = false;
  std::size_t shared_ = 0;
};

}  // namespace pdf_kolim::xycut
