#include "layout/split_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/short_copy.h"
#include "platform/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

namespace {

bool offsets_usable(const TextSpan& span, std::size_t count) {
  if (span.char_x_offsets.size() != count) return false;
  const float a = span.bbox.x;
  const float b = span.bbox.x + span.bbox.width;
  const float lo = std::min(a, b) - 0.5f;
  const float hi = std::max(a, b) + 0.5f;
  const float* const offsets = span.char_x_offsets.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four a step: finite is a magnitude no greater than the largest finite
  // one, and NaN fails every comparison.
  const __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(offsets + i);
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, lo4), _mm_cmple_ps(x, hi4));
    ok = _mm_and_ps(ok, _mm_and_ps(inside, _mm_cmple_ps(_mm_and_ps(x, magnitude), largest)));
  }
  if (_mm_movemask_ps(ok) != 0xF) return false;
#endif
  for (; i < count; ++i) {
    const float x = offsets[i];
    if (!(std::isfinite(x) && x >= lo && x <= hi)) return false;
  }
  return true;
}

// Complete advance widths taken into the least box width (a zero's sign
// may be either) and the sum that is NaN exactly when one is NaN, apart
// from the positions, whose running sum is serial: with SSE2 four a step.
// Returns whether every width has its sign bit clear and is finite.
bool measure_widths(const float* widths, std::size_t n, float& least, float& sum, PageGlyphCut::Measures& measures) {
  std::uint32_t bad = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i largest_finite = _mm_set1_epi32(0x7F7FFFFF);
    __m128 least4 = measures.least4, sum4 = measures.sum4;
    __m128i bad4 = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      const __m128 v = _mm_loadu_ps(widths + i);
      const __m128 a = _mm_and_ps(v, magnitude);
      // minps keeps its second operand on NaN, as std::min does.
      least4 = _mm_min_ps(a, least4);
      sum4 = _mm_add_ps(sum4, a);
      // A set sign bit, or a magnitude past the largest finite one.
      const __m128i bits = _mm_castps_si128(v);
      bad4 = _mm_or_si128(bad4, _mm_or_si128(_mm_srai_epi32(bits, 31), _mm_cmpgt_epi32(bits, largest_finite)));
    }
    measures.least4 = least4, measures.sum4 = sum4;
    bad = static_cast<std::uint32_t>(_mm_movemask_epi8(bad4));
  }
#else
  static_cast<void>(measures);
#endif
  for (; i < n; ++i) {
    const float w = std::fabs(widths[i]);
    least = std::min(least, w);
    sum += w;
    bad |= std::bit_cast<std::uint32_t>(widths[i]) >= 0x7F800000u;
  }
  return bad == 0;
}

}  // namespace

std::size_t write_split_glyphs(const TextSpan& span, SplitGlyph* const glyphs, PageGlyphCut::Measures& measures) {
  // The code points first; their count decides which positions to trust.
  // Most text is ASCII: its leading run is one glyph a byte.
  const auto* bytes = reinterpret_cast<const unsigned char*>(span.text.data());
  const std::size_t size = span.text.size();
  // Only the code points: every glyph's position is placed below. The
  // lead is measured a block of bytes at a time, so that its copy tests
  // no byte and takes four a step.
  std::size_t lead = size;
  if (size >= 4 && size <= 8) {
    // Most texts are a short word: two overlapping loads cover its bytes,
    // and only one with a byte past 0x7F is looked at again.
    std::uint32_t a, b;
    std::memcpy(&a, bytes, 4);
    std::memcpy(&b, bytes + size - 4, 4);
    if (((a | b) & 0x80808080u) != 0) lead = platform::utf8::first_non_ascii(span.text);
  } else {
    lead = platform::utf8::first_non_ascii(span.text);
  }
  std::size_t n = 0;
  for (; n + 4 <= lead; n += 4) {
    glyphs[n].ch = bytes[n];
    glyphs[n + 1].ch = bytes[n + 1];
    glyphs[n + 2].ch = bytes[n + 2];
    glyphs[n + 3].ch = bytes[n + 3];
  }
  for (; n < lead; ++n) glyphs[n].ch = bytes[n];
  measures.lead = n;
  if (n < size) measures.ascii = false;
  for (std::size_t pos = n; pos < size;) glyphs[n++].ch = platform::utf8::next_code_point(span.text, pos);
  measures.abutting = false;
  if (n == 0) return 0;
  const bool widths_complete = span.char_widths.size() == n;
  const float right = span.bbox.x + span.bbox.width;
  float least = measures.least_width, sum = measures.width_sum;
  auto place = [&](std::size_t i, float x, float width) {
    glyphs[i].x = x;
    glyphs[i].width = width;
    // The box width, as split_glyph_box turns it.
    const float w = width < 0 ? -width : width;
    least = std::min(least, w);
    sum += w;
  };
  // Taken once: the lists keep short ones inline, so each index tests where.
  const float* const widths = span.char_widths.data();
  if (offsets_usable(span, n)) {
    const float* const offsets = span.char_x_offsets.data();
    const float limit = 1.5f * span.font_size;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four a step while each glyph has a next offset; the widths go into
    // the page's lanes as in measure_widths.
    {
      const __m128 zero = _mm_setzero_ps(), limit4 = _mm_set1_ps(limit), right4 = _mm_set1_ps(right);
      const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
      __m128 least4 = measures.least4, sum4 = measures.sum4;
      for (; i + 4 < n; i += 4) {
        const __m128 x = _mm_loadu_ps(offsets + i);
        const __m128 step = _mm_sub_ps(_mm_loadu_ps(offsets + i + 1), x);
        const __m128 by_step = _mm_and_ps(_mm_cmpgt_ps(step, zero), _mm_cmple_ps(step, limit4));
        // maxps keeps its second operand unless the first is greater, as
        // std::max(d, 0) keeps d.
        const __m128 other = widths_complete ? _mm_loadu_ps(widths + i) : _mm_max_ps(zero, _mm_sub_ps(right4, x));
        const __m128 width = _mm_or_ps(_mm_and_ps(by_step, step), _mm_andnot_ps(by_step, other));
        // Each glyph's x and width sit side by side: one pair a store.
        static_assert(offsetof(SplitGlyph, width) == offsetof(SplitGlyph, x) + sizeof(float));
        const __m128 pairs01 = _mm_unpacklo_ps(x, width), pairs23 = _mm_unpackhi_ps(x, width);
        _mm_storel_pi(reinterpret_cast<__m64*>(&glyphs[i].x), pairs01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&glyphs[i + 1].x), pairs01);
        _mm_storel_pi(reinterpret_cast<__m64*>(&glyphs[i + 2].x), pairs23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&glyphs[i + 3].x), pairs23);
        const __m128 a = _mm_and_ps(width, magnitude);
        least4 = _mm_min_ps(a, least4);
        sum4 = _mm_add_ps(sum4, a);
      }
      measures.least4 = least4, measures.sum4 = sum4;
    }
#endif
    for (; i < n; ++i) {
      const float x = offsets[i];
      float width = 0.0f;
      const float step = i + 1 < n ? offsets[i + 1] - x : 0.0f;
      if (i + 1 < n && step > 0.0f && step <= limit) {
        width = step;
      } else if (widths_complete) {
        width = widths[i];
      } else {
        width = std::max(right - x, 0.0f);
      }
      place(i, x, width);
    }
  } else if (widths_complete) {
    float x = span.bbox.x;
    for (std::size_t i = 0; i < n; ++i) {
      glyphs[i].x = x;
      glyphs[i].width = widths[i];
      x += widths[i];
    }
    const bool unsigned_finite = measure_widths(widths, n, least, sum, measures);
    // Positions only grow, so a finite last one bounds them all.
    measures.abutting = unsigned_finite && std::isfinite(x);
  } else {
    const float width = span.bbox.width / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) place(i, span.bbox.x + width * static_cast<float>(i), width);
  }
  measures.least_width = least;
  measures.width_sum = sum;
  return n;
}

bool PageGlyphCut::place_unwritten(float left, const float* widths, std::size_t n) {
  // Below 2^100 with the sign bit clear: read as signed, such a width's
  // bits are below kLimit's.
  constexpr std::uint32_t kLimit = 0x71800000u;
  float* const x = positions_.data();
  float sum = left;
  std::uint32_t bad = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i largest = _mm_set1_epi32(static_cast<int>(kLimit - 1));
    __m128 least4 = measures_.least4;
    __m128i bad4 = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      const __m128 v = _mm_loadu_ps(widths + i);
      // minps keeps its second operand on NaN, as std::min does.
      least4 = _mm_min_ps(_mm_and_ps(v, magnitude), least4);
      const __m128i bits = _mm_castps_si128(v);
      bad4 = _mm_or_si128(bad4, _mm_or_si128(_mm_srai_epi32(bits, 31), _mm_cmpgt_epi32(bits, largest)));
      x[i] = sum;
      x[i + 1] = sum = sum + widths[i];
      x[i + 2] = sum = sum + widths[i + 1];
      x[i + 3] = sum = sum + widths[i + 2];
      sum = sum + widths[i + 3];
    }
    measures_.least4 = least4;
    bad = static_cast<std::uint32_t>(_mm_movemask_epi8(bad4));
  }
#endif
  float least = measures_.least_width;
  for (; i < n; ++i) {
    bad |= std::bit_cast<std::uint32_t>(widths[i]) >= kLimit;
    least = std::min(least, std::fabs(widths[i]));
    x[i] = sum, sum += widths[i];
  }
  x[n] = sum;
  measures_.least_width = least;
  return bad == 0;
}

void append_split_glyphs(const TextSpan& span, std::vector<SplitGlyph>& out) {
  const std::size_t first = out.size();
  out.resize(first + span.text.size());
  PageGlyphCut::Measures measures;
  out.resize(first + write_split_glyphs(span, out.data() + first, measures));
}

std::vector<SplitGlyph> split_glyphs(const TextSpan& span) {
  std::vector<SplitGlyph> out;
  out.reserve(span.text.size());  // bytes bound the code points
  append_split_glyphs(span, out);
  return out;
}

TextChar split_span_char(const TextSpan& span) {
  TextChar c;
  c.matrix = std::array<float, 6>{1, 0, 0, 1, 0, 0};
  c.ascent = 0.95f * span.font_size;
  c.descent = -0.35f * span.font_size;
  c.font_name = span.font_name;
  c.font_size = span.font_size;
  c.color = span.color;
  c.mcid = span.mcid;
  c.rotation_degrees = span.rotation_degrees;
  c.font_weight = span.font_weight;
  c.is_italic = span.is_italic;
  return c;
}

PageGlyphCut::PageGlyphCut(std::span<const TextSpan> spans, bool keep_lead_bytes) : spans_(spans) {
  std::size_t bytes = 0;
  if (spans.size() <= kSampledSpans) {
    for (const TextSpan& span : spans) bytes += span.text.size();
  } else {
    for (std::size_t k = 0; k < kSampledSpans; ++k) bytes += spans[k * spans.size() / kSampledSpans].text.size();
    bytes = (bytes + kSampledSpans - 1) / kSampledSpans * spans.size();
    bytes += bytes / 8;
  }
  bytes_ = bytes;
  // Left unwritten until each span writes its glyphs in place.
  room_ = bytes + kSolidGlyphs * spans.size();
  page_.storage = std::make_unique_for_overwrite<SplitGlyph[]>(room_);
  if (keep_lead_bytes) page_.lead_bytes = std::make_unique_for_overwrite<char[]>(room_ + 8);
  page_.starts.resize(spans.size() + 1);
  // Written by index as each span is cut.
  page_.ascii_leads.resize(spans.size());
  page_.abutting.resize(spans.size());
  page_.rows.resize(spans.size());
}

void PageGlyphCut::grow(std::size_t glyphs) {
  // Sized for the rest of the page at the glyphs a span met so far, with
  // an eighth to spare, so that a page mostly grows once; at least twice
  // the room, so that a page that keeps outrunning the guess copies each
  // glyph a bounded number of times.
  const std::size_t met = count_ + glyphs;
  const std::size_t rest = spans_.size() - span_;
  const std::size_t need = met + kSolidGlyphs * rest;
  const std::size_t guess = met + met / 8 + rest * std::max(kSolidGlyphs, met / span_ + 1);
  const std::size_t room = std::max({need, 2 * room_, guess});
  // The glyphs of spans taken solid are unset and copied so: the copy is
  // of bytes, and they are written before they are read.
  auto storage = std::make_unique_for_overwrite<SplitGlyph[]>(room);
  std::memcpy(static_cast<void*>(storage.get()), page_.storage.get(), count_ * sizeof(SplitGlyph));
  page_.storage = std::move(storage);
  if (page_.lead_bytes) {
    auto bytes = std::make_unique_for_overwrite<char[]>(room + 8);
    std::memcpy(bytes.get(), page_.lead_bytes.get(), count_);
    page_.lead_bytes = std::move(bytes);
  }
  room_ = room;
}

PageGlyphs PageGlyphCut::finish() && {
  measures_.fold_lanes();
  page_.starts[spans_.size()] = count_;
  page_.glyphs = {page_.storage.get(), count_};
  page_.ascii = measures_.ascii;
  page_.least_width = measures_.least_width;
  page_.any_nan_width = std::isnan(measures_.width_sum);
  return std::move(page_);
}

void write_unwritten_glyphs(std::span<const TextSpan> spans, PageGlyphs& page) {
  if (page.unwritten.empty()) return;
  PageGlyphCut::Measures measures;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    if (!page.unwritten[s]) continue;
    write_split_glyphs(spans[s], page.storage.get() + page.starts[s], measures);
    page.ascii_leads[s] = measures.lead;
    page.abutting[s] = measures.abutting;
    page.rows[s] = PageGlyphs::SpanRow::of(spans[s]);
  }
  page.unwritten.clear();
}

PageGlyphs cut_page_glyphs(std::span<const TextSpan> spans, bool keep_lead_bytes) {
  PageGlyphCut cut(spans, keep_lead_bytes);
  for (std::size_t s = 0; s < spans.size(); ++s) cut.next();
  return std::move(cut).finish();
}

void span_glyph_boxes(const TextSpan& span, std::span<const SplitGlyph> glyphs, std::vector<ClusterBox>& out) {
  out.resize(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) out[i] = ClusterBox{split_glyph_box(span, glyphs[i]), span.font_size};
}

std::vector<TextChar> split_words(const TextSpan& span) {
  std::vector<TextChar> out;
  const std::vector<SplitGlyph> glyphs = split_glyphs(span);
  out.reserve(glyphs.size());
  const TextChar shared = split_span_char(span);
  for (const SplitGlyph& g : glyphs) place_split_glyph(span, g, out.emplace_back(shared));
  return out;
}

}  // namespace pdf_kolim
