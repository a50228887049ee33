/*
 * Splits the content of a page with tables by position: a span belongs to a table when the centre
 * of its box falls in that table's zone. Both span selections go through centre_in_no_zone and
 * differ in which spans they admit. Pointers in the results lead into the caller's arrays, which
 * must outlive them.
 */
#include "document/spans/table_selection.h"

#include <cmath>

#include "document/spans/column_gutter_inputs.h"
#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"

namespace pdf_kolim {

namespace {

bool centre_in_no_zone(const TextSpan& s, std::span<const ExtractedTable> tables) {
  const float cx = s.bbox.x + 0.5f * s.bbox.width;
  const float cy = s.bbox.y + 0.5f * s.bbox.height;
  for (const ExtractedTable& t : tables) {
    if (in_table_zone(t, cx, cy)) return false;
  }
  return true;
}

}  // namespace

bool in_table_zone(const ExtractedTable& table, float cx, float cy) {
  if (!table.bbox) return false;
  const Rect& r = *table.bbox;
  // A box at x 100, y 200, 300 wide and 50 high has the zone x 98 to 402, y 198 to 264.
  // Comparisons with NaN are false, which keeps such points out.
  return r.x - 2.0f <= cx && cx <= r.x + r.width + 2.0f && r.y - 2.0f <= cy && cy <= r.y + r.height + 14.0f;
}

std::vector<const TextSpan*> spans_outside_tables(std::span<const TextSpan> spans,
                                                  std::span<const ExtractedTable> tables) {
  return spans::select_results<const TextSpan*>(
      spans.size(),
      [&](std::size_t k) {
        const TextSpan& s = spans[k];
        return s.bbox.width > 0.0f && !spans::is_blank_text(s.text) && centre_in_no_zone(s, tables);
      },
      [&](std::size_t k) { return &spans[k]; });
}

std::vector<const TextSpan*> measurable_spans_outside_tables(std::span<const TextSpan> spans,
                                                             std::span<const ExtractedTable> tables) {
  return spans::select_results<const TextSpan*>(
      spans.size(),
      [&](std::size_t k) {
        const TextSpan& s = spans[k];
        // The y check matters because a NaN centre lies in no zone and would otherwise pass as
        // outside the tables.
        return is_measurable_span(s) && std::isfinite(s.bbox.y) && centre_in_no_zone(s, tables);
      },
      [&](std::size_t k) { return &spans[k]; });
}

std::vector<std::pair<float, const ExtractedTable*>> table_top_edges(std::span<const ExtractedTable> tables) {
  std::vector<std::pair<float, const ExtractedTable*>> out;
  for (const ExtractedTable& t : tables) {
    if (t.bbox) out.emplace_back(t.bbox->y + t.bbox->height, &t);
  }
  return out;
}

std::vector<float> finite_map_values(const std::map<std::int32_t, float>& rows) {
  std::vector<float> out;
  for (const auto& [key, value] : rows) {
    // Dropped values leave no gap, so a result position says nothing about the key.
    if (std::isfinite(value)) out.push_back(value);
  }
  return out;
}

}  // namespace pdf_kolim
