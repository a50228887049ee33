/*
 * A set of independent yes-or-no tests and counts over table cells, words, spans and page content.
 * They share no state and change none of their inputs, so they can be called in any order.
 * Coordinates grow upwards, which decides what counts as the top margin and where the wider table
 * margin lies.
 */
#include "pdf_kolim/page_predicates.h"

#include <cmath>

#include "pdf_kolim/text_helpers.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

bool looks_like_prose(std::span<const std::vector<std::string>> rows) {
  std::size_t cells = 0, lower_start = 0, clause_end = 0, leaders = 0;
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      const std::string_view text = platform::unicode::trim_white_space(cell);
      if (text.empty()) continue;
      ++cells;
      if (text.front() >= 'a' && text.front() <= 'z') ++lower_start;
      if (text.back() == ',' || text.back() == ';') ++clause_end;
      // After trimming, only dots and blanks are left, as in ". . . .".
      if (text.find_first_not_of(". ") == std::string_view::npos) ++leaders;
    }
  }
  // Too few cells make the shares meaningless, so small tables are never called prose.
  if (cells < 10) return false;
  const double n = static_cast<double>(cells);
  // One share above its limit is enough, and equality does not count: of 20 cells it takes 6
  // lower-case starts, 3 clause ends or 3 leaders.
  return static_cast<double>(lower_start) > 0.25 * n || static_cast<double>(clause_end) > 0.12 * n ||
         static_cast<double>(leaders) > 0.1 * n;
}

bool is_numbered_marker(std::span<const std::string> words, std::size_t index) {
  if (index >= words.size()) return false;
  const std::string& word = words[index];
  std::size_t digits = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
  // One to three digits must be followed by something: "12)" passes, "1234." and "12" do not. Text
  // after the mark is not examined, so "3.a" passes as well.
  if (digits == 0 || digits > 3 || digits == word.size()) return false;
  return word[digits] == ')' || word[digits] == '.';
}

bool span_in_open_band(std::span<const TextSpan> spans, float lower, float upper,
                       const std::unordered_set<std::int32_t>& excluded_rows,
                       const std::unordered_set<std::size_t>& excluded_indices, std::size_t index) {
  if (index >= spans.size()) return false;
  const float y = spans[index].bbox.y;
  // Both limits are exclusive, and a NaN y fails here.
  if (!(y > lower && y < upper)) return false;
  // Rows are 3 units high and centred on multiples of 3: y 698 and 700 both give row 233. The
  // excluded set must be built with the same rounding.
  const auto row = platform::saturating_cast<std::int32_t>(std::round(y / 3.0f));
  return !excluded_rows.contains(row) && !excluded_indices.contains(index);
}

bool is_repeated_margin_text(float page_height, const std::unordered_set<std::string>& repeated_texts,
                             std::string_view text, const Rect& box) {
  // On a page 800 high, the box must start above 680 or end below 120.
  const bool top = box.y > 0.85f * page_height;
  const bool bottom = box.y + box.height < 0.15f * page_height;
  if (!top && !bottom) return false;
  // The set has to hold texts already normalized by the same function, or nothing matches.
  return repeated_texts.contains(normalize_header_footer_text(text));
}

bool span_outside_table_regions(std::span<const TableRegion> regions, const TextSpan& span) {
  const Rect& b = span.bbox;
  // Blank spans and spans without a usable box are reported as not outside, the same answer as for
  // one inside a table.
  if (platform::unicode::trim_white_space(span.text).empty()) return false;
  if (!(b.width > 0) || !std::isfinite(b.width) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  const float cx = b.center_x();
  const float cy = b.center_y();
  for (const auto& region : regions) {
    if (!region.is_table) continue;
    const Rect& r = region.bbox;
    // The span's centre decides, with 2 units of slack at the sides and bottom and 14 at the top.
    // For a region at y 100 with height 200, centres from 98 to 314 are inside.
    if (cx >= r.x - 2 && cx <= r.x + r.width + 2 && cy >= r.y - 2 && cy <= r.y + r.height + 14) return false;
  }
  return true;
}

std::size_t count_spans_left_of(std::span<const TextSpan> spans, float reference_x, float split_x) {
  std::size_t count = 0;
  for (const auto& span : spans) {
    const float cx = span.bbox.center_x();
    // A NaN centre fails the comparison and is not counted.
    if (cx < split_x && std::fabs(cx - reference_x) <= 5000.0f) ++count;
  }
  return count;
}

// Counts list entries, not occurrences: a text found twice adds one, a text listed twice adds two,
// and an empty text is found in any haystack.
std::size_t count_contained_texts(std::span<const std::string> texts, std::string_view haystack) {
  std::size_t count = 0;
  for (const auto& text : texts)
    if (haystack.find(text) != std::string_view::npos) ++count;
  return count;
}

namespace {
bool is_token_edge(char c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ': case '%': case '(': case ')': case '/': case '<':
    case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}
}  // namespace

// True for a standalone "BT" as well as for "Do". In "/Im0 Do" the match is at index 5, after a
// blank and at the end of the content.
bool content_has_do_operator(std::string_view content) {
  if (content.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < content.size(); ++i) {
    const bool bt = content[i] == 'B' && content[i + 1] == 'T';
    const bool d = content[i] == 'D' && content[i + 1] == 'o';
    if (!bt && !d) continue;
    // The start and end of the content count as edges; inside it, a longer word such as "Done" is
    // passed over.
    if (i > 0 && !is_token_edge(content[i - 1])) continue;
    if (i + 2 < content.size() && !is_token_edge(content[i + 2])) continue;
    return true;
  }
  return false;
}

}  // namespace pdf_kolim
