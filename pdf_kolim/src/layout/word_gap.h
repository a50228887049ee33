#pragma once
// The word clustering's gap, 0.3 of the median glyph box width of a page,
// selected only when a cut asks for it. With no NaN width the median is one
// of the widths, so no less than the least: a step within 0.3 of that is
// within the gap, and a page whose glyphs abut never selects the median.
#include <algorithm>
#include <optional>
#include <span>

#include "layout/split_words.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class WordGap {
 public:
  // `page` = cut_page_glyphs(spans).
  WordGap(std::span<const TextSpan> spans, const PageGlyphs& page)
      : spans_(spans), page_(page), bounded_(!page.any_nan_width), bound_(0.3f * page.least_width) {}

  float value();
  // Whether the clustering cuts a word at a step of `step` from the glyph
  // before: the step, 0 at least, is past the gap (NaN always is).
  bool cuts_at(float step) {
    step = std::max(step, 0.0f);
    if (bounded_ && step <= bound_) return false;
    return past_gap(step);
  }

 private:
  // The cut taken by the gap itself, out of line: keeping the call off
  // the caller's path keeps its loop state in registers.
  bool past_gap(float step);

  std::span<const TextSpan> spans_;
  const PageGlyphs& page_;
  std::optional<float> gap_;
  bool bounded_;
  float bound_;
};

}  // namespace pdf_kolim
