// A page's words: its ordered spans cut into characters, characters
// clustered into words within each span, white space dropped, then
// fragments of one word drawn as separate spans joined again.
#include <cmath>
#include <utility>

#include "document/spans/region_match.h"
#include "layout/clustering.h"
#include "layout/span_words.h"
#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"
#include "pipeline/page_order.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

bool is_rtl_char(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Words in the making: each raw word (the characters of one cluster
// between white space) either continues the last word or starts a new one.
class WordJoiner {
 public:
  explicit WordJoiner(PageWords& out) : out_(out) {}

  void start_span(const TextSpan& span) {
    span_ = &span;
    first_in_span_ = true;
  }

  // A raw word of the current span: `chars` taken over, `lo` and `hi` the
  // smallest and largest character index in the span.
  void add(std::vector<TextChar> chars, std::size_t lo, std::size_t hi, bool rtl) {
    const TextSpan& span = *span_;
    Word word = text_block_from_span_chars(span, std::move(chars));
    const bool upright = span.rotation_degrees == 0.0f && span.wmode == 0;
    const bool attached = upright && !first_in_span_ && lo == previous_last_ + 1;
    const bool hard_start = first_in_span_ && span.split_boundary_before;
    const bool isolated = span.rotation_degrees != 0.0f;  // NaN included
    const bool fresh = isolated || previous_isolated_ || hard_start || out_.words.empty();
    first_in_span_ = false;
    previous_last_ = hi;
    previous_isolated_ = isolated;
    if (!fresh && continues_word(out_.words.back(), word_rtl_.back(), word, rtl)) {
      word_rtl_.back() = word_rtl_.back() || rtl;
      merge_text_block(out_.words.back(), std::move(word));
      return;
    }
    word_rtl_.push_back(rtl);
    out_.attached.push_back(attached);
    out_.words.push_back(std::move(word));
  }

 private:
  PageWords& out_;
  std::vector<bool> word_rtl_;
  const TextSpan* span_ = nullptr;
  std::size_t previous_last_ = 0;
  bool first_in_span_ = true;
  bool previous_isolated_ = false;
};

}  // namespace

PdfResult<PageWords> words_from_spans(std::span<const TextSpan> spans) {
  PageWords result;
  if (spans.empty()) return result;
  const PageGlyphs page = cut_page_glyphs(spans);
  if (page.glyphs.empty()) return result;
  // The word gap is the only page statistic the words read.
  std::vector<float> widths;
  widths.reserve(page.glyphs.size());
  for (std::size_t si = 0; si < spans.size(); ++si)
    for (const SplitGlyph& g : page.of_span(si)) widths.push_back(split_glyph_box(spans[si], g).width);
  const float gap = 0.3f * median_char_width(std::move(widths));

  WordJoiner joiner(result);
  IndexRuns runs;
  std::vector<ClusterBox> boxes;
  for (std::size_t si = 0; si < spans.size(); ++si) {
    const TextSpan& span = spans[si];
    const std::size_t start = page.starts[si], end = page.starts[si + 1];
    if (start == end) continue;
    joiner.start_span(span);
    const TextChar shared = split_span_char(span);
    span_glyph_boxes(span, page.of_span(si), boxes);
    cluster_boxes_into_words(boxes, gap, runs);
    const auto white = [&](std::size_t j) {
      return platform::unicode::is_white_space(page.glyphs[start + runs.order[j]].ch);
    };
    // Each stretch of characters between white space is one raw word.
    for_each_unspaced_stretch(runs, white, [&](std::size_t first, std::size_t last) {
      std::vector<TextChar> chars;
      chars.reserve(last - first);
      std::size_t lo = runs.order[first], hi = lo;
      bool rtl = false;
      for (std::size_t j = first; j < last; ++j) {
        const std::size_t k = runs.order[j];
        const SplitGlyph& g = page.glyphs[start + k];
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        rtl = rtl || is_rtl_char(g.ch);
        place_split_glyph(span, g, chars.emplace_back(shared));
      }
      joiner.add(std::move(chars), lo, hi, rtl);
    });
  }
  return result;
}

PdfResult<PageWords> PdfDocument::extract_words(std::uint64_t index) {
  auto ordered = page_order(*this, index, true);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  if (ordered->empty()) return PageWords{};
  std::vector<TextSpan> spans;
  spans.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) spans.push_back(std::move(o.span));
  return words_from_spans(spans);
}

PdfResult<std::vector<Word>> PdfDocument::extract_words_in_rect(std::uint64_t index, const Rect& region,
                                                                 RegionMatch mode, float threshold) {
  auto page = extract_words(index);
  if (!page) return std::unexpected(std::move(page.error()));
  std::vector<Word> out;
  for (Word& w : page->words) {
    if (word_in_region(w, region, mode, threshold)) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace pdf_kolim
