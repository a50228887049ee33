#pragma once
// A page's characters measured once: the typical sizes the word and line
// passes take their thresholds from, and a rough count of text columns.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "layout/float_tally.h"
#include "layout/split_words.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct PageLayoutStats {
  std::size_t column_count = 1;  // 1 to 4
  float median_font_size = 0;
  float median_char_width = 0;
  float line_spacing = 12;  // median gap between rows of 5 units
  float page_width = 0;
  float page_height = 0;
  float chars_per_row = 0;
  float row_variance = 0;  // population variance of the row positions
};

// Fails with LayoutAnalysis "Cannot analyze empty page" for no characters.
PdfResult<PageLayoutStats> analyze_page_layout(std::span<const TextChar> chars, const Rect& page);
// analyze_page_layout's median_char_width from the widths alone (0 for none).
float median_char_width(std::vector<float> widths);

// The line measures the line assembly reads: analyze_page_layout's median
// font size and line spacing over the characters split_words makes of
// `spans` (`page` = cut_page_glyphs(spans)), taken from the glyphs without
// making the characters (the word gap, their one width measure, is a
// WordGap). Equal to analyze_page_layout's up to the sign of a zero median;
// fails as it does for no characters.
struct PageTextMedians {
  float median_font_size = 0;
  float line_spacing = 12;
};
PdfResult<PageTextMedians> page_glyph_medians(std::span<const TextSpan> spans, const PageGlyphs& page);
// The same taken a span at a time, as a walk cuts the page: each span's
// glyph count and row (PageGlyphs::rows) in page order.
class GlyphMedians {
 public:
  explicit GlyphMedians(std::size_t spans) { keys_.reserve(spans); }
  void add(std::size_t glyphs, const PageGlyphs::SpanRow& row) {
    if (glyphs == 0) return;
    // Every character of a span has its size and row.
    sizes_.add(row.font_size, glyphs);
    // The spans of a row mostly follow one another: a y of the same bits
    // as the one before repeats its key, which the row count drops first
    // anyway, so it is neither rounded nor listed.
    if (!have_y_ || std::bit_cast<std::uint32_t>(row.y) != last_y_) add_row(row.y);
  }
  PdfResult<PageTextMedians> finish() &&;

 private:
  void add_row(float y);
  FloatTally sizes_;
  std::vector<std::int32_t> keys_;
  bool have_y_ = false;
  std::uint32_t last_y_ = 0;
};

}  // namespace pdf_kolim
