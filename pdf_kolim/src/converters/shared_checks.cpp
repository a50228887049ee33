/*
 * Small stateless tests on glyphs, characters and page geometry, each answering from its arguments
 * alone. The character tests compare code points with fixed ranges; the geometry tests place the
 * centre of a span between column gaps or inside row bands. None of them calls another, so they
 * can be used in any order.
 */
#include "pdf_kolim/converters/shared_checks.h"

#include <algorithm>
#include <set>

#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

}  // namespace

// Looks at no more than the first 1000 glyphs. One glyph of a group is enough to set its flag, and
// the result is a code: 0 for none, 1 CJK, 2 right-to-left, 3 indic, 4 right-to-left with CJK.
// Mixed with only one other group, indic does not show: with CJK the code stays 1, with
// right-to-left 2. All three together give 3.
std::uint8_t classify_script_mix(std::span<const TjGlyph> glyphs) {
  bool rtl = false, cjk = false, indic = false;
  const std::size_t n = std::min<std::size_t>(glyphs.size(), 1000);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = glyphs[i].code;
    rtl = rtl || in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDFF);
    cjk = cjk || in(c, 0x3040, 0x30FF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7AF);
    indic = indic || in(c, 0x0900, 0x09FF) || in(c, 0x0B80, 0x0D7F) || in(c, 0x0E00, 0x0E7F) ||
            in(c, 0x1780, 0x17FF);
  }
  if (rtl) {
    if (cjk) return indic ? 3 : 4;
    return 2;
  }
  if (cjk) return 1;
  return indic ? 3 : 0;
}

float cjk_punctuation_weight(char32_t c, std::optional<std::uint8_t> level) {
  float base = 0;
  if (c == 0xFF01 || c == 0xFF1F || c == 0x3002) {
    base = 1.0f;
  } else if (c == 0xFF0C || c == 0xFF1A || c == 0xFF1B || c == 0x3001) {
    base = 0.9f;
  } else if (in(c, 0x3008, 0x3011) || c == 0xFF08 || c == 0xFF09 || in(c, 0xFF3B, 0xFF3D) || c == 0x3014 ||
             c == 0x3015 || in(c, 0xFF5B, 0xFF5D)) {
    base = 0.8f;
  } else if (c == 0x3000 || c == 0x3003 || c == 0x30FB || c == 0xFF0D || c == 0xFF0E || c == 0xFF5E) {
    base = 0.7f;
  }
  // Levels other than 0 and 2, or no level, keep the base. U+3002 gives 0.6 at level 0 and 1.4 at
  // level 2, so a weight can exceed 1; other characters stay at 0.
  float factor = 1.0f;
  if (level && *level == 0) factor = 0.6f;
  if (level && *level == 2) factor = 1.4f;
  return base * factor;
}

bool starts_with_bullet_glyph(std::string_view text) {
  // An asterisk counts only as the whole text, so "* item" is false, while the glyphs below need
  // only come first.
  if (text == "*") return true;
  if (text.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(text, pos);
  return c == 0x2022 || c == 0x2023 || c == 0x2024 || c == 0x2043 || c == 0x00B7 || c == 0x2219 || c == 0x25AA ||
         c == 0x25CF || c == 0x25E6;
}

bool gap_has_text_either_side(const ColumnRuns& runs, std::span<const TextSpan> spans, std::size_t i) {
  if (i >= runs.runs.size()) return false;
  // Turns a bin number into a page position: with origin 50 and bin width 2, a run at bin 10 of
  // length 5 spans 70 to 80.
  auto page_x = [&](std::size_t bin) { return static_cast<float>(bin) * runs.bin_width + runs.origin; };
  const ColumnRun& run = runs.runs[i];
  // Each side reaches only to the neighbouring run, or to the page range's edge for the first and
  // last run. Text beyond the next gap does not count.
  const float left = i > 0 ? page_x(runs.runs[i - 1].start + runs.runs[i - 1].length) : runs.origin;
  const float start = page_x(run.start);
  const float end = page_x(run.start + run.length);
  const float right = i + 1 < runs.runs.size() ? page_x(runs.runs[i + 1].start) : runs.right_edge;
  for (const TextSpan& s : spans) {
    // Written as a negation so that a NaN width is skipped as well.
    if (!(s.bbox.width >= runs.min_span_width)) continue;
    const float cx = s.bbox.x + s.bbox.width / 2;
    // Text on one side is enough.
    if ((cx >= left && cx <= start) || (cx >= end && cx <= right)) return true;
  }
  return false;
}

bool spans_cover_rows(std::span<const std::size_t> group, std::span<const TextSpan> spans,
                      std::span<const RowBand> bands, std::size_t required) {
  std::set<std::size_t> reached;
  for (std::size_t index : group) {
    if (index >= spans.size()) continue;
    const float cy = spans[index].bbox.y + spans[index].bbox.height / 2;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      if (bands[b].lower <= cy && cy <= bands[b].upper) {
        reached.insert(b);
        // Bands may touch; a centre on a shared edge counts for the first one only.
        break;
      }
    }
  }
  // The set counts distinct bands, so two spans in one row count once. With `required` 0 even an
  // empty group passes.
  return reached.size() >= required;
}

}  // namespace pdf_kolim
