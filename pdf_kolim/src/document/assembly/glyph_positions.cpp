#include "document/assembly/glyph_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/float_order.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kLookAhead = 6;

struct Candidate {
  float x;
  char32_t ch;
};

}  // namespace

std::vector<GlyphOrigin> glyph_origins(std::span<const TextChar> chars) {
  std::vector<GlyphOrigin> out;
  out.reserve(chars.size());
  for (const TextChar& c : chars) out.push_back({c.origin[1], c.origin[0], c.ch});
  return out;
}

std::vector<GlyphOrigin> glyph_origins(std::span<const PlacedChar> chars) {
  std::vector<GlyphOrigin> out;
  out.reserve(chars.size());
  for (const PlacedChar& c : chars) out.push_back({c.origin[1], c.origin[0], c.ch});
  return out;
}

void assign_glyph_positions(std::vector<TextSpan>& spans, std::span<const TextChar> page_chars) {
  if (page_chars.empty()) return;
  assign_glyph_positions(spans, glyph_origins(page_chars));
}

void assign_glyph_positions(std::vector<TextSpan>& spans, std::vector<GlyphOrigin> chars) {
  if (chars.empty()) return;
  // Sorted by y: the characters themselves are not copied.
  using Origin = GlyphOrigin;
  auto y_before = [](const Origin& a, const Origin& b) { return platform::compare_f32_nan_greatest(a.y, b.y) < 0; };
  // Equivalent under y_before: equal, or both NaN.
  auto same_y = [](const Origin& a, const Origin& b) { return a.y == b.y || (std::isnan(a.y) && std::isnan(b.y)); };
  // Page characters come top down: their runs of equal y, taken from the
  // last run to the first, are already the stable ascending order. The
  // characters of a run share their y, so whether the list ascends is
  // decided where one run meets the next.
  std::vector<Origin> ascending;
  ascending.reserve(chars.size());
  bool ascends = true;
  for (std::size_t end = chars.size(); end > 0;) {
    std::size_t begin = end - 1;
    while (begin > 0 && same_y(chars[begin - 1], chars[begin])) --begin;
    if (!ascending.empty() && y_before(chars[begin], ascending.back())) ascends = false;
    ascending.insert(ascending.end(), chars.begin() + static_cast<std::ptrdiff_t>(begin),
                     chars.begin() + static_cast<std::ptrdiff_t>(end));
    end = begin;
  }
  if (ascends) chars = std::move(ascending);
  else std::stable_sort(chars.begin(), chars.end(), y_before);
  // A span's candidates depend on its baseline and size alone: the spans
  // are visited grouped by both (the columns of a page interleave their
  // lines), so each group's list is built once.
  auto tolerance_of = [](const TextSpan& span) { return std::max(span.font_size, 1.0f) * 0.6f; };
  std::vector<std::pair<std::uint64_t, std::uint32_t>> visits;
  visits.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& span = spans[i];
    if (span.rotation_degrees != 0.0f) continue;
    const std::uint64_t key = std::uint64_t{platform::f32_nan_greatest_rank(span.bbox.y)} << 32 |
                              platform::f32_nan_greatest_rank(tolerance_of(span));
    visits.emplace_back(key, static_cast<std::uint32_t>(i));
  }
  // Keys running up or down already stand grouped.
  auto key_above = [](const auto& a, const auto& b) { return a.first > b.first; };
  if (!std::is_sorted(visits.begin(), visits.end()) && !std::is_sorted(visits.begin(), visits.end(), key_above))
    std::sort(visits.begin(), visits.end());
  std::vector<Candidate> candidates;
  // The key the candidates were built for.
  std::optional<std::uint64_t> candidates_for;
  // Where the candidates without an x (sorted last) begin.
  std::size_t finite_end = 0;
  std::u32string text;
  std::vector<std::optional<float>> matched;
  for (const auto& [key, span_index] : visits) {
    TextSpan& span = spans[span_index];
    span.char_x_offsets.clear();
    const std::string& bytes = span.text;
    if (bytes.empty()) continue;
    const float tol = tolerance_of(span);
    const float y = span.bbox.y;
    // The characters whose origin y lies within tol: a window of the sorted
    // list found by two monotone searches on the difference. Keys equal in
    // rank (0 and -0, any two NaN) find equal windows.
    if (candidates_for != key) {
      const auto first =
          std::partition_point(chars.begin(), chars.end(), [&](const Origin& c) { return c.y - y < -tol; });
      const auto last = std::partition_point(first, chars.end(), [&](const Origin& c) { return c.y - y <= tol; });
      auto x_before = [](const Candidate& a, const Candidate& b) {
        return platform::compare_f32_nan_greatest(a.x, b.x) < 0;
      };
      // Written into room for the whole window, cut to what passes; their
      // x order is checked as they are written (one baseline's characters
      // come in it already), ordered floats by one comparison.
      candidates.resize(static_cast<std::size_t>(last - first));
      std::size_t kept = 0;
      bool sorted = true;
      for (auto it = first; it != last; ++it) {
        if (!(std::fabs(it->y - y) <= tol)) continue;
        const Candidate c{it->x, it->ch};
        if (kept > 0 && !(c.x >= candidates[kept - 1].x) && x_before(c, candidates[kept - 1])) sorted = false;
        candidates[kept++] = c;
      }
      candidates.resize(kept);
      if (!sorted) std::stable_sort(candidates.begin(), candidates.end(), x_before);
      candidates_for = key;
      finite_end = static_cast<std::size_t>(
          std::partition_point(candidates.begin(), candidates.end(), [](const Candidate& c) { return !std::isnan(c.x); }) -
          candidates.begin());
    }
    // The first candidate from the span's start on, found by bisection over
    // the x-sorted candidates; past the last one (NaN x included) the search
    // starts over at the first.
    const float from = span.bbox.x - 0.5f;
    std::size_t cursor = static_cast<std::size_t>(
        std::partition_point(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(finite_end),
                             [&](const Candidate& c) { return !(c.x >= from); }) -
        candidates.begin());
    if (cursor == finite_end) cursor = 0;
    // Lead run: ASCII characters each met by the candidate at the cursor,
    // the look-ahead's first probe, take its x straight away, written into
    // the span's own list. A span read whole this way is done: every
    // character matched.
    std::vector<float>& lead = span.char_x_offsets;
    lead.resize(bytes.size());
    const std::size_t lead_room = std::min(bytes.size(), candidates.size() - cursor);
    const Candidate* const at_cursor = candidates.data() + cursor;
    std::size_t lead_end = 0;
    for (; lead_end < lead_room; ++lead_end) {
      const auto byte = static_cast<unsigned char>(bytes[lead_end]);
      if (byte >= 0x80 || at_cursor[lead_end].ch != byte) break;
      lead[lead_end] = at_cursor[lead_end].x;
    }
    cursor += lead_end;
    if (lead_end == bytes.size()) continue;
    // The rest decoded after the lead, at most one code point a byte.
    text.resize(bytes.size());
    std::size_t decoded = lead_end;
    for (std::size_t pos = lead_end; pos < bytes.size();) {
      // ASCII bytes are their own code points; no decoder call for them.
      const auto byte = static_cast<unsigned char>(bytes[pos]);
      if (byte < 0x80) {
        text[decoded++] = byte;
        ++pos;
      } else {
        text[decoded++] = platform::utf8::next_code_point(bytes, pos);
      }
    }
    const std::size_t n = decoded;
    matched.assign(n, std::nullopt);
    for (std::size_t k = 0; k < lead_end; ++k) matched[k] = lead[k];
    std::size_t found = lead_end;
    for (std::size_t k = lead_end; k < n; ++k) {
      for (std::size_t c = cursor; c < candidates.size() && c < cursor + kLookAhead; ++c) {
        if (candidates[c].ch == text[k]) {
          matched[k] = candidates[c].x;
          ++found;
          cursor = c + 1;
          break;
        }
      }
    }
    if (5 * found < 3 * n) {
      span.char_x_offsets = std::vector<float>();
      continue;
    }
    const bool widths_fit = span.char_widths.size() == n;
    auto width = [&](std::size_t j) { return widths_fit ? span.char_widths[j] : span.bbox.width / static_cast<float>(n); };
    std::vector<float> offsets(n, 0.0f);
    // Unmatched characters step on from the last match by the widths in
    // between (before the first match, back from it), one width per step.
    std::optional<std::size_t> last_matched;
    for (std::size_t k = 0; k < n; ++k) {
      if (matched[k]) {
        offsets[k] = *matched[k];
        last_matched = k;
      } else if (last_matched) {
        offsets[k] = offsets[k - 1] + width(k - 1);
      }
    }
    std::size_t first_matched = 0;
    while (!matched[first_matched]) ++first_matched;
    for (std::size_t k = first_matched; k-- > 0;) offsets[k] = offsets[k + 1] - width(k);
    span.char_x_offsets = std::move(offsets);
  }
}

}  // namespace pdf_kolim
