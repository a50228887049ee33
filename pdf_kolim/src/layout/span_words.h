#pragma once
// Words of a page from its spans in reading order: characters clustered
// within each span, white space dropped, and pieces of one word drawn as
// separate spans joined again; and those words as plain spans for the
// table detector.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// Spans without characters give empty lists.
PdfResult<PageWords> words_from_spans(std::span<const TextSpan> spans);

// Attached words glued onto the word before them when the gap is under
// half the larger size (at least 1), then one plain span per word.
std::vector<TextSpan> table_spans_from_words(PageWords words);

// table_spans_from_words(words_from_spans(spans)) for any page, built
// without the per-character records the words keep; `rtl_words`, when
// given, takes the number of them with right-to-left text.
std::vector<TextSpan> table_words_from_spans(std::span<const TextSpan> spans, std::size_t* rtl_words = nullptr);

// Whether word `c` continues word `p` (both with a box and a font size):
// close on the line, or drawn right to left behind it. Every NaN
// comparison fails.
template <typename W>
bool continues_word(const W& p, bool p_rtl, const W& c, bool c_rtl) {
  const float s = std::max({p.font_size, c.font_size, 1.0f});
  const float gap = c.bbox.x - (p.bbox.x + p.bbox.width);
  const float dx = c.bbox.x - p.bbox.x;
  const float dy = std::fabs(c.bbox.y - p.bbox.y);
  const float hmax = std::max(p.bbox.height, c.bbox.height);
  const bool ltr = !p_rtl && !c_rtl;
  const bool close = dy <= 0.5f * hmax && gap <= 0.15f * s;
  if (dx < -5.0f * s) return close && !ltr;
  if (!close) return false;
  return !(ltr && dy > 1.0f && dx <= 0.5f && gap < -s);
}

}  // namespace pdf_kolim
