/*
 * Drops from a page's running text the spans whose content its tables already hold. One walk over
 * all cells gathers ids, trimmed texts, boxes and word counts; then each span is judged once, and
 * the survivors keep their order. Spans marked as side columns stay regardless. If any id was
 * gathered, ids alone decide. Otherwise a span goes when a cell box encloses it and the cell's
 * words cover it, or when it repeats a cell's text and its centre lies in a table.
 */
#include "document/page_text/table_span_suppression.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

// Height of the bands that index cells by y. It has to stay larger than the tolerance, because the
// lookup widens its range by just one band on each side.
constexpr float kBand = 18.0F;
constexpr float kTolerance = 0.1F;
// A cell reaching over more bands than this is checked for every span
// instead of being listed under each band.
constexpr std::int64_t kMaxIndexedBands = 1024;

// Works by whole code points, so Unicode white space of several bytes is removed as well. From the
// end it steps back to a lead byte before decoding.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(s, i))) break;
    begin = i;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(s, i))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Floor keeps negative positions in their own bands: 40 gives 2 and -5 gives -1. NaN goes to band
// 0, and the clamp keeps huge values within what the integer cast can represent.
std::int64_t band_of(float v) {
  const double b = std::floor(static_cast<double>(v) / kBand);
  if (std::isnan(b)) return 0;
  return static_cast<std::int64_t>(std::clamp(b, -9e15, 9e15));
}

// Rows are 3 units high and centred on multiples of 3, so y 99 and 100 share key 33 while 101 gets
// 34.
std::int64_t row_key(float y) {
  const double r = std::round(static_cast<double>(y) / 3.0);
  if (std::isnan(r)) return 0;
  return static_cast<std::int64_t>(std::clamp(r, -9e15, 9e15));
}

bool inside(const Rect& inner, const Rect& outer) {
  return outer.x - kTolerance <= inner.x && outer.x + outer.width + kTolerance >= inner.x + inner.width &&
         outer.y - kTolerance <= inner.y && outer.y + outer.height + kTolerance >= inner.y + inner.height;
}

bool contains_point(const Rect& r, float x, float y) {
  return r.x - kTolerance <= x && x <= r.x + r.width + kTolerance && r.y - kTolerance <= y &&
         y <= r.y + r.height + kTolerance;
}

// Spans of narrow columns beside the page's main columns.
std::vector<bool> protected_spans(const std::vector<TextSpan>& spans, const std::set<std::string, std::less<>>& cells) {
  std::vector<bool> out(spans.size(), false);
  // Pages with fewer than ten spans give too little evidence of columns, so nothing is protected.
  if (spans.size() <= 9) return out;
  std::vector<std::size_t> order(spans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].bbox.x < spans[b].bbox.x; });
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Left edges are compared with their neighbour, so a group can be wider than 15 in total:
    // edges 50, 60, 72 and 100 form one group of three and one of a single span.
    if (k == 0 || spans[order[k]].bbox.x - spans[order[k - 1]].bbox.x > 15) groups.emplace_back();
    groups.back().push_back(order[k]);
  }
  if (groups.size() < 2) return out;
  std::vector<std::size_t> rank(groups.size());
  for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
  std::stable_sort(rank.begin(), rank.end(),
                   [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
  const std::size_t gmax = groups[rank[0]].size();
  if (gmax <= 5) return out;
  std::size_t majors = 0;
  // A main column has more than half as many spans as the largest one. The largest always
  // qualifies, so the count is at least 1.
  for (const auto& g : groups) majors += g.size() * 2 > gmax;
  auto keys_of = [&](const std::vector<std::size_t>& g) {
    std::set<std::int64_t> keys;
    for (std::size_t i : g) keys.insert(row_key(spans[i].bbox.y));
    return keys;
  };
  std::set<std::int64_t> shared;
  if (majors == 1) {
    shared = keys_of(groups[rank[0]]);
  } else {
    // With several main columns, a row counts only if at least two of the two or three largest
    // groups have it. Each group's keys form a set, so several spans on one row count once.
    const std::size_t top = majors == 2 ? 2 : std::min<std::size_t>(3, groups.size());
    std::map<std::int64_t, int> seen;
    for (std::size_t r = 0; r < top; ++r)
      for (std::int64_t k : keys_of(groups[rank[r]])) ++seen[k];
    for (const auto& [k, n] : seen)
      if (n >= 2) shared.insert(k);
  }
  if (shared.size() < 4) return out;
  // Turns the outermost row keys back into the y range they cover: keys 20 to 60 give 58.5 to
  // 181.5.
  const double lo = 3.0 * static_cast<double>(*shared.begin()) - 1.5;
  const double hi = 3.0 * static_cast<double>(*shared.rbegin()) + 1.5;
  for (const auto& g : groups) {
    // A side column has at least two spans but less than half of the largest group. With a largest
    // group of 20, that means 2 to 9 spans.
    if (g.size() <= 1 || g.size() * 2 >= gmax) continue;
    std::vector<std::size_t> candidates;
    for (std::size_t i : g)
      if (lo < spans[i].bbox.y && spans[i].bbox.y < hi) candidates.push_back(i);
    if (candidates.size() <= 1) continue;
    for (std::size_t i : candidates) {
      const std::string_view t = trim(spans[i].text);
      // A span that repeats a cell's text is left unprotected, so the table can still claim it.
      if (!t.empty() && !cells.contains(t)) out[i] = true;
    }
  }
  return out;
}

}  // namespace

// Splits at Unicode white space and counts repeats: "a b a" gives a twice and b once.
WordBag word_bag(std::string_view text) {
  WordBag bag;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    if (platform::unicode::is_white_space(platform::utf8::next_code_point(text, i))) {
      if (start != std::string_view::npos) ++bag[std::string(text.substr(start, at - start))];
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // The last word has no white space after it to close it, so it is added here.
  if (start != std::string_view::npos) ++bag[std::string(text.substr(start))];
  return bag;
}

bool cell_words_cover(const WordBag& bag, const WordBag& words, bool partial) {
  // Words are used up from this copy, so a word occurring twice needs two occurrences in the bag.
  // An empty set of words is covered by any bag.
  WordBag left = bag;
  for (const auto& [word, count] : words) {
    for (std::uint32_t n = 0; n < count; ++n) {
      auto it = left.find(word);
      if (it != left.end() && it->second > 0) {
        --it->second;
        continue;
      }
      if (!partial) return false;
      // Searches the full bag and uses nothing up, so one longer word can serve several shorter
      // ones: "total" is found in "total:" when partial matches are allowed.
      const bool inside_longer = std::any_of(bag.begin(), bag.end(), [&](const auto& entry) {
        return entry.first.size() > word.size() && entry.first.find(word) != std::string::npos;
      });
      if (!inside_longer) return false;
    }
  }
  return true;
}

std::vector<TextSpan> suppress_table_spans(std::vector<TextSpan> spans, std::span<const ExtractedTable> tables) {
  if (tables.empty()) return spans;
  std::set<std::string, std::less<>> cell_texts;
  std::unordered_set<std::uint32_t> ids;
  struct Boxed {
    Rect box;
    WordBag words;
  };
  std::vector<Boxed> cells;
  std::unordered_map<std::string, std::vector<std::size_t>> by_text;
  std::map<std::int64_t, std::vector<std::size_t>> by_band;
  std::vector<std::size_t> wide;
  for (const ExtractedTable& table : tables) {
    for (const TableRow& row : table.rows) {
      for (const TableCell& cell : row.cells) {
        const std::string_view t = trim(cell.text);
        if (!t.empty()) cell_texts.emplace(t);
        // Only tables with a box contribute ids, so a table without one does not switch the page
        // to matching by id.
        if (table.bbox)
          for (const TextSpan& s : cell.spans)
            if (s.mcid) ids.insert(*s.mcid);
        // A cell without a box has already given its text and ids, but it cannot take part in the
        // matching by box or words.
        if (!cell.bbox) continue;
        const std::size_t pos = cells.size();
        WordBag words;
        for (const TextSpan& s : cell.spans)
          for (const auto& [w, n] : word_bag(s.text)) words[w] += n;
        cells.push_back(Boxed{*cell.bbox, std::move(words)});
        if (!t.empty()) by_text[std::string(t)].push_back(pos);
        const std::int64_t b0 = band_of(cell.bbox->y), b1 = band_of(cell.bbox->y + cell.bbox->height);
        // Listing a cell under each band costs time and memory in proportion to its height, which
        // malformed coordinates could make enormous. The limit is reached at about 18,400 units.
        if (b1 - b0 > kMaxIndexedBands) {
          wide.push_back(pos);
        } else {
          for (std::int64_t b = b0; b <= b1; ++b) by_band[b].push_back(pos);
        }
      }
    }
  }
  // Has to run before the loop below, which moves the spans away one by one.
  const std::vector<bool> keep_always = protected_spans(spans, cell_texts);

  std::vector<TextSpan> kept;
  kept.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    TextSpan& span = spans[i];
    bool remove = false;
    if (keep_always[i]) {
      remove = false;
    } else if (!ids.empty()) {
      // In this mode a span without an id stays, even if it lies inside a cell.
      remove = span.mcid && ids.contains(*span.mcid);
    } else {
      const std::string_view t = trim(span.text);
      const WordBag words = word_bag(t);
      auto covers_partially = [&](std::size_t c) {
        return inside(span.bbox, cells[c].box) && cell_words_cover(cells[c].words, words, true);
      };
      // One extra band on each side catches cells that touch the span only through the tolerance.
      // A span at y 35.95 is in band 1, while a cell starting at 36 is listed from band 2.
      const std::int64_t lo = band_of(span.bbox.y) - 1, hi = band_of(span.bbox.y + span.bbox.height) + 1;
      for (auto it = by_band.lower_bound(lo); !remove && it != by_band.end() && it->first <= hi; ++it)
        remove = std::any_of(it->second.begin(), it->second.end(), covers_partially);
      if (!remove) remove = std::any_of(wide.begin(), wide.end(), covers_partially);
      // Second chance for a span that no cell box encloses: its trimmed text has to equal a cell's
      // text and its centre has to lie in some table. The words must then match whole, since the
      // box gives no support.
      if (!remove && !t.empty()) {
        if (auto found = by_text.find(std::string(t)); found != by_text.end()) {
          const float cx = span.bbox.x + span.bbox.width / 2, cy = span.bbox.y + span.bbox.height / 2;
          const bool in_table = std::any_of(tables.begin(), tables.end(), [&](const ExtractedTable& table) {
            return table.bbox && contains_point(*table.bbox, cx, cy);
          });
          if (in_table)
            remove = std::any_of(found->second.begin(), found->second.end(),
                                 [&](std::size_t c) { return cell_words_cover(cells[c].words, words, false); });
        }
      }
    }
    if (!remove) kept.push_back(std::move(span));
  }
  return kept;
}

}  // namespace pdf_kolim
