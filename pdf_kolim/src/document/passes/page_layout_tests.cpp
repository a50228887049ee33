/*
 * Judges a page's layout from span positions in three independent tests that keep no state between
 * calls. Each groups spans into rows by a rounded vertical key, reduces the rows to a few x
 * values, and asks how those crowd together down the page. The first two leave out spans in tables
 * and chain nearby values into clusters; the prose test takes the spans near a reference x and
 * moves a fixed window over the gap centres. Too little text gives true from the shared-edge test
 * and false from the others.
 */
#include "document/passes/page_layout_tests.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "document/spans/table_selection.h"
#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kMinUsableSpans = 8;
constexpr std::size_t kMinRows = 6;
constexpr float kClusterGap = 12.0f;

// round(v), halves away from zero, saturated, NaN 0.
std::int32_t rounded_key(float v) { return platform::saturating_cast<std::int32_t>(std::round(v)); }

bool less_nan_last(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// Sizes of the clusters of the values: sorted ascending, a step above 12
// starts a new cluster.
std::vector<std::size_t> cluster_sizes(std::vector<float> values) {
  std::stable_sort(values.begin(), values.end(), less_nan_last);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Steps are taken between neighbours, so 0, 10, 20 is one cluster although it spans 20. The
    // first value opens a cluster, which keeps back() valid below.
    if (i == 0 || values[i] - values[i - 1] > kClusterGap) sizes.push_back(0);
    ++sizes.back();
  }
  return sizes;
}

std::size_t non_white_space_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos))) ++n;
  }
  return n;
}

struct Interval {
  float start = 0;
  float end = 0;
};

struct ProseRow {
  std::vector<Interval> intervals;
  std::size_t chars = 0;
};

}  // namespace

bool rows_share_left_edge(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables) {
  const std::vector<const TextSpan*> usable = spans_outside_tables(spans, tables);
  if (usable.size() < kMinUsableSpans) return true;
  std::map<std::int32_t, float> rows;
  for (const TextSpan* s : usable) {
    const float x = s->bbox.x;
    auto [it, fresh] = rows.try_emplace(rounded_key(s->bbox.y * 0.5f), x);
    // Keeps the least x of the row; a NaN held from the first span gives way to the next one.
    if (!fresh && (x < it->second || std::isnan(it->second))) it->second = x;
  }
  const std::vector<float> lefts = finite_map_values(rows);
  if (lefts.size() < kMinRows) return true;
  const std::vector<std::size_t> sizes = cluster_sizes(lefts);
  const std::size_t largest = *std::max_element(sizes.begin(), sizes.end());
  return largest * 10 >= lefts.size() * 7;  // 70 %, exactly
}

bool has_two_column_starts(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables) {
  const std::vector<const TextSpan*> usable = spans_outside_tables(spans, tables);
  if (usable.size() < kMinUsableSpans) return false;
  std::map<std::int32_t, std::vector<const TextSpan*>> rows;
  for (const TextSpan* s : usable) rows[rounded_key(s->bbox.y * 0.5f)].push_back(s);
  std::vector<float> starts;
  for (auto& [key, row] : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [](const TextSpan* a, const TextSpan* b) { return less_nan_last(a->bbox.x, b->bbox.x); });
    // Minus infinity makes the leftmost span of a row start a segment when its x is finite.
    float edge = -std::numeric_limits<float>::infinity();
    for (const TextSpan* s : row) {
      if (s->bbox.x - edge > 10.0f) starts.push_back(s->bbox.x);
      // Holds the furthest right edge so far, so a span lying within an earlier wide one starts
      // nothing. The argument order matters: with edge second, a NaN would be kept.
      edge = std::max(edge, s->bbox.x + s->bbox.width);  // a NaN edge is skipped
    }
  }
  if (starts.size() < kMinRows) return false;
  std::size_t counted = 0;
  // Of 12 starts clustered 7, 4 and 1, the first two count and the stray one does not.
  for (const std::size_t size : cluster_sizes(starts))
    if (size * 6 >= starts.size()) ++counted;
  return counted == 2;
}

bool looks_like_two_column_prose(std::span<const TextSpan> spans, float reference_x) {
  std::map<std::int32_t, ProseRow> rows;
  std::vector<std::pair<float, std::size_t>> kept;  // centre x, characters
  float x0 = std::numeric_limits<float>::infinity();
  float x1 = -std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans) {
    const float right = s.bbox.x + s.bbox.width;
    const float centre = s.bbox.x + s.bbox.width / 2.0f;
    // Written as a negated test so that a NaN centre is dropped too.
    if (!(std::fabs(centre - reference_x) <= 5000.0f)) continue;
    // Keyed by the upper edge in steps of 1, finer than the halved y of the other tests.
    ProseRow& row = rows[rounded_key(s.bbox.y + s.bbox.height)];
    const std::size_t chars = non_white_space_chars(s.text);
    row.intervals.push_back({s.bbox.x, right});
    row.chars += chars;
    kept.emplace_back(centre, chars);
    x0 = std::fmin(x0, s.bbox.x);
    x1 = std::fmax(x1, right);
  }
  const float width = x1 - x0;
  // With no span kept the width is minus infinity and fails here, before the division by the row
  // count.
  if (!(width >= 200.0f) || rows.size() < 12) return false;
  std::size_t total_chars = 0;
  for (const auto& [key, row] : rows) total_chars += row.chars;
  const float mean_chars = static_cast<float>(total_chars) / static_cast<float>(rows.size());

  std::vector<float> centres;
  std::size_t multi_gap_rows = 0;
  std::size_t full_width_rows = 0;
  for (auto& [key, row] : rows) {
    std::vector<Interval>& iv = row.intervals;
    std::stable_sort(iv.begin(), iv.end(),
                     [](const Interval& a, const Interval& b) { return less_nan_last(a.start, b.start); });
    float widest = 0.0f;
    float widest_centre = 0.0f;
    std::size_t wide_gaps = 0;
    bool have_gap = false;
    for (std::size_t i = 1; i < iv.size(); ++i) {
      const float gap = iv[i].start - iv[i - 1].end;
      if (gap >= 6.0f) ++wide_gaps;
      // The first gap is taken even when negative, so overlapping spans leave widest below zero.
      if (!have_gap || gap > widest) {
        if (std::isnan(gap)) continue;
        widest = gap;
        widest_centre = (iv[i - 1].end + iv[i].start) / 2.0f;
        have_gap = true;
      }
    }
    if (widest >= 6.0f && !std::isnan(widest_centre)) centres.push_back(widest_centre);
    if (wide_gaps > 1) ++multi_gap_rows;
    // In a text 400 wide, a row without a gap of 6 that covers 360 or more counts as full width.
    if (widest < 6.0f && iv.back().end - iv.front().start >= 0.9f * width) ++full_width_rows;
  }
  if (centres.size() < 12) return false;

  std::sort(centres.begin(), centres.end());
  // Prefix sums give each window's mean by one subtraction, in double to limit rounding error.
  std::vector<double> prefix(centres.size() + 1, 0.0);
  for (std::size_t i = 0; i < centres.size(); ++i) prefix[i + 1] = prefix[i] + centres[i];
  std::size_t best = 0;
  float mean = 0.0f;
  for (const float c : centres) {
    const auto lo = std::lower_bound(centres.begin(), centres.end(), c - 10.0f) - centres.begin();
    const auto hi = std::upper_bound(centres.begin(), centres.end(), c + 10.0f) - centres.begin();
    const auto size = static_cast<std::size_t>(hi - lo);
    // On a tie the leftmost window stays.
    if (size > best) {
      best = size;
      mean = static_cast<float>((prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)]) /
                                static_cast<double>(size));
    }
  }
  const float offset = mean - x0;
  if (!(offset >= 0.3f * width && offset <= 0.7f * width && best > 15)) return false;
  // Rows running across both columns say nothing about a gutter, so they leave the share below.
  const std::size_t body_rows = std::max<std::size_t>(rows.size() - full_width_rows, 1);
  const std::size_t gap_count = centres.size();
  // Long rows need 62 % of the gaps in the window, as 20 of 32 (1000 >= 992), and half the body
  // rows; shorter ones face stricter shares and the balance tests.
  if (mean_chars > 20.0f) return best * 50 >= gap_count * 31 && best * 2 >= body_rows;
  if (!(best * 10 >= gap_count * 7 && best * 5 >= body_rows * 3)) return false;
  std::size_t left = 0;
  std::size_t right = 0;
  for (const auto& [centre, chars] : kept) (centre < mean ? left : right) += chars;
  // Without characters the total becomes 1, and the zero sides then fail the 35 % test.
  const double total = (left + right == 0) ? 1.0 : static_cast<double>(left + right);
  if (static_cast<double>(left) < 0.35 * total || static_cast<double>(right) < 0.35 * total) return false;
  // Rows with several wide gaps look like table rows: of 40 body rows at most 20 may have them.
  return body_rows >= 2 * multi_gap_rows;
}

}  // namespace pdf_kolim
