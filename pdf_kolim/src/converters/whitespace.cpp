#include "converters/whitespace.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <re2/re2.h>

#include "converters/regex_replace.h"
#include "platform/byte_lanes.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the letter that continues a word broken at the '-' at `dash`
// starts, or 0 when the '-' is not such a break.
std::size_t continuation_after_dash(std::string_view text, std::size_t dash) {
  std::size_t j = dash + 1;
  while (j < text.size() && is_blank(text[j])) ++j;
  if (j < text.size() && text[j] == '\r') ++j;
  if (j >= text.size() || text[j] != '\n') return 0;
  ++j;
  while (j < text.size() && is_blank(text[j])) ++j;
  return j < text.size() && is_ascii_lower(text[j]) ? j : 0;
}

// Whether two spaces stand in a row, eight places a step: a search for the
// pair restarts at every single space, which prose is full of.
bool has_double_space(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 9 <= n; i += 8)
    if ((platform::lanes::bytes_equal(platform::lanes::load8(p + i), ' ') &
         platform::lanes::bytes_equal(platform::lanes::load8(p + i + 1), ' ')) != 0)
      return true;
  for (; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return true;
  return false;
}

// Where a text stops being printable ASCII and line feeds with never two
// spaces in a row (its size when it never does): each line before that
// place is written back as it stands (its leading white space, if any, is
// one space). Sixteen places a step with SSE2.
std::size_t plain_single_spaced_up_to(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), line_feed = _mm_set1_epi8('\n'), del = _mm_set1_epi8(0x7F);
  for (; i + 17 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    // Signed bytes: those from 0x80 on fall below 0x20 with the controls.
    const __m128i below = _mm_andnot_si128(_mm_cmpeq_epi8(v, line_feed), _mm_cmplt_epi8(v, space));
    const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below, _mm_cmpeq_epi8(v, del)), pair)) != 0) break;
  }
#endif
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if ((b < 0x20 && b != '\n') || b >= 0x7F || (b == ' ' && i + 1 < n && p[i + 1] == ' ')) return i;
  }
  return n;
}

void append_collapsed_line(std::string& out, std::string_view line) {
  const std::string_view rest = platform::unicode::trim_white_space_start(line);
  out.append(line.size() - rest.size(), ' ');
  // Only a line with two spaces in a row goes through the pattern.
  if (!has_double_space(rest)) {
    out.append(rest);
    return;
  }
  std::string collapsed(rest);
  global_replace(collapsed, MULTI_SPACE_RE(), " ");
  out.append(collapsed);
}

}  // namespace

const re2::RE2& EXCESS_NEWLINES_RE() {
  static const re2::RE2 re("\n{3,}");
  return re;
}

const re2::RE2& MULTI_SPACE_RE() {
  static const re2::RE2 re(" {2,}");
  return re;
}

std::string normalize_whitespace(std::string_view text) {
  return limit_blank_lines(collapse_inner_spaces(rejoin_hyphenated_words(text)));
}

std::string rejoin_hyphenated_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `out`
  for (std::size_t i = text.find('-', 1); i != std::string_view::npos && i < text.size();
       i = text.find('-', i + 1)) {
    if (!is_ascii_lower(text[i - 1])) continue;
    const std::size_t next = continuation_after_dash(text, i);
    if (next == 0) continue;
    out.append(text.substr(copied, i - copied));
    copied = next;
    i = next - 1;
  }
  out.append(text.substr(copied));
  return out;
}

std::string collapse_inner_spaces(std::string_view text) {
  const std::size_t plain = plain_single_spaced_up_to(text);
  if (plain == text.size()) {
    // The lines joined again are the text but its final line feed.
    if (text.ends_with('\n')) text.remove_suffix(1);
    return std::string(text);
  }
  // The whole lines before that place are copied as they stand, joined as
  // the loop joins them; the rest is collapsed line by line.
  const std::size_t break_before = plain == 0 ? std::string_view::npos : text.rfind('\n', plain - 1);
  std::size_t pos = break_before == std::string_view::npos ? 0 : break_before + 1;
  std::string out;
  out.reserve(text.size());
  if (pos > 0) out.append(text.substr(0, pos - 1));
  bool first = pos == 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out.push_back('\n');
    first = false;
    append_collapsed_line(out, line);
  }
  return out;
}

std::string limit_blank_lines(std::string_view text) {
  // What EXCESS_NEWLINES_RE replaces, by a scan: every run of three or more
  // line breaks keeps its first three.
  std::size_t at = text.find("\n\n\n");
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `out`
  while (at != std::string_view::npos) {
    std::size_t end = at + 3;
    while (end < text.size() && text[end] == '\n') ++end;
    out.append(text.substr(copied, at + 3 - copied));
    copied = end;
    at = text.find("\n\n\n", end);
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace pdf_kolim
