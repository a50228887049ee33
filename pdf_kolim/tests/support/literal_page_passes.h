/*
 * Works out with plain loops the results of three page passes: grouping points into boxes, joining
 * a large initial capital to the text beside it, and rewriting raised or lowered text as script
 * characters. The two span passes change the given vector in place and read text through
 * literal_chars. List order settles which cluster or span wins when several would do, so it must
 * not be changed beforehand. span_digest turns the resulting spans into one string for comparison.
 */
#pragma once
// Plain transcriptions of three page passes whose engine versions search
// through sorted indexes: every cluster, every span, every neighbour tried
// in turn. The differential tests hold the engine to these answers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "document/assembly/text_repairs.h"
#include "document/spans/script_position.h"
#include "pdf_kolim/page_pass_helpers.h"
#include "pdf_kolim/text_span.h"
#include "platform/utf8.h"

namespace pdf_kolim::testing {

using Clusters = std::vector<std::vector<std::size_t>>;

// First fit: a point joins the earliest cluster whose box, grown to take it in, stays within 40 by
// 24, or else opens its own. With equal y, points at x 0, 30 and 60 give two clusters, since 60
// would stretch the first box too far; a later point at 45 joins the second. Clusters are never
// merged. boxes[c] describes out[c], so both vectors must grow together.
inline Clusters literal_cluster_points(const std::vector<ClusterPoint>& points) {
  struct Box {
    float x0, x1, y0, y1;
  };
  std::vector<Box> boxes;
  Clusters out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& p = points[i];
    bool placed = false;
    for (std::size_t c = 0; c < boxes.size() && !placed; ++c) {
      // A NaN coordinate leaves the box as it was, since std::min and std::max then keep their
      // first argument. A cluster opened by a NaN point takes no further point, as its extent
      // fails the comparison.
      Box b{std::min(boxes[c].x0, p.x), std::max(boxes[c].x1, p.x), std::min(boxes[c].y0, p.y),
            std::max(boxes[c].y1, p.y)};
      if (b.x1 - b.x0 <= 40 && b.y1 - b.y0 <= 24) {
        boxes[c] = b;
        out[c].push_back(i);
        placed = true;
      }
    }
    if (!placed) {
      boxes.push_back({p.x, p.x, p.y, p.y});
      out.push_back({i});
    }
  }
  return out;
}

inline std::u32string literal_chars(const std::string& text) {
  std::u32string out;
  // The loop has no step of its own; next_code_point moves pos on.
  for (std::size_t pos = 0; pos < text.size();) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

inline void literal_drop_capitals(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  std::vector<float> sizes;
  float largest = -std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans) {
    // Single characters stay out of the median, so the large capitals do not raise it.
    if (s.font_size > 0.0f && literal_chars(s.text).size() > 1) sizes.push_back(s.font_size);
    if (s.font_size > largest) largest = s.font_size;
  }
  if (sizes.empty()) return;
  std::sort(sizes.begin(), sizes.end());
  // With an even count this is the upper middle size: 10 and 12 give 12.
  const float median = sizes[sizes.size() / 2];
  std::vector<bool> removed(spans.size()), received(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& cap = spans[i];
    if (cap.text.size() != 1 || cap.text[0] < 'A' || cap.text[0] > 'Z') continue;
    // The negated comparisons also reject a NaN size.
    if (!(cap.font_size > 0.0f) || !(cap.font_size >= 1.5f * median)) continue;
    const float right = cap.bbox.x + cap.bbox.width;
    const float lo = right - 0.5f * largest, hi = right + 0.12f * largest;
    std::optional<std::size_t> winner;
    float best = 0;
    for (std::size_t j = 0; j < spans.size(); ++j) {
      const TextSpan& next = spans[j];
      if (!(next.bbox.x >= lo && next.bbox.x <= hi)) continue;
      const float s = next.font_size;
      if (j == i || !(s > 0.0f) || next.text.empty() || !is_repair_letter(literal_chars(next.text)[0])) continue;
      if (!(std::fabs(cap.bbox.y - next.bbox.y) <= 0.5f * s)) continue;
      const float dx = next.bbox.x - right;
      // For a right edge at 92 and a neighbour of size 10, the neighbour must start between 87 and
      // 93.2, with its y within 5 of the capital's.
      if (!(dx >= -0.5f * s && dx <= 0.12f * s)) continue;
      // The strict comparison keeps the earlier span when two are equally near.
      if (!winner || std::fabs(dx) < best) {
        winner = j;
        best = std::fabs(dx);
      }
    }
    // The nearest span is settled before this test, so a capital whose neighbour is already taken
    // stays as it is and does not turn to the second nearest.
    if (!winner || received[*winner] || removed[*winner] || removed[i]) continue;
    TextSpan& target = spans[*winner];
    // The right edge is taken before x moves, so the joined box still ends where the target did: a
    // capital at 72 and a target at 92 of width 30 give x 72, width 50.
    const float target_right = target.bbox.x + target.bbox.width;
    target.text = cap.text + target.text;
    target.bbox.x = std::min(target.bbox.x, cap.bbox.x);
    target.bbox.width = target_right - target.bbox.x;
    received[*winner] = true;
    removed[i] = true;
  }
  std::size_t k = 0;
  // Spans are erased only after the loop, as winner and removed hold indexes into the full list.
  std::erase_if(spans, [&](const TextSpan&) { return removed[k++]; });
}

inline void literal_script_positions(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  std::vector<std::size_t> by_y;
  for (std::size_t i = 0; i < spans.size(); ++i) by_y.push_back(i);
  std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) {
    const float ya = spans[a].bbox.y, yb = spans[b].bbox.y;
    // NaN goes last; a plain < would not give the sort a consistent order.
    if (std::isnan(ya) || std::isnan(yb)) return !std::isnan(ya) && std::isnan(yb);
    return ya < yb;
  });
  // Row map of 4-point rows, in list order.
  SpanRowMap rows;
  for (std::size_t i = 0; i < spans.size(); ++i) rows[script_row_key(spans[i].bbox.y)].push_back(i);
  // Results wait here until every span is judged, so neighbours are seen with their original text.
  std::vector<std::optional<std::string>> out(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& span = spans[i];
    std::optional<std::size_t> reference;
    for (std::size_t j : by_y) {
      if (!(std::fabs(spans[j].bbox.y - span.bbox.y) <= 4.0f) || std::isnan(spans[j].font_size)) continue;
      // The largest size within 4 points wins, and among equals the lowest y, then the earlier
      // index. The span itself is a candidate too.
      if (!reference || spans[j].font_size > spans[*reference].font_size) reference = j;
    }
    if (!reference) continue;
    const float r = spans[*reference].font_size;
    if (!(r > 0.0f) || !(span.font_size < 0.85f * r)) continue;
    const float d = span.bbox.y - spans[*reference].bbox.y;
    // With a reference of size 12, the span must be smaller than 10.2 and lie more than 1.8 above
    // or below it.
    ScriptCharTable table = d > 0.15f * r ? superscript_char : d < -0.15f * r ? subscript_char : nullptr;
    if (!table) continue;
    const std::u32string chars = literal_chars(span.text);
    if (!std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return table(c).has_value(); })) continue;
    // Signed numbers such as "-1" keep their plain characters.
    if (!chars.empty() && (chars[0] == '-' || chars[0] == 0x2010 || chars[0] == 0x2011 || chars[0] == 0x2212) &&
        std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::int64_t b = script_row_key(span.bbox.y);
    const auto first = static_cast<std::int32_t>(std::max<std::int64_t>(b - 2, INT32_MIN));
    const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(b + 2, INT32_MAX));
    const float line = std::max(1.0f, neighbour_max_font_size(rows, first, last, spans, span.bbox.y, 0.0f));
    const float right = span.bbox.x + span.bbox.width;
    bool left_letter = false, right_letter = false;
    // A 64-bit counter lets the loop end even when last is INT32_MAX.
    for (std::int64_t k = first; k <= last; ++k) {
      const auto row = rows.find(static_cast<std::int32_t>(k));
      if (row == rows.end()) continue;
      for (std::size_t c : row->second) {
        const TextSpan& n = spans[c];
        if (c == i || !(std::fabs(n.bbox.y - span.bbox.y) <= 4.0f) || !(n.font_size >= 0.85f * line)) continue;
        const std::u32string text = literal_chars(n.text);
        const float n_right = n.bbox.x + n.bbox.width;
        const float left_gap = span.bbox.x - n_right;
        if (n_right < right && left_gap >= -0.5f * line && left_gap <= line && !text.empty() &&
            is_repair_letter(text.back()))
          left_letter = true;
        const float right_gap = n.bbox.x - right;
        if (n.bbox.x > span.bbox.x && right_gap >= -0.5f * line && right_gap <= line && !text.empty() &&
            is_repair_letter(text.front()))
          right_letter = true;
      }
    }
    // Only text with a full-size letter close on both sides is rewritten, as the 2 in H2O.
    if (left_letter && right_letter) out[i] = to_script_chars(span.text, table);
  }
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (out[i]) spans[i].text = *out[i];
}

// Text and box of every span, floats by bit pattern so that NaN equals
// NaN: what the differential tests compare.
inline std::string span_digest(const std::vector<TextSpan>& spans) {
  std::string out;
  for (const TextSpan& s : spans) {
    out += s.text;
    // The bit pattern also tells 0.0 (0) from -0.0 (2147483648).
    for (float v : {s.bbox.x, s.bbox.y, s.bbox.width, s.bbox.height}) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      out += ' ' + std::to_string(bits);
    }
    out += '\n';
  }
  return out;
}

}  // namespace pdf_kolim::testing
