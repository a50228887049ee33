#pragma once
// Band lookups in logarithmic time with the answers of the plain list
// scans: the nearest band by the thousandths key (first on ties), the first
// row band whose range holds a position, and grouping positions into rows by
// the first row value within a tolerance. A page of 100,000 one-span lines
// has as many bands; scanning them all for every span would be quadratic.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <span>
#include <vector>

#include "structure/spatial_table_detector.h"

namespace pdf_kolim {

// The answer of `nearest_band(bands, p)` for any p. The key falls with the
// distance on both sides of p, so the bands sharing the least key lie next
// to each other in centre order; a range-minimum table then gives the first
// of them in list order.
class NearestBandIndex {
 public:
  explicit NearestBandIndex(std::span<const SpanBand> bands);
  std::size_t nearest(float position) const;
  // The same, with `split` the place among the centres of a position asked
  // before (SIZE_MAX: none): a position no less than that one is placed by
  // a few steps on from it rather than a search. `split` is set to this
  // position's place.
  std::size_t nearest(float position, std::size_t& split) const;

 private:
  std::size_t min_index(std::size_t first, std::size_t last) const;  // over [first, last)
  std::size_t split_of(float position, std::size_t hint) const;

  static constexpr std::size_t kScanLimit = 4;  // up to this many bands are scanned in list order

  std::vector<float> centres_;                    // non-NaN centres, ascending (all, in list order, when scanned)
  std::vector<std::vector<std::size_t>> sparse_;  // sparse_[k][i]: least list index over [i, i + 2^k)
  std::size_t first_nan_ = SIZE_MAX;              // a NaN centre keys 0 against every position
  std::size_t first_pos_inf_ = SIZE_MAX;
  std::size_t first_neg_inf_ = SIZE_MAX;
  std::size_t count_ = 0;
};

// The answers of an index for positions met lately, by their bits: the
// spans of one line share a centre and those of one column an edge, so a
// page asks the same position again and again.
class NearestBandMemo {
 public:
  explicit NearestBandMemo(const NearestBandIndex& index) : index_(index) {}
  std::size_t nearest(float position) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
    Entry& e = entries_[(bits ^ (bits >> 9) ^ (bits >> 18)) & (kEntries - 1)];
    if (!e.filled || e.bits != bits) e = Entry{bits, index_.nearest(position), true};
    return e.band;
  }

 private:
  struct Entry {
    std::uint32_t bits = 0;
    std::size_t band = 0;
    bool filled = false;
  };
  static constexpr std::size_t kEntries = 64;
  const NearestBandIndex& index_;
  std::array<Entry, kEntries> entries_{};
};

// The answers of an index for positions asked in ascending order (as a
// sorted list of edges gives them): each is placed among the centres on
// from the last, and a repeat takes the last answer.
class NearestBandSweep {
 public:
  explicit NearestBandSweep(const NearestBandIndex& index) : index_(index) {}
  std::size_t nearest(float position) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
    if (!asked_ || bits != last_bits_) {
      last_band_ = index_.nearest(position, split_);
      last_bits_ = bits;
      asked_ = true;
    }
    return last_band_;
  }

 private:
  const NearestBandIndex& index_;
  std::size_t split_ = SIZE_MAX;
  std::size_t last_band_ = 0;
  std::uint32_t last_bits_ = 0;
  bool asked_ = false;
};

// For each position, the index of the first band (list order) with
// min_centre <= position <= max_centre, or SIZE_MAX; bands may overlap.
// Answered offline: positions in ascending order against the bands opened
// so far, keyed by their upper ends.
std::vector<std::size_t> first_containing_bands(std::span<const float> positions, std::span<const SpanBand> bands);
// The same for positions indexed like the bands' members (position i is that
// of span i). Row bands clustered from these very spans have disjoint ranges
// each holding its members, so every position's band is the one listing it;
// when the bands show that shape the answer is read off the member lists,
// else it is worked out as above.
std::vector<std::size_t> first_containing_member_bands(std::span<const float> positions,
                                                       std::span<const SpanBand> bands);

// Rows of positions in list order: a position takes the first row (in
// creation order) whose fixed value lies closer than the tolerance, else
// starts a row at itself. Row values stay at least a tolerance apart, so
// only the neighbours of a position in value order can qualify.
class RowGrouper {
 public:
  explicit RowGrouper(float tolerance) : tolerance_(tolerance) {}
  // The spans of one line follow each other with one centre: the position
  // asked last is answered before the table of positions met lately.
  std::uint64_t row_of(float position) {
    if (last_.row != UINT64_MAX && last_.bits == std::bit_cast<std::uint32_t>(position)) return last_.row;
    return look_up(position);
  }
  std::size_t row_count() const { return rows_; }

 private:
  std::uint64_t look_up(float position);
  std::uint64_t find_or_add_row(float position);

  float tolerance_;
  std::size_t rows_ = 0;
  // Rows of finite positions met lately, by their bits: asked again (the
  // spans of one line), a position gets the same row, as rows only ever
  // join the end of the creation order and that row lies within the
  // tolerance.
  struct Seen {
    std::uint32_t bits = 0;
    std::uint64_t row = UINT64_MAX;
  };
  std::array<Seen, 64> seen_{};
  Seen last_;  // the entry of seen_ made or met last
  // Nodes come from growing blocks, not one heap allocation per row.
  std::pmr::monotonic_buffer_resource pool_;
  std::pmr::multimap<float, std::uint64_t> by_value_{&pool_};  // finite row values only: others never match
};

}  // namespace pdf_kolim
