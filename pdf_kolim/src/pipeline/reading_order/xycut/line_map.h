#pragma once
// A region's spans grouped into lines by the integer part of their bottom
// edge, which the prose stages and the single-block test read. One map is
// built per region and shared by the stages.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "pipeline/reading_order/xycut/page.h"
#include "platform/saturate.h"

namespace pdf_kolim::xycut {

// y to the nearest integer, halves away from zero, saturated; NaN gives 0.
// Inline: every span of a page asks, some more than once.
inline std::int32_t line_key(float y) { return platform::round_saturating_i32(y); }

// Least x and greatest right edge over the region, NaN ignored, and the
// width between them.
struct RegionExtent {
  float x_min = 0;
  float width = 0;
};
RegionExtent region_extent(const XYCutPage& page, std::span<const std::size_t> region);

// The widest positive gap next.x - (current.x + width) between neighbours
// of a line sorted by x (the first of equal gaps): its width, its
// midpoint, and the position of the span after it. No gap: width 0.
struct InLineGap {
  float width = 0;
  float midpoint = 0;
  std::size_t after = 0;
};
InLineGap largest_in_line_gap(const XYCutPage& page, std::span<const std::size_t> sorted_line);

// Lines in ascending key order; each line's spans in region order and
// sorted by x (NaN last, equal x in region order).
class LineMap {
 public:
  LineMap(const XYCutPage& page, std::span<const std::size_t> region);
  // The map of the whole page, its spans in page order.
  explicit LineMap(const XYCutPage& page);
  // Made by the constructor above: the region is the page in page order,
  // whose facts the page holds.
  bool of_page() const { return of_page_; }
  // The map of `part`, a subsequence of the region `parent` was built for
  // whose members are the spans i with side[i] == which: the parent's lines
  // filtered, with no sort. Only the lines by x are filtered: the lines in
  // region order, which few stages read, are laid out from `part` the
  // first time one is asked for, so `part` must outlive the map.
  // `extent`, when given, is the part's region extent.
  LineMap(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
          std::span<const std::uint8_t> side, std::uint8_t which, const RegionExtent* extent = nullptr);
  // The maps of both parts of a cut of that region, `first` the spans with
  // side[i] == 1 and `second` those with 2: one pass over the parent's
  // lines fills both, each span and its side read once.
  // `extents`, when given, are the parts' region extents.
  static std::pair<LineMap, LineMap> filtered_parts(const XYCutPage& page, std::span<const std::size_t> first,
                                                    std::span<const std::size_t> second, const LineMap& parent,
                                                    std::span<const std::uint8_t> side,
                                                    const std::pair<RegionExtent, RegionExtent>* extents = nullptr);
  // The same for a cut at `split`, `first` the spans whose x is below it
  // (NaN never is) and `second` the others, which needs no sides: x order
  // puts a line's first-part spans first, and a span's part is told by its
  // x against the split.
  static std::pair<LineMap, LineMap> filtered_at_x(const XYCutPage& page, std::span<const std::size_t> first,
                                                   std::span<const std::size_t> second, const LineMap& parent,
                                                   float split,
                                                   const std::pair<RegionExtent, RegionExtent>* extents = nullptr);
  // One of those maps: `which` 1 for the first part, 2 for the second.
  static LineMap filtered_at_x(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                               std::uint8_t which, float split, const RegionExtent* extent = nullptr);

  const RegionExtent& extent() const { return extent_; }
  // The places of lines copied by filters on the way that this map keeps
  // alive, the built map's store aside; never more than span_count().
  std::size_t copies_held() const { return copies_held_; }
  std::size_t size() const { return lines_; }
  // Spans over all lines.
  std::size_t span_count() const { return span_count_; }
  std::int32_t key(std::size_t line) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(keys_[line]));
  }
  // Line k's spans in region order. Where only their count or their set
  // matters, line_by_x serves as well and is always at hand.
  std::span<const std::size_t> line(std::size_t k) const {
    if (members_ == nullptr) lay_out_members();
    return {members_ + starts_[k], starts_[k + 1] - starts_[k]};
  }
  std::span<const std::size_t> line_by_x(std::size_t k) const { return {by_x_[k].data, by_x_[k].size}; }
  // The least x of line k, NaN ignored, +inf when it has none: a running
  // least from +inf over the line ends on its first span by x, as x order
  // puts NaN last and keeps equal x (-0 and +0 too) in region order.
  float least_x(const XYCutPage& page, std::size_t k) const {
    const float x = page.box(line_by_x(k).front()).x;
    return std::isnan(x) ? std::numeric_limits<float>::infinity() : x;
  }
  // Whether line k reaches at least `wide` right of `least`, its greatest
  // right edge (NaN ignored) less `least` not below it. The right edge of
  // its last span by x, at most its greatest, tells most lines at once; a
  // line it does not tell is measured.
  bool reaches(const XYCutPage& page, std::size_t k, float least, float wide) const {
    if (page.right(line_by_x(k).back()) - least >= wide) return true;
    return !(reach(page, k) - least < wide);
  }
  // Line k's greatest right edge, NaN ignored (-inf for none).
  float reach(const XYCutPage& page, std::size_t k) const {
    float greatest = -std::numeric_limits<float>::infinity();
    for (const std::size_t i : line_by_x(k)) greatest = greatest_of(greatest, page.right(i));
    return greatest;
  }
  // largest_in_line_gap of line k by x. The lines are measured in order,
  // a few past the one asked for: the stages read them in order, and one
  // that stops early leaves the rest unmeasured.
  const InLineGap& widest_gap(const XYCutPage& page, std::size_t k) const {
    if (k >= measured_) measure_gaps(page, k + 1);
    return gaps_[k];
  }
  // The same for the first `count` lines (all by default), in line order.
  std::span<const InLineGap> widest_gaps(const XYCutPage& page,
                                         std::size_t count = std::numeric_limits<std::size_t>::max()) const {
    count = std::min(count, lines_);
    if (gaps_ == nullptr || measured_ < count) measure_gaps(page, count);
    return {gaps_, count};
  }
  // Whether the gaps are measured and none of them is negative: then a
  // line whose widest gap is below a positive width has no gap as wide.
  // The lines left by a stage that began measuring are measured first.
  bool gaps_known_apart() const {
    if (gaps_ == nullptr) return false;
    if (measured_ < lines_) measure_gaps(*gaps_page_, lines_);
    return !gaps_overlap_;
  }
  // Whether line k is known, with no measure, to have no negative gap: it
  // is measured and no gap measured is, or the map was cut at an x from
  // one whose lines had none.
  bool gaps_apart_at(std::size_t k) const { return apart_ || (k < measured_ && !gaps_overlap_); }

 private:
  LineMap() = default;
  // Lays out the map of the region whose k-th span is span_at(k), whose
  // keys are `keys`, from `low` to `high`.
  template <typename SpanAt>
  void build(const XYCutPage& page, std::span<const std::uint32_t> keys, std::uint32_t low, std::uint32_t high,
             const RegionExtent& extent, SpanAt span_at);
  // A line's key as it is stored beside the indices.
  static std::size_t stored_key(std::int32_t key) { return static_cast<std::uint32_t>(key); }
  // Sized for `part` of the region `parent` was built for, its extent
  // taken (or the one given); with `copied`, room for the part's spans.
  void size_for_part(const XYCutPage& page, std::span<const std::size_t> part, const LineMap& parent,
                     const RegionExtent* extent, bool copied);
  // A line's spans by x, where they lie.
  struct LineSlice {
    const std::size_t* data;
    std::size_t size;
  };
  // A parent line's share in each part.
  struct Shares {
    LineSlice first;
    LineSlice second;
  };
  // Fills the sized maps `first` (with kFirst) and `second` (with kSecond)
  // line by line: share_of(parent line by x) gives each one's share, kept
  // as its next line when it holds a span.
  template <bool kFirst, bool kSecond, typename ShareOf>
  static void fill_parts(const LineMap& parent, LineMap* first, LineMap* second, ShareOf share_of);
  // Fills them with the parent's spans whose side is their `which`, read
  // from `side`: a line wholly of a map's side is taken where it lies in
  // the parent's list, as a band cut leaves most lines; the others' spans
  // are copied into the map's own list.
  template <bool kSecond>
  static void filter_by_side(const LineMap& parent, std::span<const std::uint8_t> side, LineMap* first,
                             std::uint8_t first_which, LineMap* second, std::uint8_t second_which);
  // The same for a cut at `split`, `first` the spans whose x is below it:
  // x order puts those first in every line, so each share is a stretch of
  // the line.
  template <bool kFirst, bool kSecond>
  static void filter_at_x(const XYCutPage& page, const LineMap& parent, float split, LineMap* first,
                          LineMap* second);
  // Measures the lines from the first unmeasured one to at least `to`.
  void measure_gaps(const XYCutPage& page, std::size_t to) const;
  // Every line measured, none of its gaps negative; nothing measured here.
  bool gaps_measured_apart() const { return gaps_ != nullptr && measured_ == lines_ && !gaps_overlap_; }
  // The lines in region order of a filtered map, from its part.
  void lay_out_members() const;

  RegionExtent extent_;
  // The members line by line (a built map's), the same sorted by x within
  // each line, the lines' starts and the lines' keys, in one list: a map
  // is built per region, and four lists cost four allocations. A map
  // filtered by sides holds its keys, and the spans of the lines split
  // between the parts until they are moved to a place of their own; one
  // cut at an x, its keys only.
  std::shared_ptr<std::size_t[]> store_;
  // What keeps the lists the lines by x lie in: the store for a built
  // map, else its parent's lists, whose lines a filtered map takes whole or
  // in stretches, uncopied, and with them the lines that filters on the
  // way copied, each filter's copies in a place of their own sized for
  // them. A map filtered from this one keeps the same.
  std::shared_ptr<const void> by_x_owner_;
  // The places of copied lines that keeps alive, a built map's store
  // aside: at most the map's own spans, so the maps alive at once, which
  // cover disjoint parts of the page, keep at most its spans' worth.
  std::size_t copies_held_ = 0;
  // Keeps the `copied` spans a filter by sides wrote at the start of the
  // store in a place of their own, with the parent's lists; or, where the
  // copies held would then pass the map's spans, copies all its lines.
  void keep_copies(std::size_t copied);
  // Copies all the lines by x into a place of their own, which is then
  // all the map keeps alive: a map of a small part of a long chain of
  // filters need not keep the chain's copies.
  void own_lines();
  // The lines by x, in the store after its lists.
  LineSlice* by_x_ = nullptr;
  // Allocates the store of `places` places and room after them for
  // `lines` lines by x.
  void allocate_store(std::size_t places, std::size_t lines);
  // The members line by line and their lines' starts: in the store, or
  // laid out apart from the part.
  mutable const std::size_t* members_ = nullptr;
  mutable const std::size_t* starts_ = nullptr;
  mutable std::unique_ptr<std::size_t[]> laid_out_;
  std::span<const std::size_t> part_;
  std::size_t span_count_ = 0;
  std::size_t lines_ = 0;
  // The keys in the store, pointed at directly.
  std::size_t* keys_ = nullptr;
  // The gaps, once measured, in places of their own that are written
  // whole: a list of InLineGap would be cleared first.
  mutable std::unique_ptr<std::size_t[]> gap_store_;
  mutable InLineGap* gaps_ = nullptr;
  // The lines measured, and the page they were measured on.
  mutable std::size_t measured_ = 0;
  mutable const XYCutPage* gaps_page_ = nullptr;
  mutable bool gaps_overlap_ = false;
  // Known before the gaps are measured to have no negative gap.
  bool apart_ = false;
  bool of_page_ = false;
};

}  // namespace pdf_kolim::xycut
