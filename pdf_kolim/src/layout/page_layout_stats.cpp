#include "layout/page_layout_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim {

namespace {

bool less(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// The element at index n / 2 of the ascending order, by selection.
float median(std::vector<float> values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end(), less);
  return *mid;
}

constexpr float kRowStep = 5.0f;
constexpr float kBinWidth = 10.0f;
constexpr std::size_t kMinGapBins = 3;
constexpr std::size_t kMaxColumns = 4;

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
  sizes.reserve(chars.size());
  widths.reserve(chars.size());
  std::unordered_set<std::int32_t> keys;
  for (const TextChar& c : chars) {
    sizes.push_back(c.font_size);
    widths.push_back(c.bbox.width);
    keys.insert(platform::saturating_cast<std::int32_t>(std::round(c.bbox.y / kRowStep)));
  }
  stats.median_font_size = median(std::move(sizes));
  stats.median_char_width = median(std::move(widths));

  std::vector<float> rows;
  rows.reserve(keys.size());
  for (const std::int32_t k : keys) rows.push_back(static_cast<float>(k) * kRowStep);
  std::sort(rows.begin(), rows.end(), less);
  std::vector<float> gaps;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const float d = std::fabs(rows[k - 1] - rows[k]);
    if (d > 0.1f) gaps.push_back(d);
  }
  if (!gaps.empty()) stats.line_spacing = median(std::move(gaps));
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

}  // namespace pdf_kolim
