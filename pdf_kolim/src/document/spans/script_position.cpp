/*
 * Groups baselines into coarse rows, finds the largest nearby font size through those rows, and
 * rewrites text through a character table. The row map only narrows the candidates; the exact
 * vertical distance decides.
 */
#include "document/spans/script_position.h"

#include <cmath>

#include "document/spans/span_text.h"
#include "platform/saturate.h"
#include "platform/utf8.h"

namespace pdf_kolim {

// For example, y = 10 gives 2.5 and row 3, while y = -10 gives row -3.
std::int32_t script_row_key(float y) { return platform::saturating_cast<std::int32_t>(std::round(y / 4.0f)); }

float neighbour_max_font_size(const SpanRowMap& rows, std::int32_t first, std::int32_t last,
                              std::span<const TextSpan> spans, float reference_y, float start) {
  float best = start;
  const auto visit = [&](const std::vector<std::size_t>& positions) {
    for (const std::size_t i : positions) {
      const TextSpan& s = spans::at_position(spans, i);
      if (!(std::fabs(s.bbox.y - reference_y) <= 4.0f)) continue;
      // A NaN start gives way to the first usable size; without that test every comparison against
      // it would be false.
      if (!std::isnan(s.font_size) && (std::isnan(best) || s.font_size > best)) best = s.font_size;
    }
  };
  if (first > last) return best;
  // A wide key range (hostile coordinates saturate to the int32 limits)
  // walks the map instead of every key; the maximum does not depend on the
  // order of the rows.
  const std::uint64_t width = static_cast<std::uint64_t>(static_cast<std::int64_t>(last) - first) + 1;
  if (width > rows.size()) {
    for (const auto& [key, positions] : rows) {
      if (key >= first && key <= last) visit(positions);
    }
    return best;
  }
  // The 64-bit counter lets the loop end when last is the largest int32, where a 32-bit one would
  // overflow.
  for (std::int64_t k = first; k <= last; ++k) {
    const auto it = rows.find(static_cast<std::int32_t>(k));
    if (it != rows.end()) visit(it->second);
  }
  return best;
}

std::string to_script_chars(std::string_view text, ScriptCharTable table) {
  std::string out;
  // Leaves room for one-byte digits that become three bytes, as 4 does when it turns into U+2074.
  out.reserve(text.size() * 3);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    platform::utf8::append_code_point(out, table(c).value_or(c));
  }
  return out;
}

}  // namespace pdf_kolim
