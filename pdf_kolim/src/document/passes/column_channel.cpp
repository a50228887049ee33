#include "document/passes/column_channel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "document/passes/interval_order.h"
#include "document/spans/column_gutter_inputs.h"
#include "layout/positive_median.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kMinSpans = 8;
constexpr std::size_t kMinSweepSpans = 12;
constexpr float kMaxWidth = 100000.0f;
constexpr float kMinGap = 18.0f;
constexpr float kMinChannel = 6.0f;

// The single gap of 18 or more between the narrow spans, when it lies in
// the middle 30-70 % of the text.
std::optional<float> clean_gap(NarrowIntervals& text) {
  if (text.intervals.size() < kMinSpans) return std::nullopt;
  const IntervalGaps gaps = narrow_interval_gaps(text, kMinGap);
  if (gaps.count != 1) return std::nullopt;
  const float candidate = gaps.last_middle;
  const float position = (candidate - text.left) / text.extent;
  if (!(position >= kMiddleLow && position <= kMiddleHigh)) return std::nullopt;
  return candidate;
}

// The one channel of at least 6 units that at most 1 % of the narrow spans
// cross, with a quarter of them or more on either side.
std::optional<float> swept_channel(NarrowIntervals& text) {
  // An infinite extent is wider too.
  if (text.extent > kMaxWidth) return std::nullopt;
  const std::span<const SpanInterval> intervals = text.intervals;
  const std::size_t n = intervals.size();
  if (n < kMinSweepSpans) return std::nullopt;
  const auto allowed = static_cast<std::size_t>(std::ceil(0.01 * static_cast<double>(n)));
  const float last = text.left + kMiddleHigh * text.extent;
  // At most 0.4 * 100000 / 3 = 13,334 positions.
  const IntervalSweep& sweep = middle_crossings(text);
  std::size_t channels = 0;
  float widest = -1.0f;
  float candidate = 0.0f;
  bool open = false;
  float open_at = 0.0f;
  const auto close = [&](float at) {
    open = false;
    const float width = at - open_at;
    if (!(width >= kMinChannel)) return;
    ++channels;
    if (width > widest) {
      widest = width;
      candidate = (open_at + at) * 0.5f;
    }
  };
  for (std::size_t k = 0; k < sweep.positions.size(); ++k) {
    const float x = sweep.positions[k];
    if (sweep.crossings[k] <= allowed) {
      if (!open) {
        open = true;
        open_at = x;
      }
    } else if (open) {
      close(x);
    }
  }
  if (open) close(last);
  if (channels != 1 || !std::isfinite(candidate)) return std::nullopt;

  std::size_t left = 0;
  for (const auto& [start, end] : intervals) {
    if ((start + end) * 0.5f < candidate) ++left;
  }
  const std::size_t right = n - left;
  if (4 * right < n || 4 * left < n) return std::nullopt;
  return candidate;
}

}  // namespace

ColumnChannel find_column_gutter(std::span<const TextSpan> spans) {
  if (spans.size() < kMinSpans) return {};
  return find_column_gutter(spans, measure_column_text(spans, [](const TextSpan&, bool) {}));
}

ColumnChannel find_column_gutter(std::span<const TextSpan> spans, ColumnTextMeasure measured) {
  ColumnChannel out;
  if (spans.size() < kMinSpans) return out;
  out.narrow = std::move(measured.narrow);
  auto& heights = measured.heights;
  if (heights.empty()) return out;
  out.text_height = std::fmax(upper_median_of_positive(heights), 1.0f);

  // Both searches read the same extent and narrow spans; the sweep is kept
  // with them for the gutter fallback.
  NarrowIntervals& text = out.narrow;
  if (!text.searchable) return out;
  out.gutter = clean_gap(text);
  if (!out.gutter) out.gutter = swept_channel(text);
  return out;
}

}  // namespace pdf_kolim
