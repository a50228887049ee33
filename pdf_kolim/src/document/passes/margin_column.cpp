#include "document/passes/margin_column.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "document/spans/column_gutter_inputs.h"
#include "document/spans/index_selections.h"
#include "document/spans/span_filters.h"
#include "document/spans/span_text.h"
#include "layout/positive_median.h"
#include "layout/sorting/order_checking_sorts.h"
#include "layout/span_compare.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

using Indices = std::vector<std::size_t>;

constexpr std::size_t kMinMeasurable = 12;
constexpr float kColumnFontSizes = 3.0f;  // a margin item ends within 3 font sizes of the left edge
constexpr std::size_t kMinItems = 3;
constexpr std::size_t kMinBody = 8;
constexpr float kLineStep = 0.6f;
constexpr float kMaxCharsPerLine = 4.0f;
constexpr std::size_t kMinLines = 3;
constexpr float kShortShare = 0.7f;
constexpr float kMinClearance = 18.0f;

// The element at index n / 2 of the values sorted ascending. The values
// are positive, so no NaN or signed zero needs the NaN-aware order, and
// equal values are one value bit for bit.
float upper_median(std::vector<float> values) { return upper_median_of_positive(values); }

// Sized for every span and cut to those kept: unset until written.
using Measures = platform::UnsetVector<float>;

bool is_short_item(std::string_view text) {
  text = platform::unicode::trim_white_space(text);
  if (text.empty() || spans::char_count(text) < 4) return true;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 1 plus the steps between sorted tops larger than `gap`.
std::size_t count_lines(std::vector<float> tops, float gap) {
  const auto below = [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; };
  // Items listed top down, as a margin mostly is, come with the tops
  // falling (equal tops read alike, so the order among them is free).
  sort_unless_falling(tops.begin(), tops.end(), below);
  std::size_t lines = 1;
  for (std::size_t k = 1; k < tops.size(); ++k) {
    if (tops[k] - tops[k - 1] > gap) ++lines;
  }
  return lines;
}

struct Extent {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
};

// Min y to max top, taken box by box.
void extend(Extent& e, const Rect& box) {
  e.low = platform::f32_min_ignoring_nan(e.low, box.y);
  e.high = platform::f32_max_ignoring_nan(e.high, box.y + box.height);
}

Extent vertical_extent(const std::vector<TextSpan>& spans, const Indices& set) {
  Extent e;
  for (const std::size_t i : set) extend(e, spans[i].bbox);
  return e;
}

// The margin items, or nothing; `measure` gets what the column channel
// measures of the spans and `keys` their position keys.
Indices find_margin_items(const std::vector<TextSpan>& spans, ColumnTextMeasure& measure, PositionKeys& keys) {
  // One walk reads what the first tests measure: each span's right edge
  // (NaN for one not measurable, so that it is never an item), the text's
  // extent and the font sizes, and the channel's measure beside them. Every
  // test only rejects, so the cheaper ones go first, and the steps past the
  // item tests, which few pages reach, read the boxes again.
  const std::size_t n = spans.size();
  Measures rights(n);
  Measures sizes(n);
  float* right_out = rights.data();
  float* size_out = sizes.data();
  PositionKeys::Writer key_out = keys.writer();
  // Inline: the walk is made for each kind of list it keeps, and a call a
  // span would keep the walk's state in memory.
  const auto each = [&] [[gnu::always_inline]] (const TextSpan& s, bool is_measurable, TextFacts facts) {
    key_out.add(s.bbox);
    if (!is_measurable) {
      *right_out++ = std::numeric_limits<float>::quiet_NaN();
      return;
    }
    *right_out++ = s.bbox.x + s.bbox.width;
    // The facts of a short ASCII text tell its trimmed length as they are.
    const bool word_size = facts.short_ascii ? s.font_size > 0.0f && facts.chars >= 2 : has_word_font_size(s);
    if (word_size) *size_out++ = s.font_size;
  };
  measure = measure_column_text<&TextSpan::font_size>(spans, each);
  sizes.resize(static_cast<std::size_t>(size_out - sizes.data()));
  keys.take(key_out);
  const std::size_t measurable = measure.measured;
  if (measurable < kMinMeasurable) return {};
  // Searchable: the text is 100 units across or more.
  if (!measure.narrow.searchable) return {};
  const float left = measure.narrow.left;
  if (sizes.empty()) return {};
  const float fs = upper_median_of_positive(sizes);

  // The body (every measurable span not an item) is counted here and read
  // again only if the items pass their tests, so it is never listed.
  const float reach = left + kColumnFontSizes * std::fmax(fs, 1.0f);
  Indices items;
  for (std::size_t i = 0; i < n; ++i) {
    if (rights[i] <= reach) items.push_back(i);
  }
  const std::size_t body_count = measurable - items.size();
  if (items.size() < kMinItems || body_count < kMinBody) return {};
  // Read of the few items alone, before the heights of every box.
  const auto short_items =
      std::count_if(items.begin(), items.end(), [&](std::size_t i) { return is_short_item(spans[i].text); });
  if (static_cast<float>(short_items) < kShortShare * static_cast<float>(items.size())) return {};
  const auto is_measured = [&](std::size_t i) { return !std::isnan(rights[i]); };
  // The measured spans' heights: with every span measured, the channel's
  // heights, taken in the first walk, are those very values in order.
  std::vector<float> heights;
  // The walks below read every record again: they ask for those ahead.
  const std::span<const TextSpan> records(spans);
  if (measurable == n) {
    heights.assign(measure.heights.begin(), measure.heights.end());
  } else {
    heights.reserve(measurable);
    for (std::size_t i = 0; i < n; ++i) {
      platform::read_ahead<&TextSpan::bbox>(records, i);
      const float h = spans[i].bbox.height;
      if (is_measured(i) && is_positive_height(h)) heights.push_back(std::fabs(h));
    }
  }
  if (heights.empty()) return {};
  const float hm = upper_median(std::move(heights));

  const std::size_t lines = count_lines(top_edges_by_index(spans, items), kLineStep * std::fmax(hm, 1.0f));
  std::size_t chars = 0;
  for (const std::size_t i : items) chars += spans::char_count(platform::unicode::trim_white_space(spans[i].text));
  if (static_cast<float>(chars) / static_cast<float>(lines) >= kMaxCharsPerLine) return {};
  if (lines < kMinLines) return {};

  float items_right = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : items)
    items_right = platform::f32_max_ignoring_nan(items_right, spans[i].bbox.x + spans[i].bbox.width);
  // The body's left edge and vertical extent in one walk.
  float body_left = std::numeric_limits<float>::infinity();
  Extent b;
  for (std::size_t i = 0; i < n; ++i) {
    platform::read_ahead<&TextSpan::bbox>(records, i);
    if (!is_measured(i) || rights[i] <= reach) continue;
    const Rect& box = spans[i].bbox;
    body_left = platform::f32_min_ignoring_nan(body_left, box.x);
    extend(b, box);
  }
  if (!(body_left - items_right >= kMinClearance)) return {};

  // The two vertical extents overlap by more than half of the items'.
  const Extent c = vertical_extent(spans, items);
  if (!(std::fmax(c.high - c.low, 1.0f) * 0.5f < std::fmin(c.high, b.high) - std::fmax(c.low, b.low))) return {};
  return items;
}

}  // namespace

MarginSplit split_margin_column(std::vector<TextSpan> spans) {
  MarginSplit out;
  ColumnTextMeasure measure;
  PositionKeys keys(spans.size());
  const Indices items = find_margin_items(spans, measure, keys);
  if (!items.empty()) {
    // The items' band order is told from their positions alone, and they
    // are moved out in it: sorting the records themselves moved every one
    // at every step of the merge. Listed top down, as most margins are,
    // they need no sort.
    struct Placed {
      float y;
      float x;
      std::size_t index;
    };
    std::vector<Placed> placed;
    placed.reserve(items.size());
    for (const std::size_t i : items) placed.push_back({spans[i].bbox.y, spans[i].bbox.x, i});
    const auto before = [](const Placed& a, const Placed& b) {
      return compare_positions_reading_order(a.y, a.x, b.y, b.x) < 0;
    };
    stable_sort_unless_sorted(placed.begin(), placed.end(), before);
    out.margin.reserve(items.size());
    for (const Placed& p : placed) out.margin.push_back(std::move(spans[p.index]));
    std::vector<bool> taken(spans.size(), false);
    for (const std::size_t i : items) taken[i] = true;
    std::size_t position = 0;
    remove_flagged_spans(spans, taken, position);
  } else {
    out.body_measure = std::move(measure);
    out.body_keys = std::move(keys);
  }
  out.body = std::move(spans);
  return out;
}

}  // namespace pdf_kolim
