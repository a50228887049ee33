/*
 * Shortens text by finding cluster starts within the code-point budget and cutting at one of their
 * byte offsets. Both functions first compare the budget with the code-point count, so past that
 * check the text is non-empty and the list of starts has an element.
 */
#include "text/truncate.h"

#include <algorithm>
#include <string>

#include "text/unicode/graphemes.h"

namespace krel {

TextResult truncate_ellipsis_core(std::string_view text, std::uint64_t max_chars) {
  if (max_chars >= count_code_points(text)) return std::nullopt;
  if (max_chars == 0) return std::string();
  // One code point is held back for the ellipsis: a budget of 5 cuts at a start no later than 4.
  const GraphemeStarts starts = grapheme_starts_upto(text, max_chars - 1);
  std::string out(text.substr(0, starts.bytes.back()));
  out.append("\xE2\x80\xA6");
  return out;
}

TextResult truncate_to_bounds_core(std::string_view text, std::uint64_t max_chars, ChunkBoundary boundary) {
  if (max_chars >= count_code_points(text)) return std::nullopt;
  const GraphemeStarts s = grapheme_starts_upto(text, max_chars);
  const std::vector<std::uint64_t> ends = grapheme_safe_ends(bound_offsets(text, boundary), s.codepoints);
  const std::uint64_t target = ends.empty() ? s.codepoints.back() : ends.back();
  // The target is itself in the list, so k is its exact index and clusters 0 to k - 1 are kept.
  std::size_t k = static_cast<std::size_t>(std::lower_bound(s.codepoints.begin(), s.codepoints.end(), target) -
                                           s.codepoints.begin());
  // Drop whole clusters made only of White_Space from the end.
  while (k > 0) {
    const std::string_view cluster = text.substr(s.bytes[k - 1], s.bytes[k] - s.bytes[k - 1]);
    bool all_white = true;
    for (std::size_t i = 0; i < cluster.size() && all_white;) all_white = is_white_space_cp(decode_at(cluster, i));
    if (!all_white) break;
    --k;
  }
  return std::string(text.substr(0, s.bytes[k]));
}

}  // namespace krel
