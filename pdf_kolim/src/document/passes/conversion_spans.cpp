/*
 * Rebuilds right-to-left lines whose combining marks were drawn as separate spans, so that each
 * mark follows a base letter in one merged span. Spans are first grouped into lines from the top
 * down, and lines that do not need the repair are copied span by span. For the others, the glyphs
 * are sorted into bases, marks and word boundaries, all placed by x. The text is then written in
 * ascending x, with a word break placeholder where a boundary falls between two bases.
 */
#include "document/passes/conversion_spans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "document/passes/rtl_clusters.h"
#include "document/spans/span_text.h"
#include "layout/split_words.h"
#include "pdf_kolim/bidi.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr std::size_t npos = static_cast<std::size_t>(-1);

using Line = std::vector<const TextSpan*>;

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// A character outside these ranges, such as punctuation, is foreign to collect_span, which turns a
// space next to one into a word boundary.
bool is_rtl_letter_or_digit(char32_t c) {
  return in(c, 0x0621, 0x063A) || in(c, 0x0641, 0x064A) || in(c, 0x0750, 0x076D) || in(c, 0x08A0, 0x08B4) ||
         in(c, 0x08B6, 0x08BD) || in(c, 0x05D0, 0x05EA) || in(c, '0', '9') || in(c, 0x06F0, 0x06F9);
}

bool is_space(char32_t c) { return platform::unicode::is_white_space(c); }

std::vector<Line> group_lines(std::span<const TextSpan> spans) {
  std::vector<const TextSpan*> sorted;
  sorted.reserve(spans.size());
  for (const TextSpan& s : spans) sorted.push_back(&s);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextSpan* a, const TextSpan* b) {
    return platform::compare_f32_nan_greatest(b->bbox.y, a->bbox.y) < 0;  // top first, NaN first
  });
  std::vector<Line> lines;
  float previous = std::numeric_limits<float>::quiet_NaN();
  float tolerance = 0.0f;
  for (const TextSpan* s : sorted) {
    const float y = s->bbox.y;
    // The step is measured from the previous span, not from the line's first, so a slanting line
    // stays together: at font size 12 the tolerance is 6, and ys 700, 695, 690 form one line. The
    // tolerance comes from the span that opened the line. As `previous` begins as NaN, the first
    // span opens a line, and lines.back() exists from then on.
    const bool starts =
        std::isnan(previous) || (std::isfinite(previous) && (!std::isfinite(y) || previous - y > tolerance));
    if (starts) {
      lines.emplace_back();
      tolerance = (std::isfinite(s->font_size) && s->font_size > 1.0f) ? s->font_size / 2.0f : 5.0f;
    }
    lines.back().push_back(s);
    previous = y;
  }
  return lines;
}

// A span of (near) zero width whose x lies strictly inside a wider span of
// the line; sorted intervals instead of every pair, so long lines stay cheap.
bool has_mark_span_inside(const Line& line) {
  std::vector<std::pair<float, float>> wide;
  std::vector<float> points;
  for (const TextSpan* s : line) {
    if (s->bbox.width > 0.01f && !std::isnan(s->bbox.x)) wide.emplace_back(s->bbox.x, s->bbox.x + s->bbox.width);
    if (std::fabs(s->bbox.width) < 0.01f) points.push_back(s->bbox.x);
  }
  if (wide.empty() || points.empty()) return false;
  std::sort(wide.begin(), wide.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<float> reach(wide.size());  // largest right edge up to each start (NaN edges ignored)
  float far = -std::numeric_limits<float>::infinity();
  // The running maximum lets one lookup answer for all wider spans starting before a point. With
  // spans 0-100 and 40-50 and a point at 60, the last start's own edge is 50, but the reach there
  // is 100, so the point is found inside.
  for (std::size_t i = 0; i < wide.size(); ++i) reach[i] = far = std::fmax(far, wide[i].second);
  for (const float p : points) {
    if (std::isnan(p)) continue;
    // Spans starting exactly at the point are left out, so a mark on a span's left edge does not
    // count as inside it.
    const auto it = std::lower_bound(wide.begin(), wide.end(), p, [](const auto& w, float v) { return w.first < v; });
    if (it == wide.begin()) continue;
    if (reach[static_cast<std::size_t>(it - wide.begin()) - 1] > p) return true;
  }
  return false;
}

// One ASCII letter anywhere keeps the line as it is, since a rebuild would reorder its glyphs by x
// alone.
bool keeps_line(const Line& line) {
  if (line.size() < 2) return true;
  bool rtl = false;
  for (const TextSpan* s : line) {
    for (std::size_t pos = 0; pos < s->text.size();) {
      const char32_t c = platform::utf8::next_code_point(s->text, pos);
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
      rtl = rtl || is_rtl_char(c);
    }
  }
  return !rtl || !has_mark_span_inside(line);
}

struct Glyph {
  float x;
  char32_t ch;
};

struct Collected {
  std::vector<Glyph> bases;
  std::vector<Glyph> marks;
  std::vector<float> boundaries;
};

void collect_span(const TextSpan& span, Collected& into) {
  // A blank span adds no glyph, only a boundary at its centre.
  if (!span.text.empty() && spans::is_blank_text(span.text)) {
    into.boundaries.push_back(span.bbox.x + span.bbox.width / 2.0f);
    return;
  }
  const std::vector<TextChar> chars = split_words(span);
  const std::size_t n = chars.size();
  if (n == 0) return;
  // Nearest letter (neither white space nor a mark) before / after each place.
  std::vector<std::size_t> before(n, npos);
  std::vector<std::size_t> after(n, npos);
  const auto letter = [&](std::size_t i) { return !is_space(chars[i].ch) && !is_rtl_combining_mark(chars[i].ch); };
  for (std::size_t i = 1; i < n; ++i) before[i] = letter(i - 1) ? i - 1 : before[i - 1];
  // Starts at the second last place, so the last one keeps npos; the early return for no
  // characters keeps n - 1 from wrapping.
  for (std::size_t i = n - 1; i-- > 0;) after[i] = letter(i + 1) ? i + 1 : after[i + 1];
  for (std::size_t i = 0; i < n; ++i) {
    const TextChar& c = chars[i];
    if (is_space(c.ch)) {
      // A space between two listed letters or digits gives no boundary and is dropped. At either
      // end of the span npos counts as not foreign.
      const bool foreign_before = before[i] != npos && !is_rtl_letter_or_digit(chars[before[i]].ch);
      const bool foreign_after = after[i] != npos && !is_rtl_letter_or_digit(chars[after[i]].ch);
      if (foreign_before || foreign_after) into.boundaries.push_back(c.bbox.x + c.bbox.width / 2.0f);
    } else if (is_rtl_combining_mark(c.ch)) {
      into.marks.push_back({c.bbox.x, c.ch});
    } else {
      into.bases.push_back({c.bbox.x, c.ch});
    }
  }
}

// The base a mark attaches to: the nearest by x, the earlier on a tie; the
// first base when no distance is below the largest float.
std::size_t nearest_base(const std::vector<Glyph>& bases, std::size_t finite_begin, std::size_t finite_end, float x) {
  // The binary searches below need an ordered range of finite x, hence the bounds passed in by
  // rebuild_line.
  if (!std::isfinite(x) || finite_begin == finite_end) return 0;
  const auto begin = bases.begin() + static_cast<std::ptrdiff_t>(finite_begin);
  const auto end = bases.begin() + static_cast<std::ptrdiff_t>(finite_end);
  const auto by_x = [](const Glyph& g, float v) { return g.x < v; };
  std::size_t best = 0;
  float best_distance = kFloatMax;
  const auto consider = [&](std::size_t i) {
    const float d = std::fabs(x - bases[i].x);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  };
  // The only possible winners are the bases on either side of x. With bases at 10, 20, 20, 30 and
  // a mark at 22, the search finds 30, steps back to the second 20 and from there to the first,
  // which wins by 2 against 8. A mark at 25 is equally far from both sides and stays with the left
  // one, as it is considered first and the test is strict.
  const auto right = std::lower_bound(begin, end, x, by_x);
  if (right != begin) {
    // The first base of the equal run left of x comes first in sorted order.
    const auto left = std::lower_bound(begin, end, std::prev(right)->x, by_x);
    consider(static_cast<std::size_t>(left - bases.begin()));
  }
  if (right != end) consider(static_cast<std::size_t>(right - bases.begin()));
  return best;
}

TextSpan rebuild_line(const Line& line) {
  Collected c;
  for (const TextSpan* s : line) collect_span(*s, c);
  // The merged span takes its style and vertical position from the line's first span, the topmost
  // one.
  TextSpan merged = *line.front();
  if (c.bases.empty()) return merged;
  std::stable_sort(c.bases.begin(), c.bases.end(),
                   [](const Glyph& a, const Glyph& b) { return platform::compare_f32_nan_greatest(a.x, b.x) < 0; });
  // After the sort, negative infinity comes first and positive infinity and NaN last, so the
  // finite bases form one unbroken run.
  std::size_t finite_begin = 0;
  while (finite_begin < c.bases.size() && c.bases[finite_begin].x == -std::numeric_limits<float>::infinity())
    ++finite_begin;
  std::size_t finite_end = finite_begin;
  while (finite_end < c.bases.size() && std::isfinite(c.bases[finite_end].x)) ++finite_end;
  std::vector<std::vector<char32_t>> attached(c.bases.size());
  // Marks sharing a base keep the order in which they were collected, and are written in it after
  // the base.
  for (const Glyph& m : c.marks) attached[nearest_base(c.bases, finite_begin, finite_end, m.x)].push_back(m.ch);

  std::vector<float> gaps;
  for (const float b : c.boundaries)
    if (!std::isnan(b)) gaps.push_back(b);
  std::sort(gaps.begin(), gaps.end());
  std::string text;
  for (std::size_t i = 0; i < c.bases.size(); ++i) {
    if (i > 0) {
      const float lo = c.bases[i - 1].x;
      // Finds the first boundary strictly right of the previous base. For bases at 10 and 30,
      // boundaries at 18 and 22 give a single placeholder, because only the existence of one is
      // tested.
      const auto it = std::upper_bound(gaps.begin(), gaps.end(), lo);
      const bool gap = !std::isnan(lo) && it != gaps.end() && *it < c.bases[i].x;
      const bool ends_with_break = text.size() >= kWordBreakPlaceholder.size() &&
                                   std::string_view(text).substr(text.size() - kWordBreakPlaceholder.size()) ==
                                       kWordBreakPlaceholder;
      if (gap && !ends_with_break) text.append(kWordBreakPlaceholder);
    }
    platform::utf8::append_code_point(text, c.bases[i].ch);
    for (const char32_t m : attached[i]) platform::utf8::append_code_point(text, m);
  }
  float left = kFloatMax;
  float right = -kFloatMax;
  for (const TextSpan* s : line) {
    if (!std::isnan(s->bbox.x)) left = std::min(left, s->bbox.x);
    const float r = s->bbox.x + s->bbox.width;
    if (!std::isnan(r)) right = std::max(right, r);
  }
  const float width = right - left;
  merged.text = std::move(text);
  merged.bbox.x = left;
  // If no edge was a number, right is still below left and the width becomes 0.
  merged.bbox.width = width > 0.0f ? width : 0.0f;
  // The copied widths belong to the first span's old text and would not match the merged one.
  merged.char_widths.clear();
  return merged;
}

}  // namespace

std::optional<std::vector<TextSpan>> prepare_conversion_spans(std::span<const TextSpan> spans) {
  if (spans.size() < 3) return std::nullopt;
  std::vector<Line> lines = group_lines(spans);
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  bool rebuilt = false;
  for (const Line& line : lines) {
    if (keeps_line(line)) {
      for (const TextSpan* s : line) out.push_back(*s);
      continue;
    }
    out.push_back(rebuild_line(line));
    rebuilt = true;
  }
  // Kept lines were also put in top-down order, so without a rebuilt line that reordered list is
  // discarded.
  if (!rebuilt) return std::nullopt;
  return out;
}

}  // namespace pdf_kolim
