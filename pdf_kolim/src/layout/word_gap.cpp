#include "layout/word_gap.h"

#include <cmath>
#include <limits>
#include <vector>

#include "layout/page_layout_stats.h"

namespace pdf_kolim {

WordGap::WordGap(std::span<const TextSpan> spans, const PageGlyphs& page) : spans_(spans), page_(page) {
  bool any_nan = false;
  float least = std::numeric_limits<float>::infinity();
  for (std::size_t s = 0; s < spans.size(); ++s) {
    const Rect span_box = spans[s].bbox;
    for (const SplitGlyph& g : page.of_span(s)) {
      const float width = split_glyph_box(span_box, g).width;
      if (std::isnan(width)) any_nan = true;
      else least = std::min(least, width);
    }
  }
  bounded_ = !any_nan;
  bound_ = 0.3f * least;
}

float WordGap::value() {
  if (!gap_) {
    std::vector<float> widths(page_.glyphs.size());
    float* width = widths.data();
    for (std::size_t s = 0; s < spans_.size(); ++s)
      for (const SplitGlyph& g : page_.of_span(s)) *width++ = split_glyph_box(spans_[s], g).width;
    gap_ = 0.3f * median_char_width(std::move(widths));
  }
  return *gap_;
}

}  // namespace pdf_kolim
