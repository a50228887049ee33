#include "layout/page_layout_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "layout/sorting/run_merge_sort.h"
#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim {

namespace {

bool less(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// The element at index n / 2 of the ascending order, by selection.
float median(std::vector<float> values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  // Without a NaN, plain < gives every comparison the same answer, and so
  // the same selection, for a cheaper compare.
  if (std::none_of(values.begin(), values.end(), [](float v) { return std::isnan(v); })) {
    std::nth_element(values.begin(), mid, values.end());
  } else {
    std::nth_element(values.begin(), mid, values.end(), [](float a, float b) { return less(a, b); });
  }
  return *mid;
}

constexpr float kRowStep = 5.0f;
constexpr float kBinWidth = 10.0f;
constexpr std::size_t kMinGapBins = 3;
constexpr std::size_t kMaxColumns = 4;

std::int32_t row_key(float y) { return platform::saturating_cast<std::int32_t>(std::round(y / kRowStep)); }

// Below this many rows a sort is as cheap as finding runs.
constexpr std::size_t kFewRows = 256;

// The distinct row keys, ascending. Neighbours in reading order mostly
// share a row, so repeats are dropped before the sort. Rows are then met
// one way down a column, and again down the next: a few runs the way the
// first step goes, which merge in linear passes (and are turned if they
// fall) rather than sorting.
std::vector<std::int32_t> distinct_rows(std::vector<std::int32_t> keys) {
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() < kFewRows) {
    std::sort(keys.begin(), keys.end());
  } else if (keys[1] < keys[0]) {
    if (merge_ascending_runs(keys, std::greater<>(), kMaxMergedRuns)) std::reverse(keys.begin(), keys.end());
    else std::sort(keys.begin(), keys.end());
  } else if (!merge_ascending_runs(keys, std::less<>(), kMaxMergedRuns)) {
    std::sort(keys.begin(), keys.end());
  }
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// The median gap over 0.1 between neighbouring rows, 12 without one;
// `row(k)` is the k-th ascending row position (a key times the row step;
// keys past 2^24 may share a position). The gaps are listed in one
// allocation, sized for the most there can be.
template <class RowAt>
float line_spacing_of(std::size_t count, RowAt row) {
  if (count < 2) return 12.0f;
  std::vector<float> gaps;
  gaps.reserve(count - 1);
  float previous = row(0);
  for (std::size_t k = 1; k < count; ++k) {
    const float r = row(k);
    const float d = std::fabs(previous - r);
    previous = r;
    if (d > 0.1f) gaps.push_back(d);
  }
  return gaps.empty() ? 12.0f : median(std::move(gaps));
}

float row_position(std::int32_t key) { return static_cast<float>(key) * kRowStep; }

std::vector<float> row_positions(const std::vector<std::int32_t>& keys) {
  // Converting and scaling keep the keys' order.
  std::vector<float> rows;
  rows.reserve(keys.size());
  for (const std::int32_t k : keys) rows.push_back(row_position(k));
  return rows;
}

// Left edges in 10-unit bins; a run of 3 or more nearly empty bins between
// text bins separates two columns. Only occupied bins are stored, so a
// huge page width costs nothing.
std::size_t estimate_columns(std::span<const TextChar> chars, float page_width) {
  const auto bins = platform::saturating_cast<std::size_t>(std::ceil(page_width / kBinWidth));
  if (bins == 0) return 1;
  std::map<std::size_t, std::size_t> counts;
  for (const TextChar& c : chars) {
    const auto bin = platform::saturating_cast<std::size_t>(std::floor(c.bbox.x / kBinWidth));
    if (bin < bins) ++counts[bin];
  }
  std::size_t peak = 0;
  for (const auto& [bin, count] : counts) peak = std::max(peak, count);
  const auto low = static_cast<std::size_t>(std::floor(0.1 * static_cast<double>(peak)));
  // Every bin between two neighbouring text bins is a gap bin.
  std::size_t separators = 0;
  bool seen_text = false;
  std::size_t previous = 0;
  for (const auto& [bin, count] : counts) {
    if (count <= low) continue;
    if (seen_text && bin - previous - 1 >= kMinGapBins) ++separators;
    seen_text = true;
    previous = bin;
  }
  return std::min(separators + 1, kMaxColumns);
}

}  // namespace

float median_char_width(std::vector<float> widths) {
  if (widths.empty()) return 0.0f;
  return median(std::move(widths));
}

PdfResult<PageLayoutStats> analyze_page_layout(std::span<const TextChar> chars, const Rect& page) {
  if (chars.empty()) return std::unexpected(PdfError(PdfError::LayoutAnalysis{"Cannot analyze empty page"}));
  PageLayoutStats stats;
  std::vector<float> sizes, widths;
  std::vector<std::int32_t> keys;
  sizes.reserve(chars.size());
  widths.reserve(chars.size());
  keys.reserve(chars.size());
  for (const TextChar& c : chars) {
    sizes.push_back(c.font_size);
    widths.push_back(c.bbox.width);
    keys.push_back(row_key(c.bbox.y));
  }
  stats.median_font_size = median(std::move(sizes));
  stats.median_char_width = median(std::move(widths));

  const std::vector<float> rows = row_positions(distinct_rows(std::move(keys)));
  stats.line_spacing = line_spacing_of(rows.size(), [&](std::size_t k) { return rows[k]; });
  stats.chars_per_row = static_cast<float>(chars.size()) / static_cast<float>(rows.size());
  float sum = 0.0f;
  for (const float r : rows) sum += r;
  const float mean = sum / static_cast<float>(rows.size());
  float spread = 0.0f;
  for (const float r : rows) spread += (r - mean) * (r - mean);
  stats.row_variance = spread / static_cast<float>(rows.size());

  stats.column_count = estimate_columns(chars, page.width);
  stats.page_width = page.width;
  stats.page_height = page.height;
  return stats;
}

void GlyphMedians::add_row(float y) {
  have_y_ = true;
  last_y_ = std::bit_cast<std::uint32_t>(y);
  keys_.push_back(row_key(y));
}

PdfResult<PageTextMedians> GlyphMedians::finish() && {
  if (sizes_.total() == 0) return std::unexpected(PdfError(PdfError::LayoutAnalysis{"Cannot analyze empty page"}));
  PageTextMedians out;
  out.median_font_size = sizes_.median();
  // The row positions are read off the keys, not listed.
  const std::vector<std::int32_t> keys = distinct_rows(std::move(keys_));
  out.line_spacing = line_spacing_of(keys.size(), [&](std::size_t k) { return row_position(keys[k]); });
  return out;
}

PdfResult<PageTextMedians> page_glyph_medians(std::span<const TextSpan> spans, const PageGlyphs& page) {
  GlyphMedians medians(spans.size());
  for (std::size_t s = 0; s < spans.size(); ++s) medians.add(page.starts[s + 1] - page.starts[s], page.rows[s]);
  return std::move(medians).finish();
}

}  // namespace pdf_kolim
