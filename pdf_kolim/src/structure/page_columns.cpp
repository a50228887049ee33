#include "structure/page_columns.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "platform/float_order.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "pdf_kolim/converters/shared_checks.h"
#include "document/spans/conversion_selections.h"
#include "structure/aligned_text_shared.h"
#include "structure/aligned_text_tables.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::structure::spatial_table_detector";
constexpr float kOutlierDistance = 5000.0F;
constexpr std::uint64_t kShortestGapBins = 10;

float centre_x(const TextSpan& s) { return s.bbox.x + s.bbox.width * 0.5F; }

float bin_x(float left, std::uint64_t bin) { return left + kPageColumnBinWidth * static_cast<float>(bin); }

void warn_too_wide(float width) {
  LOG_WARN(kTarget,
           "detect_page_columns: page_width {:.0f} still exceeds safe limit after outlier filtering, falling back "
           "to single column",
           width);
}

}  // namespace

bool is_column_gutter(float left, std::span<const ColumnGap> gaps, float bin_width, float right,
                      std::span<const TextSpan> spans, float min_width, std::size_t g) {
  if (g >= gaps.size()) return false;
  // The gap with its neighbours is all the test looks at.
  std::array<ColumnRun, 3> window{};
  std::size_t count = 0, at = 0;
  if (g > 0) window[count++] = {gaps[g - 1].first_bin, gaps[g - 1].bin_count};
  at = count;
  window[count++] = {gaps[g].first_bin, gaps[g].bin_count};
  if (g + 1 < gaps.size()) window[count++] = {gaps[g + 1].first_bin, gaps[g + 1].bin_count};
  const ColumnRuns runs{std::span<const ColumnRun>(window.data(), count), bin_width, left, right, min_width};
  return gap_has_text_either_side(runs, spans, at);
}

namespace {

// The columns, or the too-wide extent that stopped the search (warned by
// the caller, once per search).
PageColumnSearch search_page_columns(std::span<const TextSpan> spans) {
  if (spans.empty()) return {};
  // A gutter needs a span of body-text width beside it: a page without one
  // (a table of short cells, a list of words) has no gutter to find, and
  // only a too-wide extent to report. The extent of every span is no
  // narrower than that of the inliers: when it fits, so does theirs, and
  // neither the median nor the inliers are needed.
  const bool body_width = std::any_of(spans.begin(), spans.end(),
                                      [](const TextSpan& s) { return s.bbox.width >= kBodyTextMinWidth; });
  if (!body_width) {
    float left = FLT_MAX, right = -FLT_MAX;
    for (const TextSpan& s : spans) {
      if (s.bbox.x < left) left = s.bbox.x;
      if (const float r = s.bbox.x + s.bbox.width; r > right) right = r;
    }
    if (!(left < right) || right - left <= kMaxPageContentWidth) return {};
  }
  // One pass over the (large) span records; the rest works on these lists.
  std::vector<float> xs, rights, centres;
  xs.reserve(spans.size());
  rights.reserve(spans.size());
  centres.reserve(spans.size());
  for (const TextSpan& s : spans) {
    xs.push_back(s.bbox.x);
    rights.push_back(s.bbox.x + s.bbox.width);
    centres.push_back(centre_x(s));
  }
  std::vector<float> sorted = centres;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end(),
                   [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  const float median = *middle;
  // A NaN distance counts as an inlier.
  const auto inlier = [&](std::size_t i) { return !(std::fabs(centres[i] - median) > kOutlierDistance); };
  float left = FLT_MAX, right = -FLT_MAX;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!inlier(i)) continue;
    if (xs[i] < left) left = xs[i];
    if (rights[i] > right) right = rights[i];
  }
  if (!(left < right)) return {};
  const float width = right - left;
  if (width > kMaxPageContentWidth) return {{}, width};
  if (!body_width) return {};
  const std::uint64_t bins = platform::saturating_cast<std::uint64_t>(std::ceil(width * 0.5F)) + 1;
  // Coverage counts through a difference list: wide spans cost one step each.
  std::vector<std::int64_t> steps(bins + 1, 0);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!inlier(i)) continue;
    const std::uint64_t first = platform::saturating_cast<std::uint64_t>(std::floor((xs[i] - left) * 0.5F));
    const std::uint64_t end =
        std::min(platform::saturating_cast<std::uint64_t>(std::ceil((rights[i] - left) * 0.5F)), bins);
    if (first >= end) continue;
    ++steps[first];
    --steps[end];
  }
  std::vector<std::uint32_t> histogram(bins, 0);
  std::int64_t running = 0;
  for (std::uint64_t k = 0; k < bins; ++k) {
    running += steps[k];
    histogram[k] = static_cast<std::uint32_t>(std::min<std::int64_t>(running, UINT32_MAX));
  }
  std::vector<ColumnGap> gaps;
  std::uint64_t run_start = 0, run = 0;
  for (std::uint64_t k = 0; k < bins; ++k) {
    if (histogram[k] == 0) {
      if (run++ == 0) run_start = k;
      continue;
    }
    if (run >= kShortestGapBins) gaps.push_back({run_start, run});
    run = 0;
  }
  std::vector<ColumnGap> gutters;
  for (std::size_t g = 0; g < gaps.size(); ++g)
    if (is_column_gutter(left, gaps, kPageColumnBinWidth, right, spans, kBodyTextMinWidth, g)) gutters.push_back(gaps[g]);
  if (gutters.empty()) return {};
  const auto first_covered = std::find_if(histogram.begin(), histogram.end(), [](std::uint32_t n) { return n > 0; });
  if (first_covered == histogram.end()) return {};
  std::uint64_t c = static_cast<std::uint64_t>(first_covered - histogram.begin());
  std::vector<PageColumn> columns;
  for (const ColumnGap& gap : gutters) {
    if (gap.first_bin > c) columns.push_back({bin_x(left, c), bin_x(left, gap.first_bin)});
    c = gap.first_bin + gap.bin_count;
  }
  const std::uint64_t last = static_cast<std::uint64_t>(
      histogram.rend() - std::find_if(histogram.rbegin(), histogram.rend(), [](std::uint32_t n) { return n > 0; })) - 1;
  if (c <= last) columns.push_back({bin_x(left, c), bin_x(left, last + 1)});
  if (columns.size() < 2) return {};
  return {std::move(columns), std::nullopt};
}

}  // namespace

std::vector<PageColumn> page_columns(std::span<const TextSpan> spans) {
  PageColumnSearch found = search_page_columns(spans);
  if (found.too_wide) warn_too_wide(*found.too_wide);
  return std::move(found.columns);
}

std::vector<ExtractedTable> detect_page_columns(std::span<const TextSpan> spans, const TableDetectionConfig& config) {
  return detect_page_columns(spans, config, nullptr);
}

std::vector<ExtractedTable> detect_page_columns(std::span<const TextSpan> spans, const TableDetectionConfig& config,
                                                AlignedTextShared* shared) {
  if (spans.empty() || !config.enabled) return {};
  // The columns depend on the spans alone: a second search over the same
  // spans reads them from the shared record, and warns as the first did.
  std::vector<PageColumn> columns;
  if (shared && shared->serves(spans, config.row_tolerance)) {
    if (!shared->page_columns) shared->page_columns = search_page_columns(spans);
    if (shared->page_columns->too_wide) warn_too_wide(*shared->page_columns->too_wide);
    columns = shared->page_columns->columns;
  } else {
    columns = page_columns(spans);
  }
  if (columns.empty()) return detect_aligned_text_table(spans, config, shared);
  std::vector<ExtractedTable> tables;
  for (const PageColumn& column : columns) {
    const std::vector<TextSpan> inside = spans_in_horizontal_range(spans, column.left, column.right);
    if (inside.empty()) continue;
    for (ExtractedTable& t : detect_aligned_text_table(inside, config)) tables.push_back(std::move(t));
  }
  return tables;
}

}  // namespace pdf_kolim
