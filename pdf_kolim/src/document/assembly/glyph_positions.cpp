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

// `items` is pieces each in order under `before`, starting at `bounds`
// (its size last): merged in place of a stable sort, adjacent pieces
// pairwise, the earlier first among equals, in log(pieces) passes.
template <typename Before>
void merge_ordered_pieces(std::vector<GlyphOrigin>& items, std::vector<std::size_t>& bounds,
                          std::vector<GlyphOrigin>& scratch, Before before) {
  scratch.resize(items.size());
  while (bounds.size() > 2) {
    std::size_t out = 0;
    std::size_t i = 0;
    for (; i + 2 < bounds.size(); i += 2) {
      std::merge(items.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                 items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                 items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                 items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 2]),
                 scratch.begin() + static_cast<std::ptrdiff_t>(bounds[i]), before);
      bounds[out++] = bounds[i];
    }
    if (i + 1 < bounds.size()) {
      // An odd piece out moves on as it is.
      std::copy(items.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                scratch.begin() + static_cast<std::ptrdiff_t>(bounds[i]));
      bounds[out++] = bounds[i];
    }
    bounds[out++] = bounds.back();
    bounds.resize(out);
    items.swap(scratch);
  }
}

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
  using Origin = GlyphOrigin;
  auto y_before = [](const Origin& a, const Origin& b) { return platform::compare_f32_nan_greatest(a.y, b.y) < 0; };
  // Equivalent under y_before: equal, or both NaN.
  auto same_y = [](const Origin& a, const Origin& b) { return a.y == b.y || (std::isnan(a.y) && std::isnan(b.y)); };
  auto x_before = [](const Origin& a, const Origin& b) { return platform::compare_f32_nan_greatest(a.x, b.x) < 0; };
  // `next` may follow `prev` in x order: ordered floats by one comparison.
  auto x_in_order = [&](const Origin& prev, const Origin& next) { return next.x >= prev.x || !x_before(next, prev); };
  // The characters in y order are runs of one y, each as drawn. Page
  // characters come top down: their runs, taken from the last to the
  // first, are already that order, so the runs are listed in place rather
  // than the characters sorted or copied. Whether the list ascends is
  // decided where one run meets the next; whether a run stands in x order
  // is noted as it is found.
  struct Run {
    std::size_t begin, end;
    bool x_ordered;
  };
  std::vector<Run> runs;
  auto list_runs = [&] {
    runs.clear();
    bool ascends = true;
    for (std::size_t end = chars.size(); end > 0;) {
      std::size_t begin = end - 1;
      bool x_ordered = true;
      for (; begin > 0 && same_y(chars[begin - 1], chars[begin]); --begin)
        if (!x_in_order(chars[begin - 1], chars[begin])) x_ordered = false;
      if (!runs.empty() && y_before(chars[begin], chars[runs.back().begin])) ascends = false;
      runs.push_back({begin, end, x_ordered});
      end = begin;
    }
    return ascends;
  };
  if (!list_runs()) {
    std::stable_sort(chars.begin(), chars.end(), y_before);
    list_runs();
    std::reverse(runs.begin(), runs.end());
  }
  // A span's candidates depend on its baseline and size alone: the spans
  // are visited grouped by both (the columns of a page interleave their
  // lines), so each group's list is found once.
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
  // The window's characters in x order: one run in x order is read in
  // place, any other window gathered here.
  std::vector<Origin> gathered, merged;
  // Where the window's runs begin in `gathered`, and its end.
  std::vector<std::size_t> bounds;
  std::span<const Origin> candidates;
  // The key the candidates were found for.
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
    // The characters whose origin y lies within tol: the runs of a window
    // of the y order found by two monotone searches on the difference.
    // Keys equal in rank (0 and -0, any two NaN) find equal windows.
    if (candidates_for != key) {
      auto run_y = [&](const Run& r) { return chars[r.begin].y; };
      const auto first =
          std::partition_point(runs.begin(), runs.end(), [&](const Run& r) { return run_y(r) - y < -tol; });
      const auto last = std::partition_point(first, runs.end(), [&](const Run& r) { return run_y(r) - y <= tol; });
      if (last - first == 1 && first->x_ordered) {
        candidates = std::span<const Origin>(chars.data() + first->begin, first->end - first->begin);
      } else {
        // Written into room for the whole window, cut to what passes; their
        // x order is checked as they are written.
        std::size_t room = 0;
        for (auto r = first; r != last; ++r) room += r->end - r->begin;
        gathered.resize(room);
        std::size_t kept = 0;
        bool sorted = true, runs_ordered = true;
        bounds.clear();
        for (auto r = first; r != last; ++r) {
          bounds.push_back(kept);
          runs_ordered = runs_ordered && r->x_ordered;
          for (std::size_t i = r->begin; i < r->end; ++i) {
            const Origin& c = chars[i];
            if (!(std::fabs(c.y - y) <= tol)) continue;
            if (kept > 0 && !x_in_order(gathered[kept - 1], c)) sorted = false;
            gathered[kept++] = c;
          }
        }
        gathered.resize(kept);
        bounds.push_back(kept);
        if (!sorted && runs_ordered) merge_ordered_pieces(gathered, bounds, merged, x_before);
        else if (!sorted) std::stable_sort(gathered.begin(), gathered.end(), x_before);
        candidates = gathered;
      }
      candidates_for = key;
      finite_end = static_cast<std::size_t>(
          std::partition_point(candidates.begin(), candidates.end(), [](const Origin& c) { return !std::isnan(c.x); }) -
          candidates.begin());
    }
    // The first candidate from the span's start on, found by bisection over
    // the x-sorted candidates; past the last one (NaN x included) the search
    // starts over at the first.
    const float from = span.bbox.x - 0.5f;
    std::size_t cursor = static_cast<std::size_t>(
        std::partition_point(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(finite_end),
                             [&](const Origin& c) { return !(c.x >= from); }) -
        candidates.begin());
    if (cursor == finite_end) cursor = 0;
    // Lead run: ASCII characters each met by the candidate at the cursor,
    // the look-ahead's first probe, take its x straight away, written into
    // the span's own list. A span read whole this way is done: every
    // character matched. The ASCII lead is measured a block of bytes at a
    // time, so the run tests no byte for it and meets four a step.
    std::vector<float>& lead = span.char_x_offsets;
    lead = std::vector<float>(bytes.size());
    const std::size_t lead_room = std::min(platform::utf8::first_non_ascii(bytes), candidates.size() - cursor);
    const Origin* const at_cursor = candidates.data() + cursor;
    const auto* const lead_bytes = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t lead_end = 0;
    for (; lead_end + 4 <= lead_room; lead_end += 4) {
      const Origin* const c = at_cursor + lead_end;
      const unsigned char* const b = lead_bytes + lead_end;
      if ((c[0].ch != b[0]) | (c[1].ch != b[1]) | (c[2].ch != b[2]) | (c[3].ch != b[3])) break;
      lead[lead_end] = c[0].x;
      lead[lead_end + 1] = c[1].x;
      lead[lead_end + 2] = c[2].x;
      lead[lead_end + 3] = c[3].x;
    }
    for (; lead_end < lead_room && at_cursor[lead_end].ch == lead_bytes[lead_end]; ++lead_end)
      lead[lead_end] = at_cursor[lead_end].x;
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
