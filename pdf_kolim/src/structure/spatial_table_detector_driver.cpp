// The detection driver: which table methods run for a strategy pair, in
// which order, and how their tables are filtered and joined.
#include "structure/spatial_table_detector_driver.h"

#include <algorithm>
#include <cstdint>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/table.h"
#include "platform/log.h"
#include "structure/page_columns.h"
#include "structure/path_regions.h"
#include "structure/region_tables.h"
#include "structure/rule_fallback.h"
#include "structure/ruled_tables.h"
#include "structure/rulings.h"
#include "structure/span_centre_index.h"

namespace pdf_kolim {
namespace {

// The vector is taken by value and handed back, so callers move their list in; the order of the
// tables that stay is unchanged.
std::vector<ExtractedTable> filled_grids(std::vector<ExtractedTable> tables) {
  std::erase_if(tables, [](const ExtractedTable& t) { return !t.is_filled_grid(); });
  return tables;
}

// The span index is built once and shared by all regions, and only after the grouping has found a
// region, so a page without path regions doesn't pay for it.
std::vector<ExtractedTable> region_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                          const TableDetectionConfig& config) {
  std::vector<ExtractedTable> out;
  const std::vector<PathRegion> regions = group_path_regions(paths, config.region_split_gap);
  if (regions.empty()) return out;
  const SpanCentreIndex index(spans);
  for (const PathRegion& region : regions) {
    auto found = build_region_table(spans, paths, region, config, index);
    std::move(found.begin(), found.end(), std::back_inserter(out));
  }
  return out;
}

// The comparisons are strict, so boxes that only share an edge do not overlap: x 0 to 10 against x
// 10 to 20 fails on 10 > 10.
bool overlaps(const Rect& c, const Rect& k) {
  return c.x + c.width > k.x && c.x < k.x + k.width && c.y + c.height > k.y && c.y < k.y + k.height;
}

// Edges count as inside here, so equal boxes contain each other. This catches what overlaps() lets
// through, such as a box of zero width lying on the other's edge.
bool contains(const Rect& outer, const Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

// Every span strictly overlapping a kept table's box: a text-column table
// holds spans and its box encloses theirs, so it would overlap a kept
// table and be dropped; the column search is then not run.
bool spans_all_in_kept_tables(std::span<const TextSpan> spans, std::span<const ExtractedTable> kept) {
  if (kept.empty()) return false;
  return std::all_of(spans.begin(), spans.end(), [&](const TextSpan& s) {
    return std::any_of(kept.begin(), kept.end(),
                       [&](const ExtractedTable& k) { return k.bbox && overlaps(s.bbox, *k.bbox); });
  });
}

// The rule and region methods are skipped past the path limit; the text
// methods still run.
bool within_path_limit(std::span<const ExtractedPath> paths) {
  // A count equal to the limit still runs the path methods.
  if (paths.size() <= limits::kMaxTablePrimitivePaths) return true;
  LOG_WARN(kTableDetectorTarget, "Table detection: {} paths exceed the limit of {}; ruled and region methods skipped",
           paths.size(), limits::kMaxTablePrimitivePaths);
  return false;
}

}  // namespace

bool fits_beside_kept_tables(const ExtractedTable& candidate, std::span<const ExtractedTable> kept) {
  // Cheap refusals come first; the box is dereferenced only after this line. A kept table without
  // a box cannot block a candidate.
  if (!candidate.has_tabular_content() || candidate.rows.size() < 3 || !candidate.bbox) return false;
  const Rect& c = *candidate.bbox;
  return std::none_of(kept.begin(), kept.end(), [&](const ExtractedTable& k) {
    return k.bbox && (overlaps(c, *k.bbox) || contains(c, *k.bbox) || contains(*k.bbox, c));
  });
}

std::vector<ExtractedTable> SpatialTableDetector::detect(std::span<const TextSpan> spans,
                                                         std::span<const ExtractedPath> paths,
                                                         const TableDetectionConfig& config) {
  return detect_spatial_tables(spans, paths, config, nullptr);
}

std::vector<ExtractedTable> detect_spatial_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                                  const TableDetectionConfig& config, AlignedTextShared* shared) {
  if (spans.empty() || !config.enabled) return {};
  const TableStrategy h = config.horizontal_strategy;
  const TableStrategy v = config.vertical_strategy;
  // With Text on both axes the column search is the whole result: paths are not looked at, and
  // text_column_fallback is not consulted.
  if (h == TableStrategy::Text && v == TableStrategy::Text) return detect_page_columns(spans, config, shared);
  // Asked once, after the Text return, because the check also logs its warning.
  const bool use_paths = within_path_limit(paths);
  if (h == TableStrategy::Lines && v == TableStrategy::Lines) {
    // Lines on both axes has no text stage to fall back on, so too many paths means no tables.
    if (!use_paths) return {};
    std::vector<ExtractedTable> ruled = detect_ruled_tables(spans, paths, config);
    // Emptiness is tested before the filter: ruled tables that all fail is_filled_grid still keep
    // the region method from running.
    if (!ruled.empty()) return filled_grids(std::move(ruled));
    return filled_grids(region_tables(spans, paths, config));
  }
  std::vector<ExtractedTable> kept;
  if (use_paths) {
    // Each method runs only when the one before it found nothing at all. The filter comes after
    // the choice, so a method whose tables are all dropped is not followed by the next one.
    kept = detect_ruled_tables(spans, paths, config);
    if (kept.empty()) kept = region_tables(spans, paths, config);
    if (kept.empty()) kept = horizontal_rule_fallback(spans, paths, config);
    kept = filled_grids(std::move(kept));
    if (!kept.empty()) {
      // The extra tables are collected apart and appended afterwards, since `kept` is an input of
      // the call. They do not go through filled_grids here.
      auto more = supplement_tables(spans, paths, config, kept);
      std::move(more.begin(), more.end(), std::back_inserter(kept));
    }
  }
  // Lines on either axis is enough to rule out the column search. When the path methods were
  // skipped, `kept` is empty and the search can still run.
  if (h != TableStrategy::Lines && v != TableStrategy::Lines && config.text_column_fallback &&
      !spans_all_in_kept_tables(spans, kept)) {
    // `kept` grows during the loop, so a candidate accepted early also blocks later ones that
    // overlap it.
    for (ExtractedTable& candidate : detect_page_columns(spans, config, shared))
      if (fits_beside_kept_tables(candidate, kept)) kept.push_back(std::move(candidate));
  }
  return kept;
}

}  // namespace pdf_kolim
