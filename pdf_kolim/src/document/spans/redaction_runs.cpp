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
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>
#define PDF_KOLIM_REDACTION_AVX 1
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
// Four glyphs' boxes tested at once against the box around the regions,
// then against each region: bit k of the result is set when glyph k
// touches one, exactly as the one-glyph test decides. A glyph is apart
// from a box when one of the four separating tests holds; a NaN makes
// every test false, and a non-finite coordinate is turned into a NaN of
// both extents first, so such a glyph is never apart and so touches.
// `g` holds four glyphs; the regions hold a finite one and none that
// touches everything.
inline unsigned touched_of_four(const LaidOutGlyph* g, const GrownRegions& regions) {
  static_assert(sizeof(Rect) == 4 * sizeof(float));
  __m128 x = _mm_loadu_ps(&g[0].bbox.x), y = _mm_loadu_ps(&g[1].bbox.x);
  __m128 w = _mm_loadu_ps(&g[2].bbox.x), h = _mm_loadu_ps(&g[3].bbox.x);
  _MM_TRANSPOSE4_PS(x, y, w, h);
  // v - v is 0 for a finite v and NaN otherwise.
  const __m128 nan_unless_finite =
      _mm_add_ps(_mm_add_ps(_mm_sub_ps(x, x), _mm_sub_ps(y, y)), _mm_add_ps(_mm_sub_ps(w, w), _mm_sub_ps(h, h)));
  x = _mm_add_ps(x, nan_unless_finite);
  y = _mm_add_ps(y, nan_unless_finite);
  // Mirrored text has a negative width: the real extents, as the one-glyph
  // test takes them.
  const __m128 x_end = _mm_add_ps(x, w), y_end = _mm_add_ps(y, h);
  const __m128 x0 = _mm_min_ps(x, x_end), x1 = _mm_max_ps(x, x_end);
  const __m128 y0 = _mm_min_ps(y, y_end), y1 = _mm_max_ps(y, y_end);
  const auto apart = [&](float min_x, float min_y, float max_x, float max_y) {
    return _mm_or_ps(_mm_or_ps(_mm_cmple_ps(x1, _mm_set1_ps(min_x)), _mm_cmpge_ps(x0, _mm_set1_ps(max_x))),
                     _mm_or_ps(_mm_cmple_ps(y1, _mm_set1_ps(min_y)), _mm_cmpge_ps(y0, _mm_set1_ps(max_y))));
  };
  const std::array<float, 4>& a = regions.around;
  if (_mm_movemask_ps(apart(a[0], a[1], -a[2], -a[3])) == 0xF) return 0;
  __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (const GrownRegion& r : regions.finite) all = _mm_and_ps(all, apart(r.min_x, r.min_y, r.max_x, r.max_y));
  return ~static_cast<unsigned>(_mm_movemask_ps(all)) & 0xF;
}
#endif

#if defined(PDF_KOLIM_REDACTION_AVX)
bool has_avx() {
  static const bool yes = __builtin_cpu_supports("avx");
  return yes;
}

// touched_of_four on eight glyphs: glyphs k to k + 3 are the low half of
// each register, k + 4 to k + 7 the high half. Visits the glyphs eight at a time up to the
// last whole eight, in order, as `visit(k, touched)`, or `untouched(k)`
// for a first of eight untouched ones; returns where it stopped.
template <typename Visit, typename Untouched>
__attribute__((target("avx"))) std::size_t visit_by_eights(const LaidOutGlyph* g, std::size_t n,
                                                           const GrownRegions& regions, Visit& visit,
                                                           Untouched& untouched) {
  const std::array<float, 4>& a = regions.around;
  const float around_max_x = -a[2], around_max_y = -a[3];
  std::size_t k = 0;
  for (; n - k >= 8; k += 8) {
    const auto pair = [&](std::size_t j) __attribute__((target("avx"))) {
      return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&g[k + j].bbox.x)),
                                  _mm_loadu_ps(&g[k + j + 4].bbox.x), 1);
    };
    const __m256 r0 = pair(0), r1 = pair(1), r2 = pair(2), r3 = pair(3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    __m256 x = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    __m256 y = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 w = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 h = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 nan_unless_finite = _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(x, x), _mm256_sub_ps(y, y)),
                                                   _mm256_add_ps(_mm256_sub_ps(w, w), _mm256_sub_ps(h, h)));
    x = _mm256_add_ps(x, nan_unless_finite);
    y = _mm256_add_ps(y, nan_unless_finite);
    const __m256 x_end = _mm256_add_ps(x, w), y_end = _mm256_add_ps(y, h);
    const __m256 x0 = _mm256_min_ps(x, x_end), x1 = _mm256_max_ps(x, x_end);
    const __m256 y0 = _mm256_min_ps(y, y_end), y1 = _mm256_max_ps(y, y_end);
    const auto apart = [&](const float& min_x, const float& min_y, const float& max_x,
                           const float& max_y) __attribute__((target("avx"))) {
      return _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(x1, _mm256_broadcast_ss(&min_x), _CMP_LE_OQ),
                                       _mm256_cmp_ps(x0, _mm256_broadcast_ss(&max_x), _CMP_GE_OQ)),
                          _mm256_or_ps(_mm256_cmp_ps(y1, _mm256_broadcast_ss(&min_y), _CMP_LE_OQ),
                                       _mm256_cmp_ps(y0, _mm256_broadcast_ss(&max_y), _CMP_GE_OQ)));
    };
    if (_mm256_movemask_ps(apart(a[0], a[1], around_max_x, around_max_y)) == 0xFF) {
      untouched(k);
      continue;
    }
    __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (const GrownRegion& r : regions.finite) all = _mm256_and_ps(all, apart(r.min_x, r.min_y, r.max_x, r.max_y));
    const unsigned touched = ~static_cast<unsigned>(_mm256_movemask_ps(all)) & 0xFF;
    if (touched == 0) {
      untouched(k);
      continue;
    }
    for (std::size_t j = 0; j < 8; ++j) visit(k + j, (touched >> j) & 1);
  }
  return k;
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

// The bytes of the glyph texts from `first` to `last`, four at a time.
std::size_t run_text_size(const LaidOutGlyph* first, const LaidOutGlyph* last) {
  std::size_t bytes = 0;
  for (; last - first >= 4; first += 4)
    bytes += first[0].text.size() + first[1].text.size() + first[2].text.size() + first[3].text.size();
  for (; first != last; ++first) bytes += first->text.size();
  return bytes;
}

// The glyph texts from `first` to `last` written from `w` on. Most are one
// byte: four such are copied without a test each.
void write_run_text(char* w, const LaidOutGlyph* first, const LaidOutGlyph* last) {
  for (; last - first >= 4; first += 4) {
    const std::string &a = first[0].text, &b = first[1].text, &c = first[2].text, &d = first[3].text;
    if (((a.size() ^ 1) | (b.size() ^ 1) | (c.size() ^ 1) | (d.size() ^ 1)) == 0) {
      w[0] = a[0];
      w[1] = b[0];
      w[2] = c[0];
      w[3] = d[0];
      w += 4;
      continue;
    }
    for (const std::string* piece : {&a, &b, &c, &d}) w = std::copy(piece->begin(), piece->end(), w);
  }
  for (; first != last; ++first) w = std::copy(first->text.begin(), first->text.end(), w);
}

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
  // A run is the untouched glyphs up to the next touched one; its text is
  // written once at its exact size when it closes.
  const std::size_t n = glyphs.size();
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t open = kNone;
  const auto close_run = [&](std::size_t end) {
    const LaidOutGlyph* const first = glyphs.data() + open;
    const LaidOutGlyph* const last = glyphs.data() + end;
    open = kNone;
    TextRun& run = out.runs.emplace_back();
    run.matrix_abcd = first->matrix_abcd;
    run.matrix_ef = first->matrix_ef;
    // The size asked for is returned, never the operation's second
    // argument: g++ 12's library passes the grown capacity there.
    const std::size_t bytes = run_text_size(first, last);
    run.text.resize_and_overwrite(bytes, [first, last, bytes](char* w, std::size_t) {
      write_run_text(w, first, last);
      return bytes;
    });
  };
  const auto visit = [&](std::size_t k, bool touched) {
    if (touched) {
      if (open != kNone) close_run(k);
      remove(glyphs[k]);
    } else if (open == kNone) {
      open = k;
    }
  };
  if (grown.everything) {
    for (std::size_t k = 0; k < n; ++k) remove(glyphs[k]);
  } else if (grown.finite.empty()) {
    if (n != 0) {
      open = 0;
      close_run(n);
    }
  } else {
    const HeldRegions held(grown);
    const bool several = grown.finite.size() > 1;
    std::size_t k = 0;
    // Eight or four glyphs at a time; one by one where any of them touches.
    const auto untouched = [&](std::size_t first) {
      if (open == kNone) open = first;
    };
#if defined(PDF_KOLIM_REDACTION_AVX)
    if (has_avx()) k = visit_by_eights(glyphs.data(), n, grown, visit, untouched);
#endif
#if defined(__SSE2__)
    for (; n - k >= 4; k += 4) {
      const unsigned touched = touched_of_four(&glyphs[k], grown);
      if (touched == 0) {
        untouched(k);
        continue;
      }
      for (std::size_t j = 0; j < 4; ++j) visit(k + j, (touched >> j) & 1);
    }
#endif
    for (; k < n; ++k)
      visit(k, several ? touches_finite<true>(glyphs[k].bbox, grown, held)
                       : touches_finite<false>(glyphs[k].bbox, grown, held));
    if (open != kNone) close_run(n);
  }
  return out;
}

}  // namespace pdf_kolim
