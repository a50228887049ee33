/*
 * Holds two layout tests: whether two neighbouring texts meet between Hangul syllables, and
 * whether a vertical line at split_x divides a page into two columns of text. The column test
 * measures the spans, gathers them into rows from the top down, counts characters on each side of
 * the line, and judges the share of two-sided rows and the median lengths.
 */
#include "pdf_kolim/page_joins.h"

#include <algorithm>
#include <cmath>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_hangul_syllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }

}  // namespace

bool is_hangul_join(std::string_view output, std::string_view previous, std::string_view next) {
  // A blank already at the end of the output rules the join out.
  if ((!output.empty() && output.back() == ' ') || previous.empty() || next.empty()) return false;
  return is_hangul_syllable(platform::utf8::last_code_point(previous)) && is_hangul_syllable(platform::utf8::first_code_point(next));
}

bool is_two_column_split(std::span<const TextSpan> spans, float split_x) {
  struct Measured {
    float y, centre;
    std::size_t chars;
  };
  std::vector<Measured> kept;
  for (const TextSpan& s : spans) {
    const std::string_view text = platform::unicode::trim_white_space(s.text);
    // Written as a negated comparison so that a NaN width is rejected too.
    if (text.empty() || !(s.bbox.width > 0) || !std::isfinite(s.bbox.width) || !std::isfinite(s.bbox.x)) continue;
    kept.push_back({s.bbox.y, s.bbox.x + s.bbox.width / 2, platform::utf8::lead_byte_count(text)});
  }
  // Top of the page first; NaN first of all.
  std::stable_sort(kept.begin(), kept.end(), [](const Measured& a, const Measured& b) {
    // NaN compares false with everything, which would break the consistent ordering that the sort
    // requires, so it gets a fixed place.
    if (std::isnan(a.y) || std::isnan(b.y)) return std::isnan(a.y) && !std::isnan(b.y);
    return a.y > b.y;
  });
  std::size_t rows = 0, short_rows = 0;
  std::vector<std::size_t> lefts, rights;
  for (std::size_t i = 0; i < kept.size();) {
    // Distance is measured from the row's first span, not the previous one: at y 700, 698 and 696
    // the third span starts a new row.
    const float row_y = kept[i].y;
    std::size_t left = 0, right = 0, j = i;
    // Each row takes its first span; a NaN y matches nothing after it.
    do {
      (kept[j].centre < split_x ? left : right) += kept[j].chars;
      ++j;
    } while (j < kept.size() && std::fabs(kept[j].y - row_y) <= 3.0f);
    ++rows;
    if (left > 0 && right > 0) {
      lefts.push_back(left);
      rights.push_back(right);
      if (right < 15) ++short_rows;
    }
    i = j;
  }
  // Of 10 rows at least 6 must have text on both sides, and of 10 such rows at most 3 may have
  // fewer than 15 characters on the right.
  const std::size_t two_sided = lefts.size();
  if (two_sided == 0 || rows < 6 || 0.6 * static_cast<double>(rows) > static_cast<double>(two_sided) ||
      static_cast<double>(short_rows) > 0.3 * static_cast<double>(two_sided)) {
    return false;
  }
  std::sort(lefts.begin(), lefts.end());
  std::sort(rights.begin(), rights.end());
  // For an even count this takes the upper of the two middle values.
  const double left_median = static_cast<double>(lefts[two_sided / 2]);
  const double right_median = static_cast<double>(rights[two_sided / 2]);
  if (right_median < 25) return false;
  const double ratio = right_median / std::max(left_median, 1.0);
  // Medians of 40 left and 25 right give 0.625 and pass; 60 and 25 give about 0.42 and fail.
  return ratio >= 0.45 && ratio <= 2.2;
}

}  // namespace pdf_kolim
