#pragma once
// An ordered multiset kept as a list of short sorted runs: a flat sorted
// array while it is small, and insertion in O(sqrt n) element moves with
// O(log n) searches when it grows large. The line assignment keeps many of
// them, most holding a handful of entries.
#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <vector>

namespace pdf_kolim {

template <typename T, typename Less>
class SortedChunks {
 public:
  struct Pos {
    std::size_t chunk = 0;
    std::size_t index = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
  };

  explicit SortedChunks(std::pmr::memory_resource* arena) : chunks_(arena) {}

  Pos begin() const { return {0, 0}; }
  Pos end() const { return {chunks_.size(), 0}; }
  const T& at(Pos p) const { return chunks_[p.chunk][p.index]; }

  Pos next(Pos p) const {
    if (++p.index == chunks_[p.chunk].size()) p = {p.chunk + 1, 0};
    return p;
  }
  // `p` must not be begin().
  Pos prev(Pos p) const {
    if (p.index > 0) return {p.chunk, p.index - 1};
    return {p.chunk - 1, chunks_[p.chunk - 1].size() - 1};
  }

  // First entry not less than `probe`.
  Pos lower_bound(const T& probe) const {
    const auto c = std::partition_point(chunks_.begin(), chunks_.end(),
                                        [&](const Chunk& chunk) { return less_(chunk.back(), probe); });
    if (c == chunks_.end()) return end();
    const auto i = std::lower_bound(c->begin(), c->end(), probe, less_);
    return {static_cast<std::size_t>(c - chunks_.begin()), static_cast<std::size_t>(i - c->begin())};
  }

  // First entry greater than `probe`. Entries mostly arrive in ascending
  // order: a probe at or past the last entry is told by that one.
  Pos upper_bound(const T& probe) const {
    if (chunks_.empty() || !less_(probe, chunks_.back().back())) return end();
    const auto c = std::partition_point(chunks_.begin(), chunks_.end(),
                                        [&](const Chunk& chunk) { return !less_(probe, chunk.back()); });
    if (c == chunks_.end()) return end();
    const auto i = std::upper_bound(c->begin(), c->end(), probe, less_);
    return {static_cast<std::size_t>(c - chunks_.begin()), static_cast<std::size_t>(i - c->begin())};
  }

  // upper_bound, walked forward from `hint` when the answer lies a few
  // entries past it in its chunk: probes that mostly ascend find their
  // place in a few steps. Any `hint` gives the same answer; one that no
  // longer names an entry at or below the probe is searched for instead.
  Pos upper_bound_from(Pos hint, const T& probe) const {
    if (hint.chunk < chunks_.size()) {
      const Chunk& chunk = chunks_[hint.chunk];
      std::size_t i = hint.index;
      if (i < chunk.size() && !less_(probe, chunk[i])) {
        const std::size_t stop = std::min(chunk.size(), i + kHintSteps);
        for (++i; i < stop; ++i)
          if (less_(probe, chunk[i])) return {hint.chunk, i};
        if (i == chunk.size() && hint.chunk + 1 == chunks_.size()) return end();
      }
    }
    return upper_bound(probe);
  }

  // Inserts after every entry equal to `value`.
  void insert(const T& value) { insert_at(upper_bound(value), value); }

  // Inserts `value` before `p`, which must keep the order; returns where
  // it now stands.
  Pos insert_at(Pos p, const T& value) {
    if (p == end()) {
      if (chunks_.empty()) chunks_.emplace_back().reserve(kFirstChunk);
      p = {chunks_.size() - 1, chunks_.back().size()};
    }
    Chunk& chunk = chunks_[p.chunk];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(p.index), value);
    if (chunk.size() > 2 * kChunk) {
      Chunk upper(chunk.begin() + static_cast<std::ptrdiff_t>(kChunk), chunk.end(), chunks_.get_allocator());
      chunk.resize(kChunk);
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(p.chunk + 1), std::move(upper));
      if (p.index >= kChunk) p = {p.chunk + 1, p.index - kChunk};
    }
    return p;
  }

  // Removes the entry at `p`; returns the position of the entry after it.
  Pos erase(Pos p) {
    Chunk& chunk = chunks_[p.chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(p.index));
    if (chunk.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(p.chunk));
      return {p.chunk, 0};
    }
    return p.index == chunk.size() ? Pos{p.chunk + 1, 0} : p;
  }

 private:
  static constexpr std::size_t kChunk = 128;
  static constexpr std::size_t kFirstChunk = 16;
  static constexpr std::size_t kHintSteps = 8;
  using Chunk = std::pmr::vector<T>;

  std::pmr::vector<Chunk> chunks_;
  [[no_unique_address]] Less less_;
};

}  // namespace pdf_kolim
