/*
 * Filters a page's paths and text spans down to the tables a conversion keeps. Control runs
 * through spatial_conversion_tables: it gates on the number of primitives, runs the spatial
 * detector over word spans where the caller gave them, merges stacked results and drops
 * implausible ones. When nothing survives and the config allows it, relaxed_text_tables retries
 * with looser columns, taking the same AlignedTextShared object as the first run. The remaining
 * functions keep no state between calls and prepare inputs: primitive filtering, right-to-left
 * shares, detector settings and a missing box for a structure table.
 */
#include "document/tables/conversion_table_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "document/spans/table_helpers.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/page_predicates.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "structure/page_columns.h"
#include "structure/path_regions.h"
#include "structure/aligned_text_shared.h"
#include "structure/rule_separated_tables.h"
#include "structure/spatial_table_detector_driver.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::document";
// Compared with a strict `>`: 3 right-to-left spans of 10 still pass, 4 of 10 do not.
constexpr float kRtlShareLimit = 0.3F;
// Inclusive: a page with 0 to 3 primitives has its right-to-left share checked before the detector
// runs.
constexpr std::size_t kFewPrimitives = 3;
constexpr std::size_t kRelaxedMinRows = 3;

std::vector<std::vector<std::string>> cell_texts(const ExtractedTable& table) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(table.rows.size());
  for (const TableRow& row : table.rows) {
    auto& out = rows.emplace_back();
    out.reserve(row.cells.size());
    for (const TableCell& cell : row.cells) out.push_back(cell.text);
  }
  return rows;
}

// The kept tables of a detector run, with the filtered-candidates record.
std::vector<ExtractedTable> keep_plausible(std::vector<ExtractedTable> tables, std::size_t& dropped) {
  std::vector<ExtractedTable> kept;
  for (ExtractedTable& t : tables)
    if (is_kept_conversion_table(t)) kept.push_back(std::move(t));
  // Moving a table out leaves its slot in `tables`, so size() still counts every candidate and the
  // difference is the number rejected.
  dropped = tables.size() - kept.size();
  return kept;
}

// The second try, on text columns. Where the page has vertical rulings, the search is confined to
// the band of height they cover; otherwise every detection span takes part.
std::vector<ExtractedTable> relaxed_text_tables(const SpatialTableInput& input,
                                                std::span<const TextSpan> detection_spans, AlignedTextShared& shared) {
  const TableDetectionConfig relaxed = relaxed_table_config(input.config);
  std::vector<TextSpan> banded;
  std::span<const TextSpan> spans = detection_spans;
  // Inverted infinities let the first ruling set both ends of the band.
  float y_min = std::numeric_limits<float>::infinity();
  float y_max = -std::numeric_limits<float>::infinity();
  bool any_vertical = false;
  for (const ExtractedPath* path : vertical_ruling_paths(input.primitives)) {
    const Rect r = path->rendered_bbox();
    any_vertical = true;
    y_min = std::min(y_min, r.y);
    y_max = std::max(y_max, r.y + r.height);
  }
  if (any_vertical) {
    for (const TextSpan& s : detection_spans) {
      // A span belongs to the band by its vertical centre, with 5 units of slack. For rulings from
      // y 100 to 300, a span at y 90 with height 12 has its centre at 96 and stays, though it
      // starts outside.
      const float centre = s.bbox.y + s.bbox.height / 2.0F;
      if (centre >= y_min - 5.0F && centre <= y_max + 5.0F) banded.push_back(s.clone());
    }
    LOG_DEBUG(kTarget, "Text fallback (page {}): V-lines Y=[{:.1f},{:.1f}] \u2014 filtered {} spans to {}",
              input.page_index, y_min, y_max, detection_spans.size(), banded.size());
    // `spans` now views `banded`, which must not grow or go away before the detector has run.
    spans = banded;
  }
  std::vector<ExtractedTable> found = detect_page_columns(spans, relaxed, &shared);
  std::vector<ExtractedTable> kept;
  // Loose settings call for stronger evidence: a result of two rows is dropped here, while the
  // first run sets no such minimum.
  for (ExtractedTable& t : found)
    if (t.rows.size() >= kRelaxedMinRows && is_kept_conversion_table(t)) kept.push_back(std::move(t));
  if (!kept.empty())
    LOG_DEBUG(kTarget,
              "Text-only relaxed fallback found {} table(s) on page {} ({} filtered by is_real_grid) \u2014 issue #486",
              kept.size(), input.page_index, found.size() - kept.size());
  return kept;
}

}  // namespace

std::vector<ExtractedPath> table_primitives(std::span<const ExtractedPath> paths) {
  std::vector<ExtractedPath> out;
  for (const ExtractedPath& p : paths)
    if (is_table_primitive(p)) out.push_back(p);
  return out;
}

std::vector<ExtractedPath> table_primitives(std::vector<ExtractedPath>&& paths) {
  std::erase_if(paths, [](const ExtractedPath& p) { return !is_table_primitive(p); });
  return std::move(paths);
}

// No range starts below U+0590, which is what lets callers skip ASCII without asking.
bool is_rtl_table_code_point(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// One right-to-left character is enough to mark the whole span.
bool span_has_rtl_text(const TextSpan& span) {
  // ASCII is never right-to-left: its runs are skipped a word at a time and
  // only multi-byte sequences are decoded.
  std::size_t pos = platform::utf8::first_non_ascii(span.text);
  while (pos < span.text.size()) {
    if (is_rtl_table_code_point(platform::utf8::next_code_point(span.text, pos))) return true;
    pos = platform::utf8::first_non_ascii(span.text, pos);
  }
  return false;
}

float rtl_share(std::size_t rtl_spans, std::size_t spans) {
  // The floor of 1 turns an empty list into 0 / 1 instead of 0 / 0, whose NaN would slip through
  // every limit test.
  return static_cast<float>(rtl_spans) / static_cast<float>(std::max<std::size_t>(spans, 1));
}

// Counts spans, not characters: a one-letter Hebrew span weighs as much as a long Latin one.
float rtl_span_share(std::span<const TextSpan> spans) {
  std::size_t rtl = 0;
  for (const TextSpan& s : spans)
    if (span_has_rtl_text(s)) ++rtl;
  return rtl_share(rtl, spans.size());
}

TableDetectionConfig conversion_table_config(const ConversionOptions& options, bool allow_text_fallback) {
  TableDetectionConfig config = options.table_detection.value_or(TableDetectionConfig{});
  // The caller's flag overrides whatever the options carried.
  config.text_column_fallback = allow_text_fallback;
  return config;
}

TableDetectionConfig relaxed_table_config(TableDetectionConfig config) {
  // Each limit moves in one direction, so a setting already past the bound is kept: max_columns 15
  // becomes 25 but 40 stays, and column_tolerance 15 becomes 10 but 5 stays.
  config.max_columns = std::max<std::uint64_t>(config.max_columns, 25);
  config.column_tolerance = std::min(config.column_tolerance, 10.0F);
  config.column_merge_distance = std::max(config.column_merge_distance, 30.0F);
  return config;
}

void fill_structure_table_box(ExtractedTable& table, std::span<const TextSpan> spans) {
  if (table.bbox) return;
  std::unordered_set<std::uint32_t> ids;
  extend_with_cell_mcids(ids, table.rows);
  // The box starts inside out, so with no matching span x1 stays below x0 and the last test leaves
  // the table without a box.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (const TextSpan& s : spans) {
    if (!s.mcid || !ids.contains(*s.mcid)) continue;
    x0 = std::min(x0, s.bbox.x);
    y0 = std::min(y0, s.bbox.y);
    x1 = std::max(x1, s.bbox.x + s.bbox.width);
    y1 = std::max(y1, s.bbox.y + s.bbox.height);
  }
  if (x1 > x0 && y1 > y0) table.bbox = Rect{x0, y0, x1 - x0, y1 - y0};
}

bool is_kept_conversion_table(const ExtractedTable& table) {
  // Tested first so that cell texts are copied just for real grids.
  if (!is_real_grid(table)) return false;
  const auto rows = cell_texts(table);
  return !looks_like_prose(rows);
}

std::vector<ExtractedTable> spatial_conversion_tables(const SpatialTableInput& input) {
  const std::size_t count = input.primitives.size();
  // Exactly 1500 primitives still go through; above that the text fallback is skipped too.
  if (count > kMaxTablePrimitives) {
    LOG_DEBUG(kTarget, "Page {} has {} line/rect paths (> {}) \u2014 skipping spatial table sweep", input.page_index,
              count, kMaxTablePrimitives);
    return {};
  }
  const TableDetectionConfig& config = input.config;
  const bool allow = config.text_column_fallback;
  // Without primitives there is work left only if both strategies read text or the fallback is
  // allowed.
  if (count == 0) {
    const bool text_modes =
        config.horizontal_strategy == TableStrategy::Text && config.vertical_strategy == TableStrategy::Text;
    if (!text_modes) {
      if (!allow) return {};
      LOG_DEBUG(kTarget, "No ruling lines on page {} \u2014 using text-only spatial fallback (issue #486)",
                input.page_index);
    }
  }
  if (allow && count <= kFewPrimitives) {
    // Measured on the caller's spans, not the word spans used for detection below.
    const float share = rtl_span_share(input.spans);
    if (share > kRtlShareLimit) {
      LOG_DEBUG(kTarget,
                "Declining spatial table detection on page {} \u2014 {:.0f}% RTL spans and                      only {} "
                "table primitives",
                input.page_index, share * 100.0F, count);
      return {};
    }
  }
  const std::span<const TextSpan> detection = input.word_spans.empty() ? input.spans : input.word_spans;
  // The relaxed run below sees the same spans and row tolerance: the rows
  // found by the first are kept for it.
  AlignedTextShared shared{detection, config.row_tolerance};
  // Stacked pieces are joined before the filter, so they are judged as one table.
  std::vector<ExtractedTable> found =
      merge_stacked_tables(detect_spatial_tables(detection, input.primitives, config, &shared), 2.0F, 3.0F);
  // Taken before `found` is moved from.
  const std::size_t n = found.size();
  std::size_t dropped = 0;
  std::vector<ExtractedTable> kept = keep_plausible(std::move(found), dropped);
  if (dropped > 0)
    LOG_DEBUG(kTarget, "Spatial table detection: filtered {} non-real-grid candidates on page {} ({} kept)", dropped,
              input.page_index, kept.size());
  else if (n > 0)
    LOG_DEBUG(kTarget, "Found {} table(s) via hybrid spatial detection for page {}", n, input.page_index);
  if (!allow) return kept;
  // Blocks just the retry: tables from the first run are still returned.
  if (input.has_structure_tree) {
    LOG_DEBUG(kTarget, "Text-only spatial fallback skipped for page {} \u2014 document has a structure tree (tagged PDF)",
              input.page_index);
    return kept;
  }
  // The ready count refers to word_spans, so it serves only when those are the detection spans;
  // otherwise the spans are scanned.
  const float share = !input.word_spans.empty() && input.rtl_word_spans
                          ? rtl_share(*input.rtl_word_spans, input.word_spans.size())
                          : rtl_span_share(detection);
  if (share > kRtlShareLimit) {
    LOG_DEBUG(kTarget, "Text-only spatial fallback skipped for page {} \u2014 {:.0f}% RTL spans (threshold 30%)",
              input.page_index, share * 100.0F);
    return kept;
  }
  if (!kept.empty()) return kept;
  return relaxed_text_tables(input, detection, shared);
}

}  // namespace pdf_kolim
