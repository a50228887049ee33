#include "layout/column_content.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/positive_median.h"
#include "layout/sorting/major_runs_sort.h"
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
#if defined(__SSE2__)
  // Sixteen bytes at a time while they are all ASCII: a byte's white-space
  // mark is all ones, so subtracting the marks counts them, lane by lane
  // (at most 255 rounds before the lanes are summed).
  if (size >= 16) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i below_tab = _mm_set1_epi8(0x08);
    const __m128i past_cr = _mm_set1_epi8(0x0E);
    __m128i white = _mm_setzero_si128();
    std::size_t rounds = 0;
    const auto sum_lanes = [&] {
      const __m128i sums = _mm_sad_epu8(white, _mm_setzero_si128());
      n -= static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
      white = _mm_setzero_si128();
    };
    while (size - pos >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      if (_mm_movemask_epi8(v) != 0) break;
      // ASCII bytes compare alike signed: 9 to 13, or a space.
      const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, below_tab), _mm_cmplt_epi8(v, past_cr));
      white = _mm_sub_epi8(white, _mm_or_si128(control, _mm_cmpeq_epi8(v, space)));
      n += 16;
      pos += 16;
      if (++rounds == 255) {
        sum_lanes();
        rounds = 0;
      }
    }
    // A shorter ASCII rest is the end of the text's last sixteen bytes,
    // the lanes already counted left out.
    const std::size_t rest = size - pos;
    bool done = rest == 0;
    if (rest > 0 && rest < 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
      const int fresh = 0xFFFF & (0xFFFF << (16 - rest));
      if ((_mm_movemask_epi8(v) & fresh) == 0) {
        const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i kept = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(15 - rest)));
        const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, below_tab), _mm_cmplt_epi8(v, past_cr));
        white = _mm_sub_epi8(white, _mm_and_si128(kept, _mm_or_si128(control, _mm_cmpeq_epi8(v, space))));
        n += rest;
        done = true;
      }
    }
    sum_lanes();
    if (done) return n;
  }
#endif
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
  RegionLines lines(region.size());
  RegionLines::Writer writer = lines.writer();
  for (const std::size_t i : region) writer.add(region_item(spans[i]));
  lines.take(writer);
  return lines.classify();
}

void RegionLines::take(const Writer& written) {
  members_.resize(static_cast<std::size_t>(written.member_ - members_.data()));
  heights_.resize(static_cast<std::size_t>(written.height_ - heights_.data()));
  min_x_ = written.min_x_;
  max_right_ = written.max_right_;
  sorted_ = written.sorted_;
  falling_ = written.falling_ && !written.sorted_;
}

RegionLines::YRange RegionLines::y_range() const {
  YRange r{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  if (members_.empty()) return r;
  // A listing in order of two or more has no NaN y: every comparison with
  // one fails. A lone member's is walked, so that a NaN is ignored.
  if (members_.size() > 1) {
    if (sorted_) return {members_.front().y, members_.back().y};
    if (falling_) return {members_.back().y, members_.front().y};
  }
  for (const Member& m : members_) {
    r.low = std::min(r.low, m.y);
    r.high = std::max(r.high, m.y);
  }
  return r;
}

RegionClass RegionLines::classify() {
  if (members_.size() < 6) return RegionClass::Undetermined;
  const float w = max_right_ - min_x_;
  if (!(w > 10)) return RegionClass::Undetermined;
  float k = 1;
  if (!heights_.empty()) {
    // Only the middle value is read, of heights that are neither 0 nor NaN.
    k = std::max(upper_median_of_positive(heights_), 1.0f);
  }
  // Top-then-left order, ties in region order. Members already in order,
  // or lines listed top first with a falling y, need no sort: the latter
  // are read a top at a time from the last.
  const auto major = [](const Member& m) -> std::uint64_t { return platform::f32_nan_greatest_rank(m.y); };
  const auto minor = [](const Member& m) { return platform::f32_nan_greatest_rank(m.x); };
  const bool falling = falling_;
  if (!sorted_ && !falling) {
    if (members_.size() >= kRadixSortFrom) {
      // Listed in region order, and the items of one top mostly come left to right.
      sort_by_major_then_minor_runs(members_, 32, major, minor);
    } else {
      std::stable_sort(members_.begin(), members_.end(), [&](const Member& a, const Member& b) {
        const std::uint64_t ta = major(a), tb = major(b);
        return ta != tb ? ta < tb : minor(a) < minor(b);
      });
    }
  }
  const std::span<const Member> order = members_;
  // Equal ranks, told without making them: equal values, a zero of either
  // sign, or NaN with NaN.
  const auto same_top = [](float a, float b) { return a == b || (a != a && b != b); };
  // At most a line a member: sized once and written through, so that no
  // call in the walk takes the open line's address and keeps it in memory.
  const std::size_t count = order.size();
  platform::UnsetVector<Line> lines(count);
  std::size_t line_count = 0;
  // Members of a line are consecutive in the order, so their extents are
  // too: the j-th in the order writes extents[j].
  platform::UnsetVector<Extent> extents(count);
  // The open line is kept apart from the lists: written through them, each
  // extent's store made every field of the line be read again.
  Line open{};
  // One walk takes the members in sorted order, the j-th at i: as listed,
  // or for a falling listing the runs of one top from the last to the
  // first. One walk, so that its body is not made a call, which would keep
  // the open line in memory.
  std::size_t i = 0, run_end = 0, next_run_end = count;
  for (std::size_t j = 0; j < count; ++j) {
    if (falling && i == run_end) {
      run_end = next_run_end;
      const float top = order[run_end - 1].y;
      i = run_end - 1;
      while (i > 0 && same_top(order[i - 1].y, top)) --i;
      next_run_end = i;
    }
    const Member& s = order[i++];
    const float right = s.x + s.width;
    extents[j] = {s.x, right};
    if (j > 0 && std::fabs(s.y - open.y) <= 0.6f * k) {
      open.left = std::min(open.left, s.x);
      open.right = std::max(open.right, right);
      open.chars += s.chars;
      if (s.x < open.opener_x) open.marker = s.marker;
      continue;
    }
    if (j > 0) {
      open.extents_end = j;
      lines[line_count++] = open;
    }
    open = {s.y, s.x, right, s.x, s.chars, s.marker, j, j + 1};
  }
  if (count > 0) {
    open.extents_end = count;
    lines[line_count++] = open;
  }
  lines.resize(line_count);
  if (lines.size() <= 5) return RegionClass::Undetermined;
  const auto by_extent = [](const Extent& a, const Extent& b) {
    const auto by_left = platform::compare_f32_nan_greatest(a.first, b.first);
    if (by_left != 0) return by_left < 0;
    return platform::compare_f32_nan_greatest(a.second, b.second) < 0;
  };
  const float quarter = 0.25f * w;
  // Whether two neighbours of the extents sorted lie a quarter of the
  // width apart.
  const auto has_gap = [&](auto first, auto last) {
    bool gap = false;
    for (auto e = first + (first != last); e < last; ++e) gap |= e->first - (e - 1)->second >= quarter;
    return gap;
  };
  std::size_t d = 0, c = 0, m = 0, total = 0;
  for (const Line& l : lines) {
    const auto first = extents.begin() + static_cast<std::ptrdiff_t>(l.extents_begin);
    const auto last = extents.begin() + static_cast<std::ptrdiff_t>(l.extents_end);
    // A line's extents mostly come sorted: one walk tells that and the gap
    // test together (a plain comparison of the lefts that holds is the
    // NaN-aware order's). Equivalent extents differ at most in a zero's
    // sign or a NaN, which the gap test reads alike, so any sorted order
    // answers the same.
    bool sorted = true, gap = false;
    for (auto e = first + (first != last); e < last; ++e) {
      sorted &= (e - 1)->first < e->first || !by_extent(*e, *(e - 1));
      gap |= e->first - (e - 1)->second >= quarter;
    }
    if (!sorted) {
      std::sort(first, last, by_extent);
      gap = has_gap(first, last);
    }
    d += std::max(l.right - l.left, 0.0f) >= 0.6f * w;
    c += gap;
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

RegionClass classify_region_items(std::span<const RegionItem> region) {
  if (region.size() < 6) return RegionClass::Undetermined;
  RegionLines lines(region.size());
  RegionLines::Writer writer = lines.writer();
  for (const RegionItem& item : region) writer.add(item);
  lines.take(writer);
  return lines.classify();
}

RegionClass classify_region_members(std::span<const RegionItem> items, std::span<const std::uint32_t> positions) {
  if (positions.size() < 6) return RegionClass::Undetermined;
  RegionLines lines(positions.size());
  RegionLines::Writer writer = lines.writer();
  for (const std::uint32_t p : positions) writer.add(items[p]);
  lines.take(writer);
  return lines.classify();
}

}  // namespace pdf_kolim
