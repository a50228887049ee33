#include "document/passes/rotated_run_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "document/passes/rotated_column_runs.h"
#include "document/spans/word_runs.h"
#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "pdf_kolim/document.h"
#include "pipeline/page_order.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

// The words of a page before their character records are made: the
// glyphs of word w are glyph_order[ends[w - 1] .. ends[w]) of span
// spans[w] (from 0 for the first word), their box and mean size taken.
struct PageWordRuns {
  std::vector<std::uint32_t> glyph_order;  // positions within the span
  std::size_t glyph_count = 0;             // glyph_order in use while the words are cut
  std::vector<std::size_t> ends;
  std::vector<std::size_t> spans;
  std::vector<WordExtent> extents;
  std::size_t first(std::size_t w) const { return w == 0 ? 0 : ends[w - 1]; }
};

bool is_white(char32_t c) {
  return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : platform::unicode::is_white_space(c);
}

// The words of one span whose glyphs the clustering would keep in their
// own order: they stand left to right by centre and by left edge (none of
// them NaN), on a row they share (a finite centre, a positive size). Then the clustering only
// cuts at wide steps, and this does the same in one pass, reading the boxes
// as it goes. False, with nothing written, for any other span.
bool in_order_words(std::size_t s, const TextSpan& span, std::span<const SplitGlyph> glyphs, float gap,
                    PageWordRuns& out) {
  // Every glyph box of the span has the span's y and height.
  const Rect first = split_glyph_box(span, glyphs.front());
  const float y = first.y, height = first.height, size = span.font_size;
  const float cy = y + 0.5f * height;
  if (!(0.5f * size > std::fabs(cy - cy))) return false;
  const std::size_t glyphs_before = out.glyph_count;
  const std::size_t words_before = out.ends.size();
  std::uint32_t* const order = out.glyph_order.data() + glyphs_before;
  std::size_t kept = 0;
  WordExtent extent;
  bool open = false;
  const auto close = [&] {
    if (!open) return;
    out.ends.push_back(glyphs_before + kept);
    out.spans.push_back(s);
    out.extents.push_back(extent);
    extent = WordExtent{};
    open = false;
  };
  Rect previous;
  for (std::size_t j = 0; j < glyphs.size(); ++j) {
    Rect box{glyphs[j].x, y, glyphs[j].width, height};
    if (box.width < 0) box.x += box.width, box.width = -box.width;
    if (j > 0) {
      if (!(box.x + 0.5f * box.width >= previous.x + 0.5f * previous.width && box.x >= previous.x)) {
        out.ends.resize(words_before);
        out.spans.resize(words_before);
        out.extents.resize(words_before);
        return false;
      }
      const float step = box.x - (previous.x + previous.width);
      if (!(gap >= std::max(step, 0.0f))) close();
    }
    previous = box;
    if (is_white(glyphs[j].ch)) {
      close();
      continue;
    }
    order[kept++] = static_cast<std::uint32_t>(j);
    extent.add(box, size);
    open = true;
  }
  close();
  out.glyph_count = glyphs_before + kept;
  return true;
}

// Each span's own glyphs clustered into words; white space ends a word and
// is dropped, so a span's words never mix with another span's.
PageWordRuns words_of(std::span<const TextSpan> spans, const PageGlyphs& page, float gap) {
  PageWordRuns out;
  // No span keeps more glyphs than it has.
  out.glyph_order.resize(page.glyphs.size());
  // Most spans hold a word or more.
  out.ends.reserve(spans.size());
  out.spans.reserve(spans.size());
  out.extents.reserve(spans.size());
  IndexRuns runs;
  std::vector<ClusterBox> boxes;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    const std::span<const SplitGlyph> glyphs = page.of_span(s);
    if (glyphs.empty()) continue;
    if (in_order_words(s, spans[s], glyphs, gap, out)) continue;
    span_glyph_boxes(spans[s], glyphs, boxes);
    cluster_boxes_into_words(boxes, gap, runs);
    const auto white = [&](std::size_t j) { return is_white(glyphs[runs.order[j]].ch); };
    for_each_unspaced_stretch(runs, white, [&](std::size_t first, std::size_t last) {
      WordExtent extent;
      for (std::size_t j = first; j < last; ++j) {
        const std::size_t k = runs.order[j];
        out.glyph_order[out.glyph_count++] = static_cast<std::uint32_t>(k);
        extent.add(boxes[k].bbox, boxes[k].font_size);
      }
      out.ends.push_back(out.glyph_count);
      out.spans.push_back(s);
      out.extents.push_back(extent);
    });
  }
  out.glyph_order.resize(out.glyph_count);
  return out;
}

// Word w with its character records: the span's shared fields, each
// glyph's own.
Word make_word(std::span<const TextSpan> spans, const PageGlyphs& page, const PageWordRuns& words, std::size_t w,
               const TextChar& shared) {
  const TextSpan& span = spans[words.spans[w]];
  const SplitGlyph* glyphs = page.glyphs.data() + page.starts[words.spans[w]];
  // Filled with the shared fields in one go, then each glyph's own.
  std::vector<TextChar> chars(words.ends[w] - words.first(w), shared);
  const std::uint32_t* order = words.glyph_order.data() + words.first(w);
  for (TextChar& c : chars) place_split_glyph(span, glyphs[*order++], c);
  return text_block_from_span_chars(span, std::move(chars), words.extents[w]);
}

// Makes the words one at a time, keeping the shared character fields of
// the last span met.
class WordMaker {
 public:
  WordMaker(std::span<const TextSpan> spans, const PageGlyphs& page, const PageWordRuns& words)
      : spans_(spans), page_(page), words_(words) {}
  Word operator()(std::size_t w) {
    const std::size_t s = words_.spans[w];
    if (s != span_) {
      span_ = s;
      shared_ = split_span_char(spans_[s]);
    }
    return make_word(spans_, page_, words_, w, shared_);
  }

 private:
  std::span<const TextSpan> spans_;
  const PageGlyphs& page_;
  const PageWordRuns& words_;
  std::size_t span_ = static_cast<std::size_t>(-1);
  TextChar shared_;
};

// The upright words `chosen` (positions into `words`) clustered into lines,
// each line's words made in place.
std::vector<WordGroup> line_candidates(const PageWordRuns& words, std::span<const std::size_t> chosen,
                                       float line_gap, WordMaker& make) {
  std::vector<ClusterBox> boxes;
  boxes.reserve(chosen.size());
  for (const std::size_t w : chosen) boxes.push_back(ClusterBox{words.extents[w].box(), words.extents[w].mean_size()});
  IndexRuns runs;
  cluster_boxes_into_lines(boxes, line_gap, runs);
  std::vector<WordGroup> out;
  out.reserve(runs.ends.size());
  std::size_t start = 0;
  for (const std::size_t end : runs.ends) {
    WordGroup& line = out.emplace_back();
    line.reserve(end - start);
    for (std::size_t pos = start; pos < end; ++pos) line.push_back(make(chosen[runs.order[pos]]));
    start = end;
  }
  return out;
}

}  // namespace

PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(std::span<const TextSpan> spans, Rect page_box,
                                                               bool page_turned) {
  if (spans.empty()) return std::vector<TextLine>{};
  if (page_box.width < 0) {
    page_box.x += page_box.width;
    page_box.width = -page_box.width;
  }
  if (page_box.height < 0) {
    page_box.y += page_box.height;
    page_box.height = -page_box.height;
  }

  const PageGlyphs glyphs = cut_page_glyphs(spans);
  auto stats = page_glyph_medians(spans, glyphs);
  if (!stats) return std::unexpected(std::move(stats.error()));

  const float word_gap = 0.3f * stats->median_char_width;
  const float by_spacing = 1.3f * stats->line_spacing;
  const float by_size = 0.8f * stats->median_font_size;
  const float line_gap = std::isnan(by_spacing) ? by_size : std::isnan(by_size) ? by_spacing : std::min(by_spacing, by_size);

  const PageWordRuns words = words_of(spans, glyphs, word_gap);
  const std::size_t count = words.ends.size();
  if (count == 0) return std::vector<TextLine>{};
  // NaN counts as rotated.
  const auto rotated = [&](std::size_t w) { return spans[words.spans[w]].rotation_degrees != 0.0f; };
  std::vector<std::size_t> upright;
  upright.reserve(count);
  for (std::size_t w = 0; w < count; ++w)
    if (!rotated(w)) upright.push_back(w);
  WordMaker make(spans, glyphs, words);
  std::vector<WordGroup> candidates = line_candidates(words, upright, line_gap, make);
  // Upright pages keep the clustering's order.
  if (upright.size() == count) return lines_from_word_groups(std::move(candidates));

  std::vector<RotatedPiece> pieces;
  for (std::size_t w = 0; w < count;) {
    if (!rotated(w)) {
      ++w;
      continue;
    }
    // One piece: the consecutive rotated words of one span.
    std::size_t end = w + 1;
    while (end < count && words.spans[end] == words.spans[w]) ++end;
    RotatedPiece& piece = pieces.emplace_back();
    piece.rotation = spans[words.spans[w]].rotation_degrees;
    piece.words.reserve(end - w);
    for (std::size_t k = w; k < end; ++k) piece.words.push_back(make(k));
    w = end;
  }
  std::vector<RotatedRun> runs;
  place_rotated_pieces(std::move(pieces), !page_turned, runs);
  split_rotated_runs(std::move(runs), candidates);
  std::stable_sort(candidates.begin(), candidates.end(), [](const WordGroup& a, const WordGroup& b) {
    return a.front().sequence < b.front().sequence;
  });
  return lines_from_word_groups(std::move(candidates));
}

PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(PdfDocument& doc, std::uint64_t page) {
  auto ordered = page_order(doc, page, true);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  if (ordered->empty()) return std::vector<TextLine>{};
  std::vector<TextSpan> spans;
  spans.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) spans.push_back(std::move(o.span));
  Rect box{0, 0, 612, 792};
  if (auto media = doc.page_media_box(page)) {
    box = {(*media)[0], (*media)[1], (*media)[2] - (*media)[0], (*media)[3] - (*media)[1]};
  }
  auto rotation = doc.page_rotation(page);
  return group_spans_into_rotated_runs(spans, box, rotation && *rotation != 0);
}

}  // namespace pdf_kolim
