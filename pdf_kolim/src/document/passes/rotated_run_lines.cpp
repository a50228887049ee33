#include "document/passes/rotated_run_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "document/spans/word_runs.h"
#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

struct PageWords {
  std::vector<Word> words;
  std::vector<RotationMark> marks;  // one per word
};

// Each span's own characters clustered into words; white space ends a word
// and is dropped, so a span's words never mix with another span's.
PageWords words_of(std::span<const TextSpan> spans, const std::vector<std::vector<TextChar>>& chars, float gap) {
  PageWords out;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    const bool rotated = spans[s].rotation_degrees != 0.0f;  // NaN counts as rotated
    for (const auto& cluster : cluster_chars_into_words(chars[s], gap)) {
      std::vector<TextChar> word;
      const auto finish = [&] {
        if (word.empty()) return;
        Word w = text_block_from_chars(std::exchange(word, {}));
        w.sequence = spans[s].sequence;
        out.words.push_back(std::move(w));
        out.marks.push_back({rotated, s});
      };
      for (const std::size_t i : cluster) {
        if (platform::unicode::is_white_space(chars[s][i].ch)) {
          finish();
        } else {
          word.push_back(chars[s][i]);
        }
      }
      finish();
    }
  }
  return out;
}

std::vector<WordGroup> line_candidates(const std::vector<Word>& words, float line_gap) {
  std::vector<WordGroup> out;
  for (const auto& cluster : cluster_words_into_lines(words, line_gap)) out.push_back(words_by_index(words, cluster));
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

  std::vector<std::vector<TextChar>> chars;
  chars.reserve(spans.size());
  std::vector<TextChar> page_chars;
  for (const TextSpan& span : spans) {
    chars.push_back(split_words(span));
    page_chars.insert(page_chars.end(), chars.back().begin(), chars.back().end());
  }
  auto stats = analyze_page_layout(page_chars, page_box);
  if (!stats) return std::unexpected(std::move(stats.error()));
  page_chars = {};

  const float word_gap = 0.3f * stats->median_char_width;
  const float by_spacing = 1.3f * stats->line_spacing;
  const float by_size = 0.8f * stats->median_font_size;
  const float line_gap = std::isnan(by_spacing) ? by_size : std::isnan(by_size) ? by_spacing : std::min(by_spacing, by_size);

  PageWords page = words_of(spans, chars, word_gap);
  if (page.words.empty()) return std::vector<TextLine>{};
  const bool any_rotated =
      std::any_of(page.marks.begin(), page.marks.end(), [](const RotationMark& m) { return m.rotated; });
  // Upright pages keep the clustering's order.
  if (!any_rotated) return lines_from_word_groups(line_candidates(page.words, line_gap));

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

}  // namespace pdf_kolim
