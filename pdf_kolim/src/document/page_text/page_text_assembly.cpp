/*
 * Builds the page text in one pass over the spans, choosing what goes between each span and the
 * one written before it from their positions, sizes, fonts and rotation. The tests run from the
 * most specific to the most general, and the first that matches decides. Tables wait in a queue
 * sorted from the top of the page down and are written ahead of the first span that does not rise
 * above them. Spans must arrive in reading order, since nothing here sorts them.
 */
#include "document/page_text/page_text_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "document/spans/span_text_joining.h"
#include "document/spans/span_text_output.h"
#include "pdf_kolim/bidi.h"
#include "pdf_kolim/page_joins.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "structure/table_extractor.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kSoftHyphen = "\xC2\xAD";

bool ends_with(const std::string& out, char c) { return !out.empty() && out.back() == c; }

void line_break_unless_there(std::string& out) {
  if (!ends_with(out, '\n')) out += '\n';
}

bool is_word_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Digits do not count as word letters, so a soft hyphen next to a digit is left to the general
  // spacing rules.
  return c > 0xA9 && platform::unicode::is_alphabetic(c);
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  return platform::utf8::next_code_point(text, i);
}

// The character ending at byte `end` of the text.
std::optional<char32_t> char_before(std::string_view text, std::size_t end) {
  if (end == 0) return std::nullopt;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so that a whole
  // character is decoded.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t i = start;
  return platform::utf8::next_code_point(text.substr(0, end), i);
}

bool is_blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size())
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(text, i))) return false;
  return true;
}

bool ends_with_wrapped_hyphen(const std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
  // Only a lowercase ASCII letter before the hyphen counts: "exam- " passes, while "A-" and "3-"
  // do not.
  return end >= 2 && out[end - 1] == '-' && out[end - 2] >= 'a' && out[end - 2] <= 'z';
}

void write_table(std::string& out, const ExtractedTable& table) {
  if (!out.empty()) line_break_unless_there(out);
  out += '\n';
  out += render_table_text(table);
  line_break_unless_there(out);
}

bool is_alnum_char(std::optional<char32_t> c) { return c && platform::unicode::is_alphanumeric(*c); }

}  // namespace

bool is_kerned_continuation(const TextSpan& prev, const TextSpan& next, float gap) {
  // Written as a negated test so that a NaN gap is refused too. At font size 10 a gap of -8 passes
  // and one of -10 does not.
  if (!(gap > -std::fmax(std::fmax(prev.font_size, next.font_size), 1.0F))) return false;
  if (prev.font_name != next.font_name || prev.font_weight != next.font_weight || prev.is_italic != next.is_italic)
    return false;
  return is_alnum_char(char_before(prev.text, prev.text.size())) && is_alnum_char(first_char(next.text));
}

std::string assemble_page_text(std::span<const TextSpan> spans, std::span<const ExtractedTable> tables) {
  std::string out;
  out.reserve(spans.size() * 20);
  std::vector<std::pair<float, const ExtractedTable*>> queue;
  for (const ExtractedTable& t : tables)
    if (t.bbox) queue.emplace_back(t.bbox->y + t.bbox->height, &t);
  std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::size_t next_table = 0;

  // The span before, in the caller's list (a copy per span would copy its
  // text and widths).
  const TextSpan* prev = nullptr;
  for (const TextSpan& s : spans) {
    const float s_top = s.bbox.y + s.bbox.height;
    // y grows upwards, so a larger top is higher on the page; on equal tops the table goes first.
    while (next_table < queue.size() && queue[next_table].first >= s_top) {
      write_table(out, *queue[next_table++].second);
      // The table ends in a line break, so the next span starts afresh and is not measured against
      // the span above the table.
      prev = nullptr;
    }
    if (!prev) {
      append_span_text(out, s);
      prev = &s;
      continue;
    }
    const TextSpan& p = *prev;
    const float p_right = p.bbox.x + p.bbox.width;
    const float gap = s.bbox.x - p_right;
    const float maxsize = std::fmax(p.font_size, s.font_size);
    const float minsize = std::fmin(p.font_size, s.font_size);

    // A word split by a soft hyphen.
    if (out.size() >= 3 && out.ends_with(kSoftHyphen)) {
      const auto before = char_before(out, out.size() - kSoftHyphen.size());
      const auto start = first_char(s.text);
      if (before && is_word_letter(*before) && start && is_word_letter(*start)) {
        const float mh = std::fmax(maxsize, 6.0F);
        const float vy = p.bbox.y - s.bbox.y;
        const float vx = gap;
        // The next span is about one line lower and starts well to the left: at size 10, 6 to 16
        // lower with a gap below -10. The word was wrapped there, so the hyphen goes.
        if (vy >= 0.6F * mh && vy <= 1.6F * mh && vx < -mh) {
          out.resize(out.size() - kSoftHyphen.size());
          append_span_text(out, s);
          prev = &s;
          continue;
        }
        if (std::fabs(vy) <= 0.35F * mh && vx > -0.35F * mh && vx < 0.6F * mh) {
          // On the same baseline the pieces join only if there is one width per character and the
          // last one, the hyphen's, is above zero. The span is appended to text without the
          // hyphen, which is then put back at the join.
          if (!p.char_widths.empty() && p.char_widths.size() == platform::utf8::lead_byte_count(p.text) && p.char_widths.back() > 0) {
            out.resize(out.size() - kSoftHyphen.size());
            const std::size_t at = out.size();
            append_span_text(out, s);
            out.insert(at, kSoftHyphen);
            prev = &s;
            continue;
          }
        } else {
          // This space is written before `ends_space_or_break` is read below, which keeps those
          // rules from adding a second one.
          out += ' ';
        }
      }
    }

    const float dy = std::fabs(p.bbox.y - s.bbox.y);
    const float s_right = s.bbox.x + s.bbox.width;
    // A repeat of the same text inside the previous span's box is dropped, and `prev` stays on the
    // copy that was written.
    if (dy < 2 && s.bbox.x >= p.bbox.x - 0.5F && s_right <= p_right + 0.5F && s.text == p.text) continue;

    const float dx0 = s.bbox.x - p.bbox.x;
    const float m = std::fmax(maxsize, 6.0F);
    const bool hangul = is_hangul_join(out, p.text, s.text);
    const bool ends_space_or_break = ends_with(out, ' ') || ends_with(out, '\n');
    // Baseline distance that counts as a new line. Sizes 12 and 7 give 8.4 from the smaller one;
    // the larger one decides only when it is over four times the smaller, as 40 beside 8 gives 12
    // instead of 9.6.
    const float t = std::fmax(1.2F * std::fmax(minsize, 1.0F), 0.3F * std::fmax(maxsize, 1.0F));

    if (!is_blank(p.text) && !is_blank(s.text) && std::fabs(p.rotation_degrees - s.rotation_degrees) > 0.5F) {
      const bool wrapped = ends_with_wrapped_hyphen(out);
      line_break_unless_there(out);
      if (wrapped && !out.ends_with("\n\n")) out += '\n';
    } else if (dy > t) {
      // At size 12 a line is 14.4, so a distance of 15 gives one break and 29 gives two, which
      // leaves an empty line. Tiny fonts can round to 0, hence the lower limit of 1.
      const long n = std::lround(dy / (1.2F * std::fmax(maxsize, 10.0F)));
      if (!(hangul && n == 1)) out.append(static_cast<std::size_t>(std::clamp(n, 1L, 3L)), '\n');
    } else if (gap < -1) {
      // Read only where the tests before it leave the answer open: the
      // texts are scanned for right-to-left characters then alone.
      const auto rtl = [&] {
        return p.rtl_draw_logical || s.rtl_draw_logical || contains_rtl_chars(p.text) || contains_rtl_chars(s.text);
      };
      // From here the span starts left of the previous right edge. Large jumps back are taken as a
      // new line first; what is left is overlap within a line, where a space or nothing may be
      // right.
      if (gap < -20 * m) {
        if (!hangul) line_break_unless_there(out);
      } else if (dx0 < -3 * m) {
        line_break_unless_there(out);
      } else if (gap < -3 * m && dy > 0.5F * m && dx0 <= 0.5F * m) {
        if (!hangul) line_break_unless_there(out);
      } else if (dy <= 1 || dx0 > 0.5F || gap >= -m || rtl()) {
        if (p.font_name != s.font_name && s_right > p_right + 0.5F && !ends_space_or_break) {
          out += ' ';
        } else if (dx0 <= 1.5F * m || ends_space_or_break || is_kerned_continuation(p, s, gap)) {
          // Starting almost where the previous span started, with a long overlap, means text set
          // over it and not after it: at size 10, a span at x 2 after one from 0 to 80 goes on its
          // own line.
          if (gap < -3 * m && !p.rtl_draw_logical && std::fabs(dx0) <= 0.5F * m && !hangul && !s.rtl_draw_logical &&
              !ends_space_or_break)
            out += '\n';
        } else {
          out += ' ';
        }
      } else if (!hangul) {
        line_break_unless_there(out);
      }
    } else {
      const float c = 1.25F * std::fmax(maxsize, 1.0F);
      // The baseline distance is at most `t` here, so this catches tight line spacing: at size 10,
      // a distance of 11 with a gap of 5 still breaks the line.
      if (dy >= std::fmax(maxsize, 1.0F) && gap < c) {
        line_break_unless_there(out);
      } else if (dy > 2 && gap > c) {
        line_break_unless_there(out);
      } else if (p.font_name != s.font_name && gap > 0.5F && gap < 3 * m && !ends_space_or_break) {
        out += ' ';
      } else if (needs_space_in_page_text(p, s)) {
        out += ' ';
      } else if (gap > 3 * m) {
        // Reached only when no space was called for, so a gap this wide separates the texts by a
        // line break.
        out += '\n';
      }
    }
    append_span_text(out, s);
    prev = &s;
  }
  while (next_table < queue.size()) write_table(out, *queue[next_table++].second);
  // Soft hyphens are written back unchanged: the text is kept as it is.
  return out;
}

}  // namespace pdf_kolim
