#include "document/spans/redaction_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

namespace {

// A region grown and normalised once per call; `everything` when a corner
// is not finite.
struct GrownRegion {
  float min_x, max_x, min_y, max_y;
  bool everything;
};

GrownRegion grow_region(const RedactionRegion& region, float tolerance) {
  if (!std::isfinite(region.x0) || !std::isfinite(region.y0) || !std::isfinite(region.x1) ||
      !std::isfinite(region.y1))
    return {0, 0, 0, 0, true};
  const float product = 0.02f * std::fabs(region.y1 - region.y0);
  const float grow = std::isnan(product) ? tolerance : std::max(tolerance, product);
  return {std::min(region.x0, region.x1) - grow, std::max(region.x0, region.x1) + grow,
          std::min(region.y0, region.y1) - grow, std::max(region.y0, region.y1) + grow, false};
}

// The grown regions of one call. A region with a non-finite corner touches
// every glyph, so `everything` settles each glyph without the box tests.
// With SSE2 each region is also kept as (min_x, min_y, -max_x, -max_y), so
// that one packed comparison with (gx1, gy1, -gx0, -gy0) makes its four
// tests (negation is exact, the values are not NaN).
struct GrownRegions {
  std::vector<GrownRegion> finite;
#if defined(__SSE2__)
  std::vector<std::array<float, 4>> packed;
  // Lane by lane the least of `packed`: the box around all the regions,
  // which a glyph must touch to touch any of them.
  std::array<float, 4> around{};
#endif
  bool everything = false;
};

GrownRegions grow_regions(std::span<const RedactionRegion> regions, float tolerance) {
  GrownRegions out;
  out.finite.reserve(regions.size());
  for (const RedactionRegion& region : regions) {
    const GrownRegion grown = grow_region(region, tolerance);
    if (grown.everything) out.everything = true;
    else out.finite.push_back(grown);
  }
#if defined(__SSE2__)
  out.packed.reserve(out.finite.size());
  for (const GrownRegion& r : out.finite) out.packed.push_back({r.min_x, r.min_y, -r.max_x, -r.max_y});
  if (!out.packed.empty()) out.around = out.packed[0];
  for (const std::array<float, 4>& p : out.packed)
    for (std::size_t lane = 0; lane < 4; ++lane) out.around[lane] = std::min(out.around[lane], p[lane]);
#endif
  return out;
}

#if !defined(__SSE2__)
// All four values finite: no magnitude has every exponent bit set. One test
// on the bits instead of four library calls, as it runs for every glyph.
inline bool finite_box(const Rect& r) {
  const auto magnitude = [](float f) { return std::bit_cast<std::uint32_t>(f) & 0x7FFFFFFFu; };
  return std::max({magnitude(r.x), magnitude(r.y), magnitude(r.width), magnitude(r.height)}) < 0x7F800000u;
}
#endif

// The box around the regions and the first two of them, loaded once per
// call so that the glyph loop keeps them in registers.
struct HeldRegions {
#if defined(__SSE2__)
  __m128 around, first, second;
#endif
  explicit HeldRegions(const GrownRegions& regions) {
#if defined(__SSE2__)
    const std::size_t n = regions.packed.size();
    around = _mm_loadu_ps(regions.around.data());
    first = n > 0 ? _mm_loadu_ps(regions.packed[0].data()) : _mm_setzero_ps();
    second = n > 1 ? _mm_loadu_ps(regions.packed[1].data()) : _mm_setzero_ps();
#else
    (void)regions;
#endif
  }
};

// A NaN makes every strict test false: the glyph would stay under the
// painted box while the redaction reports success. Such a glyph touches
// every region instead. Inlined: it runs once per glyph of the page.
// The regions hold a finite one and none that touches everything (settled
// once per call); `around`: more than one, so the box around them all is
// tested first.
template <bool around>
inline bool touches_finite(const Rect& glyph, const GrownRegions& regions, const HeldRegions& held) {
#if defined(__SSE2__)
  static_assert(sizeof(Rect) == 4 * sizeof(float));
  const __m128 box = _mm_loadu_ps(&glyph.x);  // x, y, width, height
  const __m128 magnitude = _mm_and_ps(box, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  if (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::max()))) != 0xF) return true;
  // Mirrored text has a negative width: test the glyph's real extent.
  const __m128 start = _mm_movelh_ps(box, box);                     // x, y, x, y
  const __m128 end = _mm_add_ps(start, _mm_movehl_ps(box, box));     // x + w, y + h, ...
  const __m128 lo = _mm_min_ps(start, end), hi = _mm_max_ps(start, end);
  const __m128 probe =
      _mm_xor_ps(_mm_shuffle_ps(hi, lo, _MM_SHUFFLE(1, 0, 1, 0)), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f));
  if (around && _mm_movemask_ps(_mm_cmpgt_ps(probe, held.around)) != 0xF) return false;
  if (_mm_movemask_ps(_mm_cmpgt_ps(probe, held.first)) == 0xF) return true;
  if (!around) return false;
  if (_mm_movemask_ps(_mm_cmpgt_ps(probe, held.second)) == 0xF) return true;
  for (std::size_t k = 2; k < regions.packed.size(); ++k)
    if (_mm_movemask_ps(_mm_cmpgt_ps(probe, _mm_loadu_ps(regions.packed[k].data()))) == 0xF) return true;
  return false;
#else
  (void)held;
  if (!finite_box(glyph)) return true;
  // Mirrored text has a negative width: test the glyph's real extent.
  const float gx0 = std::min(glyph.x, glyph.x + glyph.width);
  const float gx1 = std::max(glyph.x, glyph.x + glyph.width);
  const float gy0 = std::min(glyph.y, glyph.y + glyph.height);
  const float gy1 = std::max(glyph.y, glyph.y + glyph.height);
  for (const GrownRegion& r : regions.finite)
    if (gx1 > r.min_x && gx0 < r.max_x && gy1 > r.min_y && gy0 < r.max_y) return true;
  return false;
#endif
}

#if defined(__SSE2__)
// The box around the regions and the first two of them as
// (min_x, min_y, min_x, min_y) and (max_x, max_y, max_x, max_y), from the
// packed (min_x, min_y, -max_x, -max_y): set against two glyphs at once.
struct PairHeld {
  struct Box {
    __m128 min, max;
    explicit Box(__m128 packed)
        : min(_mm_movelh_ps(packed, packed)), max(_mm_xor_ps(_mm_movehl_ps(packed, packed), _mm_set1_ps(-0.0f))) {}
    // Bit 0 set when the first glyph's extents meet the box in x and y,
    // bit 2 for the second's.
    int meets(__m128 lo, __m128 hi) const {
      const int m = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(hi, min), _mm_cmplt_ps(lo, max)));
      return m & (m >> 1) & 5;
    }
  };
  Box around, first, second;
  std::size_t count;
  PairHeld(const HeldRegions& held, std::size_t regions)
      : around(held.around), first(held.first), second(held.second), count(regions) {}
};

// Whether either of two glyphs may touch a region: false only when both
// boxes are finite and neither meets a region, by the exact test's own
// comparisons made on both glyphs at once (lo < max for -lo > -max:
// negation is exact and no value is NaN). With more than two regions a
// pair that meets the box around them all is left to the exact test.
inline bool pair_may_touch(const Rect& a, const Rect& b, const PairHeld& held) {
  const __m128 first = _mm_loadu_ps(&a.x), second = _mm_loadu_ps(&b.x);
  const __m128 magnitude_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  const __m128 finite = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(first, magnitude_mask), largest),
                                   _mm_cmple_ps(_mm_and_ps(second, magnitude_mask), largest));
  if (_mm_movemask_ps(finite) != 0xF) return true;
  // Mirrored text has a negative width: the real extents, as the exact test
  // takes them.
  const __m128 start = _mm_movelh_ps(first, second);  // xa, ya, xb, yb
  const __m128 end = _mm_add_ps(start, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 3, 2)));
  const __m128 lo = _mm_min_ps(start, end), hi = _mm_max_ps(start, end);
  if (held.around.meets(lo, hi) == 0) return false;
  if (held.count == 1) return true;  // its box is the box around
  if (held.count > 2) return true;
  return (held.first.meets(lo, hi) | held.second.meets(lo, hi)) != 0;
}
#endif

inline bool touches(const Rect& glyph, const GrownRegions& regions) {
  if (regions.everything) return true;
  if (regions.finite.empty()) return false;
  const HeldRegions held(regions);
  return regions.finite.size() > 1 ? touches_finite<true>(glyph, regions, held)
                                   : touches_finite<false>(glyph, regions, held);
}

// The (font hash, code) keys already listed as removed: open addressing
// with linear probing, doubled at half load, so that a removal costs a
// probe or two instead of a hash node. ~0 marks an empty slot; that key
// itself is kept aside.
class SeenCodes {
 public:
  // Whether `key` was new.
  bool insert(std::uint64_t key) {
    if (key == kEmpty) {
      const bool fresh = !seen_empty_key_;
      seen_empty_key_ = true;
      return fresh;
    }
    if (2 * (size_ + 1) > slots_.size()) grow();
    if (!place(key)) return false;
    ++size_;
    return true;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }

  // Places a key known not to be kEmpty; false when it was there.
  bool place(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kEmpty) {
        slots_[i] = key;
        return true;
      }
    }
  }

  void grow() {
    std::vector<std::uint64_t> old(std::max<std::size_t>(32, 2 * slots_.size()), kEmpty);
    old.swap(slots_);
    for (const std::uint64_t key : old)
      if (key != kEmpty) place(key);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool seen_empty_key_ = false;
};

float usable_tolerance(float tolerance) { return std::isfinite(tolerance) && tolerance >= 0 ? tolerance : 0.5f; }

}  // namespace

bool glyph_touches_region(const Rect& glyph, const RedactionRegion& region, float tolerance) {
  return touches(glyph, grow_regions(std::span<const RedactionRegion>(&region, 1), usable_tolerance(tolerance)));
}

RunSplit split_text_runs_around_regions(std::span<const LaidOutGlyph> glyphs,
                                        std::span<const RedactionRegion> regions, float tolerance) {
  tolerance = usable_tolerance(tolerance);
  const GrownRegions grown = grow_regions(regions, tolerance);
  RunSplit out;
  SeenCodes seen;
  const auto remove = [&](const LaidOutGlyph& glyph) {
    ++out.removed_count;
    if (seen.insert((static_cast<std::uint64_t>(glyph.font_hash) << 32) | glyph.code))
      out.removed_codes.emplace_back(glyph.font_hash, glyph.code);
  };
  // The kind of region set is settled once, outside the glyph loop.
  const auto split = [&](auto touch, auto pair) {
    const std::size_t n = glyphs.size();
    std::size_t i = 0;
    while (i < n) {
      if (touch(glyphs[i].bbox)) {
        remove(glyphs[i++]);
        continue;
      }
      // A run: the untouched glyphs up to the next touched one, its text
      // written once at its exact size.
      // Two glyphs at a time while neither may touch; one at a time by the
      // exact test where a pair may, then two at a time again.
      std::size_t end = i + 1, bytes = glyphs[i].text.size();
      for (;;) {
        while (end + 1 < n && !pair(glyphs[end].bbox, glyphs[end + 1].bbox)) {
          bytes += glyphs[end].text.size() + glyphs[end + 1].text.size();
          end += 2;
        }
        if (end >= n || touch(glyphs[end].bbox)) break;
        bytes += glyphs[end++].text.size();
      }
      TextRun& run = out.runs.emplace_back();
      run.matrix_abcd = glyphs[i].matrix_abcd;
      run.matrix_ef = glyphs[i].matrix_ef;
      run.text.resize_and_overwrite(bytes, [&](char* w, std::size_t) {
        for (std::size_t k = i; k < end; ++k) {
          const std::string& piece = glyphs[k].text;
          if (piece.size() == 1) *w++ = piece[0];
          else w = std::copy(piece.begin(), piece.end(), w);
        }
        return bytes;
      });
      if (end < n) remove(glyphs[end++]);
      i = end;
    }
  };
  const auto always = [](const Rect&, const Rect&) { return true; };
  if (grown.everything) {
    split([](const Rect&) { return true; }, always);
  } else if (grown.finite.empty()) {
    split([](const Rect&) { return false; }, [](const Rect&, const Rect&) { return false; });
  } else {
    const HeldRegions held(grown);
#if defined(__SSE2__)
    const PairHeld pairs(held, grown.finite.size());
    const auto pair = [&](const Rect& a, const Rect& b) { return pair_may_touch(a, b, pairs); };
#else
    const auto pair = always;
#endif
    if (grown.finite.size() > 1) split([&](const Rect& g) { return touches_finite<true>(g, grown, held); }, pair);
    else split([&](const Rect& g) { return touches_finite<false>(g, grown, held); }, pair);
  }
  return out;
}

}  // namespace pdf_kolim
