// The page's words as plain spans for the table detector, kerned pieces of
// one word glued back together.
#include <algorithm>
#include <cmath>

#include "layout/span_words.h"
#include "layout/text_blocks.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

namespace {

// The larger size with a NaN side ignored, at least 1.
float larger_size(float a, float b) {
  float m = 1.0f;
  if (!std::isnan(a)) m = std::max(m, a);
  if (!std::isnan(b)) m = std::max(m, b);
  return m;
}

TextSpan word_span(Word&& w) {
  TextSpan s;
  s.text = std::move(w.text);
  s.font_name = std::move(w.font_name);
  s.bbox = w.bbox;
  s.font_size = w.font_size;
  s.mcid = w.mcid;
  s.font_weight = w.is_bold ? FontWeight::Bold : FontWeight::Normal;
  s.is_italic = w.is_italic;
  return s;
}

}  // namespace

std::vector<TextSpan> table_spans_from_words(PageWords page_words) {
  PageWords* page = &page_words;
  std::vector<Word> merged;
  const std::size_t n = std::min(page->words.size(), page->attached.size());
  for (std::size_t i = 0; i < n; ++i) {
    Word& w = page->words[i];
    if (!merged.empty() && page->attached[i]) {
      const Word& last = merged.back();
      const float gap = std::fabs(w.bbox.x - (last.bbox.x + last.bbox.width));
      if (gap < 0.5f * larger_size(w.font_size, last.font_size)) {
        merge_text_block(merged.back(), std::move(w));
        continue;
      }
    }
    merged.push_back(std::move(w));
  }
  std::vector<TextSpan> out;
  out.reserve(merged.size());
  for (Word& w : merged) out.push_back(word_span(std::move(w)));
  return out;
}

PdfResult<std::vector<TextSpan>> PdfDocument::table_word_spans(std::uint64_t index) {
  auto page = extract_words(index);
  if (!page) return std::unexpected(std::move(page.error()));
  return table_spans_from_words(std::move(*page));
}

}  // namespace pdf_kolim
