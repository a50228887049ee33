#pragma once
// Small pure checks that sit with the converters and serve neighbouring
// passes: the script mix of glyphs and CJK punctuation weights for word
// boundaries, the bullet test and the column and row tests of the table
// detector, and a minimum over a range of line records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf_kolim/extractors/tj_glyph.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// 0 other scripts, 1 CJK, 2 right-to-left, 3 Indic / Southeast Asian (or
// all three families), 4 right-to-left with CJK; the first 1,000 glyphs count.
std::uint8_t classify_script_mix(std::span<const TjGlyph> glyphs);

// Weight of a CJK punctuation character times the level's factor (0: 0.6,
// 1: 1.0, 2: 1.4, other or no level: 1.0); 0 for anything else.
float cjk_punctuation_weight(char32_t c, std::optional<std::uint8_t> level = std::nullopt);

// A bullet glyph first (the text is not trimmed), or the text is exactly "*".
bool starts_with_bullet_glyph(std::string_view text);

// A run of empty histogram bins: first bin and length.
struct ColumnRun {
  std::size_t start = 0;
  std::size_t length = 0;
};
struct ColumnRuns {
  std::span<const ColumnRun> runs;
  float bin_width = 1;
  float origin = 0;  // page x of bin 0
  float right_edge = 0;
  float min_span_width = 0;
};
// Whether a span at least the minimum wide has its centre between run i
// and its left neighbour (or the origin), or between it and its right
// neighbour (or the right edge).
bool gap_has_text_either_side(const ColumnRuns& runs, std::span<const TextSpan> spans, std::size_t i);

struct RowBand {
  float lower = 0;
  float upper = 0;
};
// Whether the spans of `group` reach at least `required` distinct bands by
// their centre y (each span counts for its first band; spans in none skipped).
bool spans_cover_rows(std::span<const std::size_t> group, std::span<const TextSpan> spans,
                      std::span<const RowBand> bands, std::size_t required);

// The minimum of `bound` and the count `field(record)` of records start to
// end - 1; the bound itself for an empty range.
template <typename Record, typename Field>
std::size_t min_over_range(std::span<const Record> records, std::size_t start, std::size_t end, std::size_t bound,
                           Field field) {
  std::size_t m = bound;
  for (std::size_t i = start; i < end && i < records.size(); ++i) {
    const std::size_t v = static_cast<std::size_t>(field(records[i]));
    if (v < m) m = v;
  }
  return m;
}

}  // namespace pdf_kolim
