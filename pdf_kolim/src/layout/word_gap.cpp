#include "layout/word_gap.h"

#include <vector>

#include "layout/page_layout_stats.h"

namespace pdf_kolim {

float WordGap::value() {
  if (!gap_) {
    std::vector<float> widths(page_.glyphs.size());
    float* width = widths.data();
    for (std::size_t s = 0; s < spans_.size(); ++s) {
      // A span left unwritten has its widths as its boxes' (none signed).
      if (page_.is_unwritten(s)) {
        for (const float w : spans_[s].char_widths) *width++ = w;
        continue;
      }
      for (const SplitGlyph& g : page_.of_span(s)) *width++ = split_glyph_box(spans_[s], g).width;
    }
    gap_ = 0.3f * median_char_width(std::move(widths));
  }
  return *gap_;
}

bool WordGap::past_gap(float step) { return !(value() >= step); }

}  // namespace pdf_kolim
