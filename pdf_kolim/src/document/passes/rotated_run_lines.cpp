#include "document/passes/rotated_run_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "document/spans/span_text.h"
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

struct MarkedWords {
  std::vector<Word> words;
  std::vector<RotationMark> marks;  // one per word
};

// Each span's own characters (`chars[ranges[s], ranges[s + 1])`) clustered
// into words; white space ends a word and is dropped, so a span's words
// never mix with another span's. The characters are moved into the words.
MarkedWords words_of(std::span<const TextSpan> spans, std::vector<TextChar>& chars,
                   const std::vector<std::size_t>& ranges, float gap) {
  MarkedWords out;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    const bool rotated = spans[s].rotation_degrees != 0.0f;  // NaN counts as rotated
    const std::span<TextChar> own(chars.data() + ranges[s], ranges[s + 1] - ranges[s]);
    for (const auto& cluster : cluster_chars_into_words(own, gap)) {
      std::vector<TextChar> word;
      word.reserve(cluster.size());
      const auto finish = [&] {
        if (word.empty()) return;
        Word w = text_block_from_chars(std::exchange(word, {}));
        w.sequence = spans[s].sequence;
        out.words.push_back(std::move(w));
        out.marks.push_back({rotated, s});
      };
      for (const std::size_t i : cluster) {
        if (platform::unicode::is_white_space(own[i].ch)) {
          finish();
        } else {
          word.push_back(std::move(own[i]));
        }
      }
      finish();
    }
  }
  return out;
}

// The words clustered into lines, moved into one group per line.
std::vector<WordGroup> line_candidates(std::vector<Word> words, float line_gap) {
  std::vector<WordGroup> out;
  for (const auto& cluster : cluster_words_into_lines(words, line_gap)) {
    WordGroup& line = out.emplace_back();
    line.reserve(cluster.size());
    for (const std::size_t i : cluster) line.push_back(std::move(words[i]));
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

  // One list of the page's characters; span s owns [ranges[s], ranges[s + 1]).
  std::vector<TextChar> chars;
  std::size_t total = 0;
  for (const TextSpan& span : spans) total += spans::char_count(span.text);
  chars.reserve(total);
  std::vector<std::size_t> ranges = {0};
  ranges.reserve(spans.size() + 1);
  for (const TextSpan& span : spans) {
    std::vector<TextChar> own = split_words(span);
    chars.insert(chars.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    ranges.push_back(chars.size());
  }
  auto stats = analyze_page_layout(chars, page_box);
  if (!stats) return std::unexpected(std::move(stats.error()));

  const float word_gap = 0.3f * stats->median_char_width;
  const float by_spacing = 1.3f * stats->line_spacing;
  const float by_size = 0.8f * stats->median_font_size;
  const float line_gap = std::isnan(by_spacing) ? by_size : std::isnan(by_size) ? by_spacing : std::min(by_spacing, by_size);

  MarkedWords page = words_of(spans, chars, ranges, word_gap);
  if (page.words.empty()) return std::vector<TextLine>{};
  const bool any_rotated =
      std::any_of(page.marks.begin(), page.marks.end(), [](const RotationMark& m) { return m.rotated; });
  // Upright pages keep the clustering's order.
  if (!any_rotated) return lines_from_word_groups(line_candidates(std::move(page.words), line_gap));

  std::vector<WordGroup> candidates = line_candidates(upright_words(page.words, page.marks), line_gap);
  std::vector<RotatedRun> runs;
  RunIndex index;
  for (std::size_t i = 0; i < page.words.size();) {
    if (!page.marks[i].rotated) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < page.words.size() && page.marks[end].rotated &&
           page.marks[end].span_position == page.marks[i].span_position) {
      ++end;
    }
    std::vector<Word> piece(std::make_move_iterator(page.words.begin() + static_cast<std::ptrdiff_t>(i)),
                            std::make_move_iterator(page.words.begin() + static_cast<std::ptrdiff_t>(end)));
    place_rotated_piece(runs, index, std::move(piece), spans[page.marks[i].span_position].rotation_degrees,
                        !page_turned);
    i = end;
  }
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
