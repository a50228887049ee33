#include "pipeline/reading_order/xycut/headings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "platform/float_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim::xycut {

namespace {

// Emphasised text is larger than this many median body sizes (or bold).
constexpr float kHeadingScale = 1.15f;
// Members of one heading differ in size by at most this.
constexpr float kSizeTolerance = 0.5f;
// Spans this close in y are on the same line.
constexpr float kSameLine = 1.0f;
// A continuation line starts this close to the previous line's x.
constexpr float kIndentTolerance = 6.0f;
// ... and lies within this many line heights below it.
constexpr float kLineStep = 1.5f;

bool is_bold(const TextSpan& s) { return is_bold_weight(s.font_weight); }


bool mismatches(const TextSpan& s, const TextSpan& last) {
  return is_bold(s) != is_bold(last) || !(std::fabs(s.font_size - last.font_size) <= kSizeTolerance);
}

bool continues(const TextSpan& s, const TextSpan& last) {
  if (mismatches(s, last)) return false;
  if (std::fabs(s.bbox.y - last.bbox.y) <= kSameLine) return true;
  const float h = max_of(last.bbox.height, s.bbox.height);
  return last.bbox.x - kIndentTolerance <= s.bbox.x && s.bbox.x <= last.bbox.x + kIndentTolerance &&
         std::fabs(last.bbox.y - s.bbox.y) <= kLineStep * max_of(max_of(h, last.font_size), 1.0f);
}

// Kept only with two members or more on at least two rounded baselines.
bool finish_heading_group(std::span<const TextSpan> spans, HeadingGroup& group) {
  if (group.members.size() < 2) return false;
  const std::int32_t first = line_key(spans[group.members.front()].bbox.y);
  const bool two_lines = std::any_of(group.members.begin(), group.members.end(),
                                     [&](std::size_t i) { return line_key(spans[i].bbox.y) != first; });
  if (!two_lines) return false;
  float x0 = std::numeric_limits<float>::infinity();
  float y0 = x0;
  float x1 = -x0;
  float y1 = -x0;
  for (const std::size_t i : group.members) {
    const Rect& b = spans[i].bbox;
    x0 = least_of(x0, b.x);
    y0 = least_of(y0, b.y);
    x1 = greatest_of(x1, b.x + b.width);
    y1 = greatest_of(y1, b.y + b.height);
  }
  group.bbox = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

constexpr std::size_t kBlock = 8;

// How many spans from the first on share the font size (bit for bit) and
// the weight of `like`, a whole number of blocks of kBlock. The bits of
// each block are folded together with no test per span. Out of line: its
// callers' loops are laid out worse with it inlined.
[[gnu::noinline]] std::size_t run_like(std::span<const TextSpan> spans, const TextSpan& like) {
  std::size_t run = 0;
#if defined(__SSE2__)
  // The size and the weight lie in one 16-byte stretch of a span: one load
  // a span, its difference from `like`'s folded in, and the bytes of the
  // two fields picked out once a block.
  const auto* const base = reinterpret_cast<const unsigned char*>(&like);
  const std::ptrdiff_t size_at = reinterpret_cast<const unsigned char*>(&like.font_size) - base;
  const std::ptrdiff_t weight_at = reinterpret_cast<const unsigned char*>(&like.font_weight) - base;
  const std::ptrdiff_t weight_in = weight_at - size_at;
  if (weight_in >= 4 && weight_in + 2 <= 16 && size_at + 16 <= static_cast<std::ptrdiff_t>(sizeof(TextSpan))) {
    alignas(16) unsigned char field_bytes[16] = {0xFF, 0xFF, 0xFF, 0xFF};
    field_bytes[weight_in] = field_bytes[weight_in + 1] = 0xFF;
    const __m128i fields = _mm_load_si128(reinterpret_cast<const __m128i*>(field_bytes));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + size_at));
    const unsigned char* stretch = reinterpret_cast<const unsigned char*>(spans.data()) + size_at;
    while (run + kBlock <= spans.size()) {
      __m128i differ = _mm_setzero_si128();
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kBlock; ++k, stretch += sizeof(TextSpan))
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stretch)), first));
      const __m128i same = _mm_cmpeq_epi8(_mm_and_si128(differ, fields), _mm_setzero_si128());
      if (_mm_movemask_epi8(same) != 0xFFFF) break;
      run += kBlock;
    }
    return run;
  }
#endif
  const std::uint32_t size = std::bit_cast<std::uint32_t>(like.font_size);
  const auto weight = static_cast<std::uint16_t>(like.font_weight);
  while (run + kBlock <= spans.size()) {
    std::uint32_t differ = 0;
    for (const TextSpan& s : spans.subspan(run, kBlock))
      differ |= (std::bit_cast<std::uint32_t>(s.font_size) ^ size) | (static_cast<std::uint16_t>(s.font_weight) ^ weight);
    if (differ != 0) break;
    run += kBlock;
  }
  return run;
}

}  // namespace

std::vector<float> all_positive_font_sizes(std::span<const TextSpan> spans) {
  std::vector<float> sizes;
  sizes.reserve(spans.size());
  for (const TextSpan& s : spans)
    if (s.font_size > 0.0f) sizes.push_back(s.font_size);
  return sizes;
}

std::vector<HeadingGroup> find_heading_groups(std::span<const TextSpan> spans) {
  std::vector<HeadingGroup> closed;
  const std::size_t n = spans.size();
  if (n < 2) return closed;

  // The body sizes (of spans that are not bold, above 0) are only counted
  // here: most pages stop before their median is wanted. Their least and
  // greatest are each taken over the even and the odd spans apart, as each
  // running bound waits on the one before, and spans counted in a run like
  // `like` join the even bounds once: sizes above 0 (no NaN, no zero of
  // either sign) give the same bounds in any order.
  std::size_t sized = 0;
  std::size_t bold = 0;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float least_even = kInf, least_odd = kInf;
  float most_even = -kInf, most_odd = -kInf;
  // Most pages set long runs in one size and weight: blocks of spans like
  // a span that is not bold (the first one, mostly) are compared as bits
  // and counted at once; the others are taken one by one. A block that
  // breaks the run takes its first span that is not bold as the next one
  // to compare with.
  const TextSpan* like = is_bold(spans[0]) ? nullptr : &spans[0];
  std::size_t alike = 0;
  const auto take = [&](const TextSpan& s, float& least, float& most) {
    if (is_bold(s)) {
      ++bold;
    } else if (s.font_size > 0.0f) {
      ++sized;
      least = std::min(least, s.font_size);
      most = std::max(most, s.font_size);
    }
  };
  const auto count_alike = [&] {
    if (alike > 0 && like->font_size > 0.0f) {
      sized += alike;
      least_even = std::min(least_even, like->font_size);
      most_even = std::max(most_even, like->font_size);
    }
    alike = 0;
  };
  for (std::size_t i = 0; i < n;) {
    if (like != nullptr) {
      const std::size_t run = run_like(spans.subspan(i), *like);
      alike += run;
      i += run;
    }
    const std::size_t end = std::min(n, i + kBlock);
    if (end - i == kBlock) {
      count_alike();
      like = nullptr;
      for (std::size_t k = i; k < end && like == nullptr; ++k)
        if (!is_bold(spans[k])) like = &spans[k];
    }
    for (; i + 2 <= end; i += 2) {
      take(spans[i], least_even, most_even);
      take(spans[i + 1], least_odd, most_odd);
    }
    if (i < end) take(spans[i++], least_even, most_even);
  }
  count_alike();
  const float least_size = std::min(least_even, least_odd);
  const float most_size = std::max(most_even, most_odd);
  // No span that is not bold exceeds the threshold when none exceeds the
  // scaled least size (at most the scaled median), nor when none has a
  // positive size: then the bold spans alone are emphasised, and fewer
  // than two make no heading.
  const bool only_bold_emphasised = sized == 0 || most_size <= kHeadingScale * least_size;
  if (only_bold_emphasised && bold < 2) return closed;
  // The threshold is at least the scaled least size, so every emphasised
  // span is bold or above that: when those spans sit on one rounded
  // baseline (or are fewer than two), so do the emphasised ones, no group
  // can form, and the median need not be taken.
  {
    const float floor = kHeadingScale * least_size;
    bool seen = false;
    bool two_lines = false;
    std::int32_t first_key = 0;
    // The spans like any one span (in size and weight) are all emphasised
    // or none: blocks of spans like a plain one are passed over whole.
    const TextSpan* plain = like != nullptr && !(like->font_size > floor) ? like : nullptr;
    for (std::size_t i = 0; i < n && !two_lines;) {
      if (plain != nullptr) i += run_like(spans.subspan(i), *plain);
      for (const std::size_t end = std::min(n, i + kBlock); i < end; ++i) {
        const TextSpan& s = spans[i];
        if (!is_bold(s) && !(s.font_size > floor)) {
          if (plain == nullptr) plain = &s;
          continue;
        }
        const std::int32_t key = line_key(s.bbox.y);
        if (!seen) {
          seen = true;
          first_key = key;
        } else if (key != first_key) {
          two_lines = true;
          break;
        }
      }
    }
    if (!two_lines) return closed;
  }
  std::vector<float> sizes;
  if (sized == 0) {
    sizes = all_positive_font_sizes(spans);
  } else {
    sizes.reserve(sized);
    for (const TextSpan& s : spans)
      if (!is_bold(s) && s.font_size > 0.0f) sizes.push_back(s.font_size);
  }
  if (sizes.empty()) return closed;
  // The median alone is read: its place, without sorting the rest.
  const auto median = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
  std::nth_element(sizes.begin(), median, sizes.end());
  const float threshold = kHeadingScale * *median;
  const auto emphasised = [&](const TextSpan& s) { return is_bold(s) || s.font_size > threshold; };

  // Top to bottom (NaN first), then left to right (NaN last), ties in
  // input order: (packed key, index), unique per span. Only the emphasised
  // spans are sorted; a body span matters only as a break between the two
  // emphasised neighbours it falls between in that order.
  const auto sort_key = [&](std::size_t i) {
    const std::uint64_t down = ~platform::f32_nan_greatest_rank(spans[i].bbox.y) & 0xFFFF'FFFFu;
    return std::pair<std::uint64_t, std::size_t>(down << 32 | platform::f32_nan_greatest_rank(spans[i].bbox.x), i);
  };
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
  std::vector<std::size_t> body;
  body.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (emphasised(spans[i])) {
      keyed.push_back(sort_key(i));
    } else {
      body.push_back(i);
    }
  }
  // A heading has two members or more on two rounded baselines at least:
  // most pages have none to sort for, and the rest often one line only.
  if (keyed.size() < 2) return closed;
  const std::int32_t first_line = line_key(spans[keyed.front().second].bbox.y);
  if (std::all_of(keyed.begin() + 1, keyed.end(),
                  [&](const auto& k) { return line_key(spans[k.second].bbox.y) == first_line; }))
    return closed;
  std::sort(keyed.begin(), keyed.end());
  // break_before[k]: some body span lies between entries k-1 and k.
  std::vector<bool> break_before(keyed.size(), false);
  for (const std::size_t i : body) {
    const auto key = sort_key(i);
    if (!(keyed.front() < key && key < keyed.back())) continue;
    const auto at = std::lower_bound(keyed.begin(), keyed.end(), key);
    break_before[static_cast<std::size_t>(at - keyed.begin())] = true;
  }

  HeadingGroup current;
  const auto close = [&] {
    if (!current.members.empty() && finish_heading_group(spans, current)) closed.push_back(std::move(current));
    current = HeadingGroup{};
  };
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    const std::size_t i = keyed[k].second;
    if (break_before[k]) close();  // body text ends a heading
    if (!current.members.empty() && !continues(spans[i], spans[current.members.back()])) close();
    current.members.push_back(i);
  }
  close();
  return closed;
}

TextSpan merged_heading(std::span<const TextSpan> spans, const HeadingGroup& group) {
  const std::size_t first = *std::min_element(group.members.begin(), group.members.end());
  TextSpan merged = spans[first].clone();
  merged.bbox = group.bbox;
  merged.text.clear();
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    if (k > 0) merged.text += ' ';
    merged.text += spans[group.members[k]].text;
  }
  return merged;
}

}  // namespace pdf_kolim::xycut
