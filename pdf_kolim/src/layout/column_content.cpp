#include "layout/column_content.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "layout/major_runs_sort.h"
#include "layout/positive_median.h"
#include "platform/byte_lanes.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// Plain fields, so that a list of lines sized for every item is left unset
// until written.
struct Line {
  float y;
  float left;
  float right;
  float opener_x;
  std::size_t chars;
  bool marker;  // of the line's opening text
  // This line's run of the one extents list.
  std::size_t extents_begin;
  std::size_t extents_end;
};

// A member's left and right edge.
struct Extent {
  float first;
  float second;
};

}  // namespace

std::size_t non_space_chars_of_longer(std::string_view text) {
  namespace lanes = platform::lanes;
  const char* p = text.data();
  const std::size_t size = text.size();
  std::size_t n = 0, pos = 0;
  // Eight bytes at a time while they are all ASCII.
  while (size - pos >= 8) {
    const std::uint64_t w = lanes::load8(p + pos);
    if ((w & lanes::kHigh) != 0) break;
    n += 8 - static_cast<std::size_t>(lanes::count_marked(lanes::bytes_ascii_white_space(w)));
    pos += 8;
  }
  // A shorter ASCII rest is the end of the text's last eight bytes, the
  // bytes already counted shifted out (the zero bytes shifted in are not
  // white space). The shift drops the first bytes only where they load
  // into the low end; elsewhere the walk below counts the rest.
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t rest = size - pos;
    if (size >= 8 && rest > 0 && rest < 8) {
      const std::uint64_t w = lanes::load8(p + size - 8) >> (8 * (8 - rest));
      if ((w & lanes::kHigh) == 0) {
        return n + rest - static_cast<std::size_t>(lanes::count_marked(lanes::bytes_ascii_white_space(w)));
      }
    }
  }
  while (pos < size) {
    // ASCII decides without decoding: its white space is 0x09-0x0D and 0x20.
    const auto b = static_cast<unsigned char>(p[pos]);
    if (b < 0x80) {
      n += !platform::unicode::is_ascii_white_space(b);
      ++pos;
      continue;
    }
    n += !platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
  }
  return n;
}

namespace {

bool hanging_indents(std::span<const Line> lines, float k) {
  if (lines.size() < 6) return false;
  float m = std::numeric_limits<float>::infinity();
  for (const Line& l : lines) m = std::min(m, l.left);
  std::size_t flush = 0, indented = 0;
  for (const Line& l : lines) {
    flush += l.left - m <= 0.5f * k;
    indented += l.left >= m + 0.8f * k && l.left <= m + 5 * k;
  }
  const float quarter = static_cast<float>(lines.size()) / 4;
  return static_cast<float>(flush) >= quarter && static_cast<float>(indented) >= quarter;
}

}  // namespace

RegionClass classify_page_regions(std::span<const TextSpan> spans, std::span<const std::size_t> region) {
  if (region.size() < 6) return RegionClass::Undetermined;
  std::vector<RegionItem> items;
  items.reserve(region.size());
  for (const std::size_t i : region) items.push_back(region_item(spans[i]));
  return classify_region_items(items);
}

namespace {

// The classes of `count` members of `items`, the k-th at position
// `position_at(k)`, positions rising; the positions stand for them. A side
// of a split is classified in place, without a list of its own.
template <typename PositionAt>
RegionClass classify_members(std::span<const RegionItem> items, std::size_t count, PositionAt position_at) {
  if (count < 6) return RegionClass::Undetermined;
  // Top-then-left order as integer keys, ties in region order: the position
  // breaks them, so a plain sort gives the stable order. The keys are taken
  // in the same walk as the extent and heights, so each box is read once
  // before the lines are built.
  struct Keyed {
    std::uint64_t key;
    std::size_t pos;
  };
  // Written whole before they are read.
  platform::UnsetVector<Keyed> order(count);
  float min_x = std::numeric_limits<float>::infinity(), max_right = -std::numeric_limits<float>::infinity();
  // Every height is written and only those neither 0 nor NaN are counted:
  // no branch and no growth check a box.
  platform::UnsetVector<float> heights(count);
  std::size_t kept_heights = 0;
  // Whether the keys come sorted, or as runs of one top with the tops
  // falling, is told against the key before in the same walk.
  bool sorted = true, falling = true;
  std::uint64_t before = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t p = position_at(k);
    const Rect& b = items[p].box;
    min_x = std::min(min_x, b.x);
    max_right = std::max(max_right, b.x + b.width);
    // Above zero is neither 0 nor NaN.
    const float height = std::fabs(b.height);
    heights[kept_heights] = height;
    kept_heights += height > 0;
    const std::uint64_t key =
        (std::uint64_t{platform::f32_nan_greatest_rank(b.y)} << 32) | platform::f32_nan_greatest_rank(b.x);
    if (k > 0) {
      sorted &= key >= before;
      falling &= (key >> 32) == (before >> 32) ? key >= before : (key >> 32) < (before >> 32);
    }
    before = key;
    order[k] = {key, p};
  }
  falling &= !sorted;
  heights.resize(kept_heights);
  const float w = max_right - min_x;
  if (!(w > 10)) return RegionClass::Undetermined;
  float k = 1;
  if (!heights.empty()) {
    // Only the middle value is read, of heights that are neither 0 nor NaN.
    k = std::max(upper_median_of_positive(heights), 1.0f);
  }
  // Keys already in order (the positions rise, so that is the one sorted
  // order), or lines listed top first with a falling y, need no sort: the
  // latter are read a top at a time from the last.
  const auto major = [](const Keyed& o) { return o.key >> 32; };
  const auto minor = [](const Keyed& o) { return o.key; };
  if (!sorted && !falling) {
    if (order.size() >= kRadixSortFrom) {
      // Listed by position, and the spans of one top mostly come left to right.
      sort_by_major_then_minor_runs(order, 32, major, minor);
    } else {
      std::sort(order.begin(), order.end(),
                [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.pos < b.pos; });
    }
  }
  // At most a line a span: sized once and written through, so that no
  // call in the walk takes the open line's address and keeps it in memory.
  platform::UnsetVector<Line> lines(count);
  std::size_t line_count = 0;
  // Members of a line are consecutive in the order, so their extents are
  // too: the j-th in the order writes extents[j].
  platform::UnsetVector<Extent> extents(count);
  // The open line is kept apart from the lists: written through them, each
  // extent's store made every field of the line be read again.
  Line open{};
  // One walk takes the records in sorted order, the j-th at i: as listed,
  // or for a falling listing the runs of one top from the last to the
  // first. One walk, so that its body is not made a call, which would keep
  // the open line in memory.
  std::size_t i = 0, run_end = 0, next_run_end = order.size();
  for (std::size_t j = 0; j < order.size(); ++j) {
    if (falling && i == run_end) {
      run_end = next_run_end;
      const std::uint64_t top = major(order[run_end - 1]);
      i = run_end - 1;
      while (i > 0 && major(order[i - 1]) == top) --i;
      next_run_end = i;
    }
    const RegionItem& s = items[order[i++].pos];
    const Rect& b = s.box;
    const float right = b.x + b.width;
    extents[j] = {b.x, right};
    if (j > 0 && std::fabs(b.y - open.y) <= 0.6f * k) {
      open.left = std::min(open.left, b.x);
      open.right = std::max(open.right, right);
      open.chars += s.chars;
      if (b.x < open.opener_x) open.marker = s.marker;
      continue;
    }
    if (j > 0) {
      open.extents_end = j;
      lines[line_count++] = open;
    }
    open = {b.y, b.x, right, b.x, s.chars, s.marker, j, j + 1};
  }
  if (!order.empty()) {
    open.extents_end = order.size();
    lines[line_count++] = open;
  }
  lines.resize(line_count);
  if (lines.size() <= 5) return RegionClass::Undetermined;
  const auto by_extent = [](const Extent& a, const Extent& b) {
    const auto by_left = platform::compare_f32_nan_greatest(a.first, b.first);
    if (by_left != 0) return by_left < 0;
    return platform::compare_f32_nan_greatest(a.second, b.second) < 0;
  };
  std::size_t d = 0, c = 0, m = 0, total = 0;
  for (const Line& l : lines) {
    const auto first = extents.begin() + static_cast<std::ptrdiff_t>(l.extents_begin);
    const auto last = extents.begin() + static_cast<std::ptrdiff_t>(l.extents_end);
    // Equivalent extents differ at most in a zero's sign or a NaN, which
    // the gap test below reads alike, so any sorted order answers the same.
    if (!std::is_sorted(first, last, by_extent)) std::sort(first, last, by_extent);
    d += std::max(l.right - l.left, 0.0f) >= 0.6f * w;
    for (auto e = first + (first != last); e < last; ++e) {
      if (e->first - (e - 1)->second >= 0.25f * w) {
        ++c;
        break;
      }
    }
    m += l.marker;
    total += l.chars;
  }
  const float n = static_cast<float>(lines.size());
  const float a = static_cast<float>(total) / n;
  if (a < 10) return RegionClass::Sparse;
  if (static_cast<float>(c) / n >= 0.4f) return RegionClass::Tabular;
  if (a > 12 && (static_cast<float>(m) / n >= 0.3f || hanging_indents(lines, k))) return RegionClass::List;
  if (static_cast<float>(d) > n / 2 && a > 20) return RegionClass::Prose;
  return RegionClass::Undetermined;
}

}  // namespace

RegionClass classify_region_items(std::span<const RegionItem> region) {
  return classify_members(region, region.size(), [](std::size_t k) { return k; });
}

RegionClass classify_region_members(std::span<const RegionItem> items, std::span<const std::uint32_t> positions) {
  return classify_members(items, positions.size(), [&](std::size_t k) { return positions[k]; });
}

}  // namespace pdf_kolim
