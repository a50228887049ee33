#include "document/passes/sidebar_column.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <string_view>

#include "document/passes/position_rows.h"
#include "document/passes/span_index_sets.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kMinSpans = 30;
constexpr std::size_t kMinRows = 12;
constexpr std::size_t kMaxHistogramBins = 4096;
constexpr float kBinWidth = 5.0f;
// A start bin needs more rows than this.
constexpr std::size_t kMaxIdleBin = 4;

constexpr std::array<std::string_view, 12> kMetadataKeywords = {
    "citation",  "received", "accepted",         "published",     "copyright", "licensee",
    "academic editor", "publisher", "doi.org", "issn", "creative commons", "open access",
};

constexpr float kInf = std::numeric_limits<float>::infinity();

float left_of(const Rect& b) { return b.x; }
float right_of(const Rect& b) { return b.x + b.width; }

// The widest gap that the row leaves across the split, from the left
// edges' walk with a running right edge; 0 when none crosses it.
float widest_split_gap(std::span<const Rect> boxes, std::span<const std::size_t> row, float split) {
  std::vector<std::pair<float, float>> intervals;
  intervals.reserve(row.size());
  for (const std::size_t i : row) intervals.emplace_back(left_of(boxes[i]), right_of(boxes[i]));
  std::stable_sort(intervals.begin(), intervals.end(), [](const auto& a, const auto& b) {
    return platform::compare_f32_nan_greatest(a.first, b.first) < 0;
  });
  float edge = -kInf;
  float widest = 0.0f;
  bool found = false;
  for (const auto& [left, right] : intervals) {
    if (std::isfinite(edge) && edge < split && left > split) {
      const float gap = left - edge;
      if (!found || gap > widest) widest = gap;
      found = true;
    }
    edge = std::fmax(edge, right);
  }
  return widest;
}

// Room for a page's boxes, each made once by copy: a list sized first
// would clear them all before they are written.
struct BoxList {
  explicit BoxList(std::size_t n) : boxes(std::allocator<Rect>().allocate(n)), size(n) {}
  ~BoxList() { std::allocator<Rect>().deallocate(boxes, size); }
  BoxList(const BoxList&) = delete;
  BoxList& operator=(const BoxList&) = delete;
  Rect* boxes;
  std::size_t size;
};

}  // namespace

std::optional<std::vector<TextSpan>> reorder_multi_column_spans(std::span<const TextSpan> spans) {
  if (spans.size() < kMinSpans) return std::nullopt;
  // The boxes are read again for the rows, in position order, and for the
  // split: from a list of their own rather than the span records.
  const BoxList list(spans.size());
  Rect* const copied = list.boxes;
  platform::F32BoxExtent page(kInf, kInf, -kInf, -kInf);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    platform::read_ahead<&TextSpan::bbox>(spans, i);
    std::construct_at(copied + i, spans[i].bbox);
    page.add_box_unless_nan(&copied[i].x);
  }
  const std::span<const Rect> boxes(copied, spans.size());
  // A NaN edge takes the extent again, the NaN-aware way, from the list.
  if (page.met_nan()) {
    page = platform::F32BoxExtent(kInf, kInf, -kInf, -kInf);
    for (const Rect& b : boxes) page.add_box(&b.x);
  }
  float left, bottom, right, top;
  page.get(left, bottom, right, top);
  const float width = std::max(right - left, 1.0f);
  const float extent = std::max(top - bottom, 1.0f);
  if (!std::isfinite(width) || !std::isfinite(extent) || !std::isfinite(left) || !std::isfinite(right))
    return std::nullopt;
  // Most pages have their rows open at the left edge: no start bin can
  // fill, and the sort is not needed to tell.
  if (at_most_far_row_starts(boxes, left + 0.1f * width, kMaxIdleBin)) return std::nullopt;

  const PositionRows built = build_position_rows(boxes);
  const std::vector<PositionRow>& rows = built.rows;
  if (rows.size() < kMinRows) return std::nullopt;

  // Row starts right of the first tenth, in 5-unit bins.
  const std::size_t bins =
      std::clamp<std::size_t>(platform::saturating_cast<std::size_t>(std::ceil(width / kBinWidth)), 1, kMaxHistogramBins);
  std::vector<std::size_t> histogram(bins, 0);
  for (const PositionRow& row : rows) {
    if (!(row.left > left + 0.1f * width)) continue;
    const std::size_t bin = platform::saturating_cast<std::size_t>(std::floor((row.left - left) / kBinWidth));
    ++histogram[std::min(bin, bins - 1)];
  }
  std::size_t best_bin = 0;
  for (std::size_t b = 1; b < bins; ++b)
    if (histogram[b] >= histogram[best_bin]) best_bin = b;  // the right-most of equals
  if (histogram[best_bin] <= kMaxIdleBin) return std::nullopt;
  const float split = left + kBinWidth * static_cast<float>(best_bin) - 0.02f * width;
  if (!(left + 0.12f * width < split && split < left + 0.45f * width)) return std::nullopt;

  float right_top = -kInf;
  for (const PositionRow& row : rows)
    if (row.left >= split) right_top = std::fmax(right_top, row.top);

  std::vector<bool> full_width(spans.size(), false);
  for (const PositionRow& row : rows) {
    if (!(row.left < split && split < row.right && row.right - row.left > 0.4f * width)) continue;
    if (std::isfinite(right_top) && !(row.top >= right_top)) continue;
    if (widest_split_gap(boxes, built.spans_of(row), split) < 0.06f * width)
      for (const std::size_t i : built.spans_of(row)) full_width[i] = true;
  }

  std::vector<std::size_t> main;
  std::vector<std::size_t> sidebar;
  std::vector<std::size_t> right_column;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const float l = left_of(boxes[i]);
    const float r = right_of(boxes[i]);
    if (full_width[i] || (l < split && split < r && r - l > 0.4f * width)) {
      main.push_back(i);
    } else if (r <= split) {
      sidebar.push_back(i);
    } else {
      right_column.push_back(i);
    }
  }
  if (count_distinct_line_tops(spans, sidebar) < 5 || count_distinct_line_tops(spans, right_column) < 8)
    return std::nullopt;
  const float sidebar_width = span_set_width(spans, sidebar);
  if (!(sidebar_width < 0.45f * width && sidebar_width < 0.7f * span_set_width(spans, right_column)))
    return std::nullopt;

  std::string sidebar_text;
  for (const std::size_t i : sidebar) {
    sidebar_text += platform::unicode::to_lowercase(spans[i].text);
    sidebar_text += ' ';
  }
  std::size_t keywords = 0;
  for (const std::string_view k : kMetadataKeywords)
    if (sidebar_text.find(k) != std::string::npos) ++keywords;
  if (keywords < 2) return std::nullopt;

  main.insert(main.end(), right_column.begin(), right_column.end());
  sort_span_indices_by_position(main, boxes);
  sort_span_indices_by_position(sidebar, boxes);
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  for (const std::size_t i : main) out.push_back(spans[i]);
  for (const std::size_t i : sidebar) out.push_back(spans[i]);
  return out;
}

}  // namespace pdf_kolim
