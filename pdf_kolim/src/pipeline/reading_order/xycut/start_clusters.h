#pragma once
// Line starts grouped into clusters: each start joins the oldest cluster
// whose centre lies within 30 units of it (the centre becomes the running
// mean of its members), or opens a new one.
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>

namespace pdf_kolim::xycut {

class StartClusters {
 public:
  static constexpr float kTolerance = 30.0f;

  StartClusters() = default;
  // The first clusters lie in the object itself.
  StartClusters(const StartClusters&) = delete;
  StartClusters& operator=(const StartClusters&) = delete;

  void add(float x) {
    // Most lists stay short and most starts join a cluster: the scan of a
    // short list is inline, and only a new cluster or an indexed list
    // takes a call.
    if (!indexed_ && std::isfinite(x)) {
      for (std::size_t k = 0; k < size_; ++k) {
        if (std::fabs(clusters_[k].centre - x) <= kTolerance) return join(clusters_[k], x);
      }
      return open(x);
    }
    add_indexed(x);
  }

  std::size_t size() const { return size_; }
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
  // Clusters held in the object before a list is allocated: most lists
  // stop at three, and an allocation cost more than the scan.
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

  // The clusters in order of opening: the first few in `first_room_`,
  // then in `moved_`, which doubles as it fills.
  Cluster first_room_[kFirstRoom];
  Cluster* clusters_ = first_room_;
  std::size_t size_ = 0;
  std::size_t room_ = kFirstRoom;
  std::unique_ptr<Cluster[]> moved_;
  // Finite centres by value, once there are kScanLimit clusters. A cluster
  // of one member never moves, and each was opened more than 30 units from
  // every centre, so a window of the tolerance holds few clusters besides
  // those with several members.
  Index index_;
  bool indexed_ = false;
  std::size_t shared_ = 0;
};

}  // namespace pdf_kolim::xycut
