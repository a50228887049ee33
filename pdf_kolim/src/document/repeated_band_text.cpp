/*
 * Finds text that recurs across pages at nearly one place, from three separate tests: whether a
 * text is worth comparing, how many pages it must reach, and which grouped occurrences reach that
 * count without straying.
 */
#include "document/repeated_band_text.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr float kMaxXSpread = 40.0F;
constexpr float kMaxYSpread = 24.0F;
constexpr std::size_t kMinComparableBytes = 4;

float spread(const std::vector<BandOccurrence>& list, float Rect::*field) {
  float lo = INFINITY, hi = -INFINITY;
  for (const BandOccurrence& o : list) {
    lo = std::fmin(lo, o.box.*field);
    hi = std::fmax(hi, o.box.*field);
  }
  return hi - lo;
}

}  // namespace

std::uint64_t required_pages(float threshold, std::uint64_t pages) {
  // A threshold of 0.5 over 5 pages gives 2.5, rounded up to 3.
  const float t = std::isfinite(threshold) ? std::clamp(threshold, 0.0F, 1.0F) : 1.0F;
  const float r = std::ceil(t * static_cast<float>(pages));
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(r), 1);
}

bool is_comparable_band_text(std::string_view trimmed) {
  if (trimmed.size() < kMinComparableBytes) return false;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const char32_t c = platform::utf8::next_code_point(trimmed, pos);
    // U+00B2 is the first numeric character after the ASCII digits, so lower ones need no lookup.
    // "2024" is rejected; "12-14" passes at the hyphen.
    const bool numeric = (c >= '0' && c <= '9') || (c >= 0xB2 && platform::unicode::is_numeric(c));
    if (!numeric) return true;
  }
  return false;
}

std::vector<BandOccurrence> repeated_band_occurrences(const std::map<std::string, std::vector<BandOccurrence>>& by_text,
                                                      std::uint64_t required) {
  std::vector<BandOccurrence> erased;
  for (const auto& [text, list] : by_text) {
    std::set<std::uint64_t> pages;
    // Two occurrences on one page count as one page.
    for (const BandOccurrence& o : list) pages.insert(o.page);
    if (pages.size() < required) continue;
    // One stray box drops the whole text: x values 10, 12 and 60 spread 50. The negated form also
    // rejects a NaN spread.
    if (!(spread(list, &Rect::x) <= kMaxXSpread && spread(list, &Rect::y) <= kMaxYSpread)) continue;
    erased.insert(erased.end(), list.begin(), list.end());
  }
  return erased;
}

}  // namespace pdf_kolim
