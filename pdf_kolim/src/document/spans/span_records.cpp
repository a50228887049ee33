/*
 * Flattens what the page text assembly holds (spans, groups, tables) into plain records and
 * tallies for later steps. Each routine makes one pass over its input and shares no state with the
 * others, except that every default-constructed word map draws a number from one process-wide
 * counter for its hash key. Group boxes and merge records own their data. Word maps and cell lists
 * only point into the caller's groups, spans and tables, which must stay alive and in place while
 * the results are used.
 */
#include "document/spans/span_records.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

// The counter hands out 0, 1, 2 and so on, so default-constructed hashers differ in k0, while a
// copied hasher keeps its key and still finds the entries. Relaxed order is enough: only the
// uniqueness of the number matters.
PerMapStringHash::PerMapStringHash() : key(platform::process_sip_key()) {
  static std::atomic<std::uint64_t> maps{0};
  key.k0 += maps.fetch_add(1, std::memory_order_relaxed);
}

std::size_t PerMapStringHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(platform::siphash13(key, s));
}

namespace {

// Folds a value in unless it is NaN.
void fold_min(float& running, float value) {
  if (!std::isnan(value) && value < running) running = value;
}
void fold_max(float& running, float value) {
  if (!std::isnan(value) && value > running) running = value;
}

// Keys are views into `text`, not copies. In " ab c" the word opens at byte 1 and the space at
// byte 3 closes it as substr(1, 2).
void count_words(std::string_view text, WordCountMap& counts) {
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (platform::unicode::is_white_space(c)) {
      if (word_start != std::string_view::npos) ++counts[text.substr(word_start, start - word_start)];
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  // A word that runs to the end of the text has no white space to close it.
  if (word_start != std::string_view::npos) ++counts[text.substr(word_start)];
}

}  // namespace

std::vector<GroupBox> group_bounding_boxes(std::span<const TextSpan> spans,
                                           std::map<std::size_t, std::vector<std::size_t>> groups) {
  constexpr float kMax = std::numeric_limits<float>::max();
  std::vector<GroupBox> out;
  out.reserve(groups.size());
  for (auto& [key, positions] : groups) {
    // Limits start inverted, so the first ordinary value replaces them. `positions` is moved from
    // here, hence the loop reads box.positions; each must be a valid index into `spans`.
    GroupBox box{std::move(positions), kMax, -kMax, -kMax, kMax};
    for (const std::size_t p : box.positions) {
      const Rect& b = spans[p].bbox;
      fold_min(box.min_x, b.x);
      fold_max(box.max_right, b.x + b.width);
      fold_max(box.max_top, b.y + b.height);
      fold_min(box.min_y, b.y);
    }
    out.push_back(std::move(box));
  }
  return out;
}

std::vector<MergeRecord> merge_records(std::span<const TextSpan> spans, std::span<const MergePair> pairs) {
  std::vector<MergeRecord> out;
  out.reserve(pairs.size());
  for (const MergePair& pair : pairs) {
    const TextSpan& source = spans[pair.source];
    // Text and widths are copied, so the record survives later changes to the source span; the
    // target index is only passed along.
    out.push_back(MergeRecord{source.text, {source.char_widths.begin(), source.char_widths.end()}, pair,
                              source.bbox.x + source.bbox.width, source.font_size});
  }
  return out;
}

void word_counts(std::span<const TextGroup> groups, std::vector<WordCountMap>& out) {
  out.reserve(out.size() + groups.size());
  for (const TextGroup& group : groups) {
    // Each span is counted separately, so a word split over two spans counts as two words.
    WordCountMap counts;
    if (group.spans.empty()) {
      count_words(group.text, counts);
    } else {
      for (const TextSpan* span : group.spans) count_words(span->text, counts);
    }
    out.push_back(std::move(counts));
  }
}

std::vector<std::pair<Rect, const TableCell*>> table_cell_boxes(std::span<const ExtractedTable> tables) {
  std::vector<std::pair<Rect, const TableCell*>> out;
  for (const ExtractedTable& table : tables) {
    // A table without a box drops all its cells, even those that have one.
    if (!table.bbox) continue;
    for (const TableRow& row : table.rows)
      for (const TableCell& cell : row.cells) {
        if (!cell.bbox) continue;
        if (out.empty()) out.reserve(4);
        out.emplace_back(*cell.bbox, &cell);
      }
  }
  return out;
}

std::u32string chars_from_text_chars(std::vector<TextChar> chars) {
  std::u32string out;
  out.reserve(chars.size());
  for (TextChar& c : chars) {
    out.push_back(c.ch);
    c = TextChar{};  // release the font name as we go
  }
  return out;
}

}  // namespace pdf_kolim
