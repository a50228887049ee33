/*
 * Decides from geometry, marked-content ids and characters how spans relate to tables and to each
 * other. A span is matched to a table first by ids or by overlap with the cells' spans, and only
 * then by boxes, for tables that offer neither. find_table_for_span walks the tables directly,
 * while TableLookup flattens them once in its constructor and queries the flat entries with the
 * same two passes. Separate tests estimate the body font size, decide whether two spans need a
 * space, and recognise a raised reference number after a word.
 */
#include "pipeline/converters/span_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pipeline/converters/converter_text.h"
#include "text/cjk_seam.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr float kBodySizeFloor = 9.0F;
// Serves both as the fallback when no size counts and as the upper limit of the estimate.
constexpr float kDefaultBodySize = 12.0F;
constexpr float kTableBoxSlack = 2.0F;

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Wider than the converters' right-to-left set: Syriac to NKo and the
// Hebrew presentation forms count here too.
bool is_rtl(char32_t c) {
  return in(c, 0x0590, 0x07FF) || in(c, 0x08A0, 0x08FF) || in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFF);
}


// The loop ends because next_code_point moves `pos` past the character it reads. An empty text
// gives false.
template <typename Pred>
bool any_char(std::string_view text, Pred pred) {
  for (std::size_t pos = 0; pos < text.size();)
    if (pred(platform::utf8::next_code_point(text, pos))) return true;
  return false;
}

// The larger value, ignoring a NaN on one side (std::fmax, without the
// library call; every use takes the result with a positive constant, so
// the sign of a zero does not matter).
inline float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}

// Both edges are inclusive: a box at x 100 with width 50 takes x from 98 to 152. A NaN makes a
// comparison false, so the point is outside.
bool point_in_widened(float x, float y, const Rect& r) {
  return r.x - kTableBoxSlack <= x && x <= r.x + r.width + kTableBoxSlack && r.y - kTableBoxSlack <= y &&
         y <= r.y + r.height + kTableBoxSlack;
}

// Once one cell has a box, the point must lie in a cell box, and the table box alone no longer
// suffices. It decides by itself only for tables without rows or without cell boxes.
bool holds_by_box(const ExtractedTable& table, float x, float y) {
  if (!table.bbox || !point_in_widened(x, y, *table.bbox)) return false;
  if (table.rows.empty()) return true;
  bool any_cell_box = false;
  for (const TableRow& row : table.rows)
    for (const TableCell& cell : row.cells) {
      if (!cell.bbox) continue;
      any_cell_box = true;
      if (point_in_widened(x, y, *cell.bbox)) return true;
    }
  return !any_cell_box;
}

// Deferred means the table has neither usable ids nor cell spans, so only its boxes can answer,
// after every other table has been tried.
enum class TableTest { Holds, Misses, Deferred };

TableTest test_table(const TextSpan& s, const ExtractedTable& table) {
  if (table.rows.empty()) return TableTest::Deferred;
  bool lists_mcids = false, has_spans = false;
  for (const TableRow& row : table.rows)
    for (const TableCell& cell : row.cells) {
      lists_mcids = lists_mcids || !cell.mcids.empty();
      has_spans = has_spans || !cell.spans.empty();
    }
  // Ids are decisive when both sides have them: a span whose id is not listed misses, even if it
  // lies right on the table's text.
  if (lists_mcids && s.mcid) {
    for (const TableRow& row : table.rows)
      for (const TableCell& cell : row.cells)
        for (const std::uint32_t id : cell.mcids)
          if (id == *s.mcid) return TableTest::Holds;
    return TableTest::Misses;
  }
  if (!has_spans) return TableTest::Deferred;
  const float x = s.bbox.x, y = s.bbox.y, w = s.bbox.width;
  const float line_tolerance = max_of(s.font_size, 1.0F) * 0.5F;
  float overlap = 0;
  for (const TableRow& row : table.rows)
    for (const TableCell& cell : row.cells)
      for (const TextSpan& c : cell.spans) {
        if (!(std::fabs(c.bbox.y - y) <= line_tolerance)) continue;
        const float o = std::fmin(x + w, c.bbox.x + c.bbox.width) - std::fmax(x, c.bbox.x);
        // Disjoint spans give a negative `o`, which would otherwise eat into the overlap already
        // found.
        if (o > 0) overlap += o;
      }
  // Half the width must be covered by the sum over the cell spans: for a width of 100, pieces of
  // 30 and 25 suffice. A zero or NaN width misses.
  return w > 0 && overlap >= 0.5F * w ? TableTest::Holds : TableTest::Misses;
}

}  // namespace

// A direct match beats a box match regardless of table order: if table 0 is deferred and table 1
// holds the span, the result is 1. Within each pass the lowest index wins.
std::optional<std::size_t> find_table_for_span(const OrderedSpan& span, std::span<const ExtractedTable> tables) {
  const TextSpan& s = span.span;
  std::vector<std::size_t> deferred;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    switch (test_table(s, tables[i])) {
      case TableTest::Holds: return i;
      case TableTest::Deferred: deferred.push_back(i); break;
      case TableTest::Misses: break;
    }
  }
  for (const std::size_t i : deferred)
    if (holds_by_box(tables[i], s.bbox.x, s.bbox.y)) return i;
  return std::nullopt;
}

TableLookup::TableLookup(std::span<const ExtractedTable> tables) {
  entries_.reserve(tables.size());
  for (const ExtractedTable& table : tables) {
    Entry& e = entries_.emplace_back();
    e.has_rows = !table.rows.empty();
    e.bbox = table.bbox;
    for (const TableRow& row : table.rows)
      for (const TableCell& cell : row.cells) {
        e.lists_mcids = e.lists_mcids || !cell.mcids.empty();
        e.has_spans = e.has_spans || !cell.spans.empty();
        e.mcids.insert(e.mcids.end(), cell.mcids.begin(), cell.mcids.end());
        for (const TextSpan& c : cell.spans) e.span_boxes.push_back(c.bbox);
        if (cell.bbox) e.cell_boxes.push_back(*cell.bbox);
      }
    // find_in_tables looks ids up by binary search, which needs them sorted.
    std::sort(e.mcids.begin(), e.mcids.end());
    any_cell_spans_ = any_cell_spans_ || (e.has_rows && e.has_spans);
    any_cell_mcids_ = any_cell_mcids_ || (e.has_rows && e.lists_mcids);
    // A box with a NaN edge takes no point at all.
    if (const auto& b = e.bbox) {
      const float x0 = b->x - kTableBoxSlack, x1 = b->x + b->width + kTableBoxSlack;
      const float y0 = b->y - kTableBoxSlack, y1 = b->y + b->height + kTableBoxSlack;
      // The entry is already complete here; only the shared reach is left unchanged, so the valid
      // edges of such a box do not widen it.
      if (std::isnan(x0) || std::isnan(x1) || std::isnan(y0) || std::isnan(y1)) continue;
      reach_.x0 = std::min(reach_.x0, x0);
      reach_.x1 = std::max(reach_.x1, x1);
      reach_.y0 = std::min(reach_.y0, y0);
      reach_.y1 = std::max(reach_.y1, y1);
    }
  }
}

std::optional<std::size_t> TableLookup::find_in_tables(const TextSpan& s) const {
  // Without cell spans, and without ids on both sides, no table can match directly, so the first
  // pass is skipped.
  const bool any_first = any_cell_spans_ || (any_cell_mcids_ && s.mcid);
  for (std::size_t i = 0; any_first && i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (deferred(e, s)) continue;
    if (e.lists_mcids && s.mcid) {
      if (std::binary_search(e.mcids.begin(), e.mcids.end(), *s.mcid)) return i;
      continue;
    }
    // The sum runs in cell order, as in the table-by-table test.
    const float x = s.bbox.x, y = s.bbox.y, w = s.bbox.width;
    const float line_tolerance = max_of(s.font_size, 1.0F) * 0.5F;
    float overlap = 0;
    for (const Rect& c : e.span_boxes) {
      if (!(std::fabs(c.y - y) <= line_tolerance)) continue;
      const float o = std::fmin(x + w, c.x + c.width) - std::fmax(x, c.x);
      if (o > 0) overlap += o;
    }
    if (w > 0 && overlap >= 0.5F * w) return i;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!deferred(e, s)) continue;
    if (!e.bbox || !point_in_widened(s.bbox.x, s.bbox.y, *e.bbox)) continue;
    // An empty `cell_boxes` means no cell had a box, in which case the table box just tested is
    // enough.
    if (!e.has_rows || e.cell_boxes.empty()) return i;
    for (const Rect& r : e.cell_boxes)
      if (point_in_widened(s.bbox.x, s.bbox.y, r)) return i;
  }
  return std::nullopt;
}

// Takes the most frequent size, rounded to half points, among spans of at least 9 pt. A size of
// 10.2 doubles to 20.4 and falls into bucket 20 (10 pt); 10.3 doubles to 20.6 and falls into
// bucket 21 (10.5 pt).
float estimate_body_font_size(std::span<const OrderedSpan* const> spans, bool enabled) {
  if (!enabled) return kDefaultBodySize;
  // Half-point buckets: the usual sizes are counted in place, larger ones
  // (over 127.5 pt) sorted into runs.
  std::array<std::size_t, 256> small{};
  std::vector<std::uint32_t> large;
  bool any = false;
  std::uint32_t best = 0;
  std::size_t best_count = 0;
  // The leader is the smallest bucket of the highest count: kept up to
  // date as counts grow, so the buckets need no second walk.
  const auto add = [&](std::uint32_t bucket, std::size_t n) {
    if (bucket >= small.size()) {
      large.insert(large.end(), n, bucket);
      return;
    }
    const std::size_t count = small[bucket] += n;
    // On equal counts the smaller size leads: two spans of 9 pt and two of 10 pt give 9, whichever
    // came first.
    if (count > best_count || (count == best_count && bucket < best)) {
      best = bucket;
      best_count = count;
    }
  };
  // Spans mostly come in runs of one size: a size equal to the last one
  // (never a NaN) only lengthens the run, counted once it ends.
  float last_size = -1.0F;
  std::uint32_t run_bucket = 0;
  std::size_t run = 0;
  for (const OrderedSpan* span : spans) {
    const float size = span->span.font_size;
    if (size < kBodySizeFloor) continue;  // a NaN size is not below and counts, in bucket 0
    if (size == last_size) {
      ++run;
      continue;
    }
    if (run != 0) add(run_bucket, run);
    // Rounded half away from zero: in place for the usual sizes, where the
    // truncation and the fraction are exact; the library call otherwise.
    const float twice = 2.0F * size;
    std::uint32_t bucket;
    if (twice >= 0.0F && twice < 4194304.0F) {
      bucket = static_cast<std::uint32_t>(twice);
      if (twice - static_cast<float>(bucket) >= 0.5F) ++bucket;
    } else {
      bucket = platform::saturating_cast<std::uint32_t>(std::round(twice));
    }
    last_size = size;
    run_bucket = bucket;
    run = 1;
    any = true;
  }
  // A run is counted when the next size arrives, so the last one has to be added here.
  if (run != 0) add(run_bucket, run);
  if (!any) return kDefaultBodySize;
  std::sort(large.begin(), large.end());
  for (std::size_t i = 0; i < large.size();) {
    std::size_t j = i + 1;
    while (j < large.size() && large[j] == large[i]) ++j;
    // The strict comparison keeps ties with the smaller size, as in `add`; `large` is in ascending
    // order and its buckets exceed those in `small`.
    if (j - i > best_count) {
      best = large[i];
      best_count = j - i;
    }
    i = j;
  }
  // Capped at the default: a page mostly set in 14 pt yields 12.
  return std::fmin(static_cast<float>(best) * 0.5F, kDefaultBodySize);
}

bool needs_space_between_spans_full(const TextSpan& prev, const TextSpan& next) {
  if (std::fabs(prev.rotation_degrees - next.rotation_degrees) > 0.5F) return true;
  const float size = max_of(prev.font_size, next.font_size);
  const float gap = next.bbox.x - (prev.bbox.x + prev.bbox.width);
  // A step far to the left, or a next span ending at or before the start of the previous one,
  // suggests a new line. At 10 pt the first case needs a gap below -200.
  const bool wrap = gap < -20.0F * max_of(size, 6.0F) || next.bbox.x + next.bbox.width <= prev.bbox.x;
  const auto has_letter = [](std::string_view t) { return any_char(t, platform::unicode::is_alphabetic); };
  // A wrap has a negative gap, which the gap test would read as touching. Right-to-left text moves
  // left by nature, so it stays under the gap test, as do spans without a letter.
  const bool skip_gap_test = wrap && !any_char(prev.text, is_rtl) && !any_char(next.text, is_rtl) &&
                             (has_letter(prev.text) || has_letter(next.text));
  // At 10 pt the limit is 1.5: a gap of 1.5 gives no space, a gap of 1.6 goes on to the character
  // tests.
  if (!skip_gap_test && gap <= 0.15F * max_of(size, 1.0F)) return false;
  // Must precede the tests below, because back() and front() are undefined on an empty text.
  if (prev.text.empty() || next.text.empty()) return true;
  // An ASCII character on either side is neither CJK nor a seam sign.
  if (static_cast<unsigned char>(prev.text.back()) < 0x80 || static_cast<unsigned char>(next.text.front()) < 0x80)
    return true;
  const char32_t l = platform::utf8::last_code_point(prev.text), f = platform::utf8::first_code_point(next.text);
  return !joins_at_cjk_seam(l, f);
}

// Holds for a small number set close after a word in another font, such as a footnote mark.
// Conditions written as !(...) make a NaN operand fail the test. After 12 pt text the number must
// be smaller than 10.2 pt.
bool is_superscript_reference(const TextSpan& prev, const TextSpan& next) {
  if (!(std::fabs(prev.rotation_degrees - next.rotation_degrees) <= 0.5F)) return false;
  if (needs_space_between_spans(prev, next)) return false;
  if (prev.is_italic || next.is_italic || prev.font_name == next.font_name) return false;
  if (!(next.font_size > 0 && next.font_size < 0.85F * prev.font_size)) return false;
  const float gap = next.bbox.x - (prev.bbox.x + prev.bbox.width);
  if (!(gap > 0.5F && gap < 3.0F * max_of(max_of(prev.font_size, next.font_size), 1.0F))) return false;

  const std::string_view word = platform::unicode::trim_white_space_end(prev.text);
  if (word.empty()) return false;
  const char32_t last = platform::utf8::last_code_point(word);
  // Only the last character must be an ASCII lower-case letter; the two before it may be any
  // alphabetic characters.
  if (!(last >= 'a' && last <= 'z')) return false;
  std::size_t letters = 0;
  for (std::size_t end = word.size(); end > 0 && letters < 3;) {
    std::size_t pos = platform::utf8::previous_boundary(word, end);
    // Saved before the read below, which moves `pos` forward again; otherwise the walk would not
    // get any further back. "of" stops at two letters and is rejected.
    end = pos;
    if (!platform::unicode::is_alphabetic(platform::utf8::next_code_point(word, pos))) break;
    ++letters;
  }
  if (letters < 3) return false;
  const std::string_view number = leading_number_run(platform::unicode::trim_white_space_start(next.text));
  return !number.empty() && number[0] >= '0' && number[0] <= '9';
}

}  // namespace pdf_kolim
