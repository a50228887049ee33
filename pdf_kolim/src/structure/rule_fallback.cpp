/*
 * Two entry points turn horizontal rules and the text between them into tables, and both end in
 * the same chain: normalize the rulings, detect tables, derive a gap limit from the tables' own
 * row heights, merge stacked tables, filter by row count. The fallback gives up when the page
 * draws a grid; the supplement pass looks at horizontal rules alone and checks its candidates
 * against tables already kept. Merging has to precede the row filter, so that two stacked tables
 * of two rows each can pass as one of four.
 */
#include "structure/rule_fallback.h"

#include <algorithm>
#include <cmath>

#include "document/spans/table_helpers.h"
#include "structure/rule_separated_tables.h"
#include "structure/rulings.h"

namespace pdf_kolim {
namespace {

constexpr float kThin = 2.0F;
constexpr float kMergeTolerance = 2.0F;
constexpr float kLeastGap = 3.0F;
constexpr float kSupplementReach = 24.0F;

// A median row height of 12 gives 18; no measurable table gives a median of 0 and so the floor of
// 3.
float stacked_gap(std::span<const ExtractedTable> tables) {
  const float g = 1.5F * median_row_height(tables);
  return g > kLeastGap ? g : kLeastGap;
}

// Whether the page draws a grid: a vertical rule crossing two horizontal
// rulings more than 2 pt apart, or a box.
bool draws_grid(std::span<const ExtractedPath> paths, std::span<const Ruling> horizontal) {
  for (const ExtractedPath& path : paths) {
    // Thin rules of either direction leave the loop before the box test, so a rule drawn as a flat
    // rectangle does not count as a box.
    if (is_horizontal_rule(path, kThin)) continue;
    if (is_vertical_rule(path, kThin)) {
      const Rect p = path.rendered_bbox();
      std::vector<float> ys;
      for (const Ruling& r : horizontal)
        if (p.y <= r.position && r.position <= p.y + p.height && r.start <= p.x + p.width && p.x <= r.end)
          ys.push_back(r.position);
      std::sort(ys.begin(), ys.end());
      std::size_t distinct = 0;
      float last = 0;
      // Each position is compared with the last one counted, not with its neighbour: 100, 101.5,
      // 103 counts 100 and 103.
      for (float y : ys)
        if (distinct == 0 || std::fabs(y - last) > kThin) ++distinct, last = y;
      if (distinct >= 2) return true;
      continue;
    }
    if (path.is_rectangle()) return true;
  }
  return false;
}

std::vector<ExtractedTable> taller_than_two_rows(std::vector<ExtractedTable> tables, bool filled_grid) {
  std::vector<ExtractedTable> out;
  for (ExtractedTable& t : tables)
    if (t.rows.size() > 2 && (!filled_grid || t.is_filled_grid())) out.push_back(std::move(t));
  return out;
}

}  // namespace

float median_row_height(std::span<const ExtractedTable> tables) {
  std::vector<float> heights = table_row_heights(tables);
  // NaN has no place in the ordering std::sort needs, so it must go first.
  std::erase_if(heights, [](float h) { return std::isnan(h); });
  if (heights.empty()) return 0.0F;
  std::sort(heights.begin(), heights.end());
  return heights[heights.size() / 2];
}

std::vector<ExtractedTable> horizontal_rule_fallback(std::span<const TextSpan> spans,
                                                     std::span<const ExtractedPath> paths,
                                                     const TableDetectionConfig& config) {
  std::vector<Ruling> horizontal = collect_rulings(paths).horizontal;
  if (horizontal.empty() || draws_grid(paths, horizontal)) return {};
  normalize_horizontal_rulings(horizontal);
  std::vector<ExtractedTable> tables = detect_rule_separated_tables(spans, horizontal, config);
  // Taken in its own statement because the next one moves the tables away, and the evaluation
  // order of call arguments is unspecified.
  const float gap = stacked_gap(tables);
  return taller_than_two_rows(merge_stacked_tables(std::move(tables), kMergeTolerance, gap), false);
}

std::vector<ExtractedTable> supplement_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                              const TableDetectionConfig& config,
                                              std::span<const ExtractedTable> kept) {
  if (kept.empty()) return {};
  std::vector<ExtractedPath> rules;
  for (const ExtractedPath& path : paths)
    if (is_horizontal_rule(path, kThin)) rules.push_back(path);
  std::vector<Ruling> horizontal = collect_rulings(rules).horizontal;
  if (horizontal.size() < 2) return {};
  normalize_horizontal_rulings(horizontal);
  std::vector<ExtractedTable> candidates = detect_rule_separated_tables(spans, horizontal, config);
  // Filtering comes first, so rejected candidates neither influence the gap limit nor get merged
  // into accepted ones.
  accept_supplement_tables(candidates, kept);
  const float gap = stacked_gap(candidates);
  return taller_than_two_rows(merge_stacked_tables(std::move(candidates), kMergeTolerance, gap), true);
}

void accept_supplement_tables(std::vector<ExtractedTable>& candidates, std::span<const ExtractedTable> kept) {
  std::erase_if(candidates, [&](const ExtractedTable& candidate) {
    if (!candidate.bbox) return true;
    const Rect& c = *candidate.bbox;
    for (const ExtractedTable& k_table : kept) {
      if (!k_table.bbox) continue;
      const Rect& k = *k_table.bbox;
      const float overlap = std::min(c.y + c.height, k.y + k.height) - std::max(c.y, k.y);
      if (overlap > 0.5F * c.height && k.x < c.x + c.width && c.x < k.x + k.width) return true;
    }
    // A second loop, since an overlap with any kept table must reject the candidate even if an
    // earlier kept table would accept it.
    for (const ExtractedTable& k_table : kept) {
      if (!k_table.bbox) continue;
      const Rect& k = *k_table.bbox;
      const float covered = std::min(c.x + c.width, k.x + k.width) - std::max(c.x, k.x);
      if (!(covered >= 0.8F * k.width)) continue;
      // Boxes that overlap vertically give a negative distance and pass. A candidate from y 300 to
      // 340 and a kept table starting at 360 are 20 apart, within reach.
      const float distance = (k.y + k.height < c.y) ? c.y - (k.y + k.height) : k.y - (c.y + c.height);
      if (distance <= kSupplementReach) return false;
    }
    return true;
  });
}

}  // namespace pdf_kolim
