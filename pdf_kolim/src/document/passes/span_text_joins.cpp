/*
 * Decides whether two spans are halves of one word, running cheap checks before costly ones: the
 * overlap, then the font, then the two characters at the join, and last the glyph widths. No state
 * is kept between calls.
 */
#include "document/passes/span_text_joins.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>

#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

bool is_lower(char32_t c) { return platform::unicode::is_lowercase(c); }
bool is_upper(char32_t c) { return platform::unicode::is_uppercase(c); }

// Three distinct widths are enough; the walk stops there.
bool has_proportional_widths(std::span<const float> widths) {
  std::unordered_set<std::int64_t> seen;
  for (const float w : widths) {
    // Rounding to hundredths merges float noise: 0.500 and 0.504 both count as 50. The cast
    // saturates because a plain one is undefined for out-of-range floats.
    seen.insert(platform::saturating_cast<std::int64_t>(std::round(w * 100.0f)));
    if (seen.size() >= 3) return true;
  }
  return false;
}

}  // namespace

bool is_alphanumeric_char(char32_t c) { return platform::unicode::is_alphanumeric(c); }

bool continues_word_across_overlap(const TextSpan& previous, const TextSpan& next, float gap) {
  const float limit = std::fmax(std::fmax(previous.font_size, next.font_size), 1.0f);  // NaN sizes ignored
  // Written as a negated range so that a NaN gap is refused too. With sizes 10 and 12, a gap of
  // -11.9 passes but -12 does not.
  if (!(gap < 0.0f && gap > -limit)) return false;
  if (previous.font_name != next.font_name || previous.font_weight != next.font_weight ||
      previous.is_italic != next.is_italic) {
    return false;
  }
  const std::string_view before = previous.text;
  const std::string_view after = next.text;
  if (before.empty() || after.empty()) return false;
  // Steps back to the start of the last code point, so a multi-byte character is decoded whole.
  std::size_t pos = platform::utf8::previous_boundary(before, before.size());
  const char32_t last = platform::utf8::next_code_point(before, pos);
  pos = 0;
  const char32_t first = platform::utf8::next_code_point(after, pos);
  if (!is_alphanumeric_char(last) || !is_alphanumeric_char(first)) return false;
  if (is_lower(last) && is_upper(first)) return false;
  return has_proportional_widths(previous.char_widths);
}

}  // namespace pdf_kolim
