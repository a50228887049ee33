/*
 * Tests whether a page is vertical CJK text drawn glyph by glyph and, if so, joins its spans
 * column by column. The gates run from plain counting to the quadratic neighbour vote, and failing
 * one of them ends the pass with no result. The candidates alone supply the votes and the median
 * width, but the final order takes in every span of the page, so other text lands in the column
 * its x rounds to.
 */
#include "document/passes/cjk_vertical_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "document/spans/script_text.h"
#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr std::size_t kMinCandidates = 8;
// The nearest-neighbour scan is quadratic: only this many candidates.
constexpr std::size_t kNeighbourWindow = 250;

bool is_single_cjk_glyph(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space(text);
  if (t.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(t, pos);
  return pos == t.size() && is_cjk_span_char(c);
}

template <typename Pred>
std::size_t count_chars(std::string_view text, Pred pred) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();)
    if (pred(platform::utf8::next_code_point(text, pos))) ++n;
  return n;
}

}  // namespace

std::optional<std::string> regroup_cjk_glyph_spans(std::span<const TextSpan> spans) {
  const std::vector<const TextSpan*> candidates = collect_cjk_spans(spans);
  if (candidates.size() < kMinCandidates) return std::nullopt;
  std::size_t single = 0;
  for (const TextSpan* s : candidates)
    if (is_single_cjk_glyph(s->text)) ++single;
  if (single * 2 < candidates.size()) return std::nullopt;

  std::size_t visible = 0;
  for (const TextSpan& s : spans)
    visible += count_chars(s.text, [](char32_t c) { return !platform::unicode::is_white_space(c); });
  std::size_t cjk = 0;
  for (const TextSpan* s : candidates) cjk += count_chars(s->text, is_cjk_span_char);
  if (visible > 2 * cjk) return std::nullopt;

  std::vector<float> widths = positive_span_widths(candidates);
  if (widths.empty()) return std::nullopt;
  std::sort(widths.begin(), widths.end());
  // The upper median for an even count: widths 8, 9, 10, 12 give 10.
  const float median = widths[widths.size() / 2];

  const std::size_t window = std::min(candidates.size(), kNeighbourWindow);
  std::size_t horizontal = 0;
  std::size_t vertical = 0;
  for (std::size_t a = 0; a < window; ++a) {
    const Rect& pa = candidates[a]->bbox;
    float best = std::numeric_limits<float>::infinity();
    const Rect* nearest = nullptr;
    for (std::size_t b = 0; b < window; ++b) {
      if (b == a) continue;
      const Rect& pb = candidates[b]->bbox;
      const float dx = pa.x - pb.x;
      const float dy = pa.y - pb.y;
      const float d = dx * dx + dy * dy;
      // Infinite coordinates can subtract to NaN, which would never compare as nearer and would
      // block later neighbours if taken first.
      if (std::isnan(d)) continue;
      if (nearest == nullptr || d < best) {
        best = d;
        nearest = &pb;
      }
    }
    if (nearest == nullptr) continue;
    const float dx = std::fabs(pa.x - nearest->x);
    const float dy = std::fabs(pa.y - nearest->y);
    // Equal distances, as with two glyphs at one position, vote for neither direction.
    if (dy < dx) ++horizontal;
    if (dy > dx) ++vertical;
  }
  // Vertical votes must be more than double the horizontal ones: 21 against 10 passes, 20 against
  // 10 does not.
  if (vertical == 0 || vertical <= 2 * horizontal) return std::nullopt;

  const float column_width = std::max(median * 0.5f, 1.0f);
  std::vector<std::int32_t> columns(spans.size());
  // Each x is rounded to a column number before sorting, because comparing raw x with a tolerance
  // would not be a consistent sort order. With a median width of 10 the step is 5, so x 100 and
  // 102 share column 20 while 103 falls in 21.
  for (std::size_t i = 0; i < spans.size(); ++i)
    columns[i] = platform::saturating_cast<std::int32_t>(std::round(spans[i].bbox.x / column_width));
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (columns[a] != columns[b]) return columns[a] > columns[b];
    return platform::compare_f32_nan_greatest(spans[b].bbox.y, spans[a].bbox.y) < 0;  // NaN y first
  });
  std::vector<const TextSpan*> ordered;
  ordered.reserve(order.size());
  for (const std::size_t i : order) ordered.push_back(&spans[i]);
  return concat_span_texts(ordered);
}

}  // namespace pdf_kolim
