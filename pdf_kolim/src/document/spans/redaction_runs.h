#pragma once
// The text of one text-showing operation laid out glyph by glyph, cut around
// the redaction regions: the surviving runs with the matrix of their first
// glyph, and the codes removed.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf_kolim/redaction.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct LaidOutGlyph {
  std::string text;
  Rect bbox;  // page space
  std::array<float, 4> matrix_abcd{1, 0, 0, 1};
  std::array<float, 2> matrix_ef{0, 0};
  std::uint32_t font_hash = 0;  // FNV-1a of the font's name
  std::uint32_t code = 0;
};

struct TextRun {
  std::string text;
  std::array<float, 4> matrix_abcd{1, 0, 0, 1};
  std::array<float, 2> matrix_ef{0, 0};
};

struct RunSplit {
  std::vector<TextRun> runs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> removed_codes;  // (font hash, code), first removal order
  std::uint64_t removed_count = 0;
};

// Whether the glyph touches the region grown by max(tolerance, 2 % of its
// height; the tolerance as below. Fails closed: a non-finite glyph box or
// region corner touches.
bool glyph_touches_region(const Rect& glyph, const RedactionRegion& region, float tolerance);

// A negative, infinite or NaN tolerance is 0.5.
RunSplit split_text_runs_around_regions(std::span<const LaidOutGlyph> glyphs,
                                        std::span<const RedactionRegion> regions, float tolerance);

}  // namespace pdf_kolim
