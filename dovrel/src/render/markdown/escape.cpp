#include "render/markdown/escape.h"

#include <array>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel::markdown {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }
bool is_ascii_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// One buffer per thread: the escaper runs once per text run and never
// re-enters itself. Reached through a call the compiler cannot look into:
// in a loaded module every thread-local access is a call of its own, which
// it would otherwise repeat at every use.
template <typename T>
[[gnu::noinline]] std::vector<T>& thread_buffer() {
  thread_local std::vector<T> buffer;
  return buffer;
}

std::vector<char32_t>& decode(std::string_view text, std::vector<std::size_t>* offsets = nullptr) {
  std::vector<char32_t>& chars = thread_buffer<char32_t>();
  chars.clear();
  chars.reserve(text.size());
  if (offsets != nullptr) {
    offsets->clear();
    offsets->reserve(text.size() + 1);
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (offsets != nullptr) offsets->push_back(pos);
    chars.push_back(platform::utf8::next_code_point(text, pos));
  }
  if (offsets != nullptr) offsets->push_back(text.size());
  return chars;
}

// The three ways the scans read a text. Indices step over the text's
// units; `[i]` is exact wherever it is compared with ASCII, `at(i)` is the
// character that starts at i and `before(i)` the one that ends there.

// ASCII text: bytes are characters.
struct AsciiChars {
  static constexpr bool kBytes = true;
  std::string_view text;
  std::size_t size() const { return text.size(); }
  char32_t operator[](std::size_t i) const { return static_cast<unsigned char>(text[i]); }
  char32_t at(std::size_t i) const { return (*this)[i]; }
  char32_t before(std::size_t i) const { return (*this)[i - 1]; }
  std::size_t start_before(std::size_t i) const { return i - 1; }
  std::size_t length_at(std::size_t) const { return 1; }
};

// Valid UTF-8 read in place: indices are byte offsets. Markup is ASCII and
// no byte of a longer sequence is, so byte comparisons give what a decoded
// text would; only the neighbours of a markup character are decoded.
struct Utf8Chars {
  static constexpr bool kBytes = true;
  std::string_view text;
  std::size_t size() const { return text.size(); }
  char32_t operator[](std::size_t i) const { return static_cast<unsigned char>(text[i]); }
  char32_t at(std::size_t i) const { return platform::utf8::next_code_point(text, i); }
  char32_t before(std::size_t i) const {
    if (static_cast<unsigned char>(text[i - 1]) < 0x80) return static_cast<unsigned char>(text[i - 1]);
    return at(platform::utf8::previous_boundary(text, i));
  }
  std::size_t start_before(std::size_t i) const { return platform::utf8::previous_boundary(text, i); }
  std::size_t length_at(std::size_t i) const {
    std::size_t next = i;
    platform::utf8::next_code_point(text, next);
    return next - i;
  }
};

// Text that is not valid UTF-8, decoded as next_code_point reads it.
struct DecodedChars {
  static constexpr bool kBytes = false;
  std::span<const char32_t> chars;
  std::size_t size() const { return chars.size(); }
  char32_t operator[](std::size_t i) const { return chars[i]; }
  char32_t at(std::size_t i) const { return chars[i]; }
  char32_t before(std::size_t i) const { return chars[i - 1]; }
  std::size_t start_before(std::size_t i) const { return i - 1; }
  std::size_t length_at(std::size_t) const { return 1; }
};

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> t{};
  for (unsigned char c : bytes) t[c] = true;
  return t;
}

// The characters that can start markup (digits too, at a line start).
constexpr auto kMarkupBytes = byte_set("\\!#$&*+-<=>[]_`|~");
constexpr auto kMarkupOrLineFeed = byte_set("\\!#$&*+-<=>[]_`|~\n");

// Without line starts (cells, headings) "+", "-", "=" and ">" start
// nothing; "#" only closes a heading.
constexpr auto kCellMarkupBytes = byte_set("\\!$&*<[]_`|~");

// Printable ASCII that no table cell escapes.
constexpr std::array<bool, 256> kLiteralCellBytes = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x7F; ++b) t[b] = !kCellMarkupBytes[b];
  return t;
}();

// Whether chars[from ..] up to the next line feed holds only `mark`,
// spaces and tabs.
template <typename Seq>
bool line_holds_only(const Seq& chars, std::size_t from, char32_t mark) {
  for (std::size_t i = from; i < chars.size() && chars[i] != '\n'; ++i)
    if (chars[i] != mark && chars[i] != ' ' && chars[i] != '\t') return false;
  return true;
}

template <typename Seq>
std::size_t run_end(const Seq& chars, std::size_t i) {
  std::size_t j = i;
  while (j < chars.size() && chars[j] == chars[i]) ++j;
  return j;
}

constexpr auto kDelimiterBytes = byte_set("*_~`]$");

// The first index from `i` whose byte is in `set`, or n. Four bytes a
// round, each tested on its own: one bound check serves four.
[[gnu::always_inline]] inline std::size_t skip_to_member(const unsigned char* bytes, std::size_t i, std::size_t n,
                                                         const std::array<bool, 256>& set) {
  for (; i + 4 <= n; i += 4) {
    if (set[bytes[i]]) return i;
    if (set[bytes[i + 1]]) return i + 1;
    if (set[bytes[i + 2]]) return i + 2;
    if (set[bytes[i + 3]]) return i + 3;
  }
  while (i < n && !set[bytes[i]]) ++i;
  return i;
}

bool is_delimiter_char(char32_t c) { return c < 0x80 && kDelimiterBytes[c]; }

// Writes "&amp;" for an "&" that would start a character reference.
template <typename Seq>
bool starts_reference(const Seq& chars, std::size_t i) {
  if (i + 1 >= chars.size()) return false;
  if (chars[i + 1] == '#') return true;
  std::size_t j = i + 1;
  while (j < chars.size() && is_ascii_alnum(chars[j])) ++j;
  return j > i + 1 && j < chars.size() && chars[j] == ';';
}

std::string controls_to_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_control(c)) out += ' ';
    else out.append(text.substr(at, pos - at));
  }
  return out;
}

}  // namespace

// Each byte's classes, for profile_text.
constexpr std::array<std::uint8_t, 256> kTextByteClasses = [] {
  std::array<std::uint8_t, 256> t{};
  constexpr auto delimiters = byte_set("*_~`]$");
  for (int b = 0; b < 256; ++b) {
    std::uint8_t bits = 0;
    if (kMarkupBytes[b]) bits |= TextProfile::kMarkup;
    if (kCellMarkupBytes[b]) bits |= TextProfile::kCellMarkup;
    if (b >= '0' && b <= '9') bits |= TextProfile::kDigit;
    if (b == '\n') bits |= TextProfile::kLineFeed;
    if (delimiters[b]) bits |= TextProfile::kDelimiter;
    if (b == '`' || b == ']' || b == '$') bits |= TextProfile::kSpanCloser;
    if (b >= 0x80) bits |= TextProfile::kNonAscii;
    else if (!(b == ' ' || (b >= 0x09 && b <= 0x0D))) bits |= TextProfile::kNonBlankAscii;
    t[b] = bits;
  }
  return t;
}();

bool is_alphanumeric_beyond_ascii(char32_t c) {
  return (c >= 0xAA && platform::unicode::is_alphabetic(c)) || (c >= 0xB2 && platform::unicode::is_numeric(c));
}

namespace {

template <typename Seq>
[[gnu::always_inline]] inline RunKind run_kind(const Seq& chars, std::size_t start, std::size_t end) {
  const char32_t c = chars[start];
  const bool has_prev = start > 0, has_next = end < chars.size();
  const char32_t prev = has_prev ? chars.before(start) : 0, next = has_next ? chars.at(end) : 0;
  switch (c) {
    case '$':
      return {(!has_prev || !is_white_space(prev)) && (!has_next || !is_ascii_digit(next)), kDollar};
    case ']':
      return {true, kCloseBracket};
    case '`':
      return {true, kBacktick};
    case '*':
    case '_':
    case '~': {
      const DelimiterKind kind = c == '*' ? kAsterisk : c == '_' ? kUnderscore : kTilde;
      if (!has_prev) return {true, kind};
      if (is_white_space(prev)) return {false, kind};
      if (is_ascii_punctuation(prev) && has_next && is_alphanumeric(next)) return {false, kind};
      if (c == '_' && has_next && is_alphanumeric(prev) && is_alphanumeric(next)) return {false, kind};
      return {true, kind};
    }
    default:
      return {};
  }
}

}  // namespace

RunKind delimiter_run_kind(std::span<const char32_t> chars, std::size_t start, std::size_t end) {
  return run_kind(DecodedChars{chars}, start, end);
}

namespace {

template <typename Seq>
DelimiterSummary closing_kinds(const Seq& chars) {
  DelimiterSummary out;
  // Runs of other characters close nothing: skipped a character at a time,
  // each stop is the start of a run.
  for (std::size_t i = 0; i < chars.size();) {
    if (!is_delimiter_char(chars[i])) {
      ++i;
      continue;
    }
    const std::size_t j = run_end(chars, i);
    const RunKind rk = run_kind(chars, i, j);
    if (rk.can_close) out.set(rk.kind);
    i = j;
  }
  return out;
}

}  // namespace

namespace {

template <typename Seq>
LastClosers find_last_closers(const Seq& chars) {
  LastClosers out;
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of other characters close nothing: skipped a character at a
    // time, each stop is the start of a run.
    if constexpr (Seq::kBytes) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chars.text.data());
      i = skip_to_member(bytes, i, n, kDelimiterBytes);
    } else {
      while (i < n && !is_delimiter_char(chars[i])) ++i;
    }
    if (i == n) break;
    const std::size_t j = run_end(chars, i);
    const RunKind rk = run_kind(chars, i, j);
    if (rk.can_close) out.set(rk.kind, j - 1);
    i = j;
  }
  return out;
}

}  // namespace

namespace {

// Whether a non-ASCII text is read in place. Closer positions found for a
// text and the escaper reading it agree because both ask this.
bool read_in_place(std::string_view text) { return platform::utf8::is_valid(text); }

}  // namespace

LastClosers last_closers(std::string_view text, TextProfile profile) {
  if (!profile.has(TextProfile::kDelimiter)) return LastClosers{};
  if (!profile.has(TextProfile::kNonAscii)) return find_last_closers(AsciiChars{text});
  if (read_in_place(text)) return find_last_closers(Utf8Chars{text});
  return find_last_closers(DecodedChars{decode(text)});
}

// Paragraph-long texts: eight bytes a round into four accumulators. Runs
// of sixteen letters and spaces, most of prose, only say it is not blank:
// those are passed in one test each.
TextProfile profile_long_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i case_bit = _mm_set1_epi8(0x20), a = _mm_set1_epi8('a'), letters = _mm_set1_epi8(25),
                space = _mm_set1_epi8(' ');
  bool letter_seen = false;
  while (i + 16 <= text.size()) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // (x | 0x20) - 'a' <= 25 (unsigned) holds for A-Z and a-z only.
    const __m128i offset = _mm_sub_epi8(_mm_or_si128(x, case_bit), a);
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(offset, letters), offset);
    const __m128i plain = _mm_or_si128(letter, _mm_cmpeq_epi8(x, space));
    if (_mm_movemask_epi8(plain) == 0xFFFF) {
      letter_seen = letter_seen || _mm_movemask_epi8(letter) != 0;
      i += 16;
      continue;
    }
    for (std::size_t end = i + 16; i < end; i += 8) {
      b0 |= kTextByteClasses[bytes[i]] | kTextByteClasses[bytes[i + 4]];
      b1 |= kTextByteClasses[bytes[i + 1]] | kTextByteClasses[bytes[i + 5]];
      b2 |= kTextByteClasses[bytes[i + 2]] | kTextByteClasses[bytes[i + 6]];
      b3 |= kTextByteClasses[bytes[i + 3]] | kTextByteClasses[bytes[i + 7]];
    }
  }
  if (letter_seen) b0 |= TextProfile::kNonBlankAscii;
#endif
  for (; i + 8 <= text.size(); i += 8) {
    b0 |= kTextByteClasses[bytes[i]] | kTextByteClasses[bytes[i + 4]];
    b1 |= kTextByteClasses[bytes[i + 1]] | kTextByteClasses[bytes[i + 5]];
    b2 |= kTextByteClasses[bytes[i + 2]] | kTextByteClasses[bytes[i + 6]];
    b3 |= kTextByteClasses[bytes[i + 3]] | kTextByteClasses[bytes[i + 7]];
  }
  for (; i < text.size(); ++i) b0 |= kTextByteClasses[bytes[i]];
  return TextProfile{static_cast<std::uint8_t>(b0 | b1 | b2 | b3)};
}

DelimiterSummary closing_delimiter_kinds(std::string_view text) { return closing_delimiter_kinds(text, profile_text(text)); }

DelimiterSummary closing_delimiter_kinds(std::string_view text, TextProfile profile) {
  if (!profile.has(TextProfile::kDelimiter)) return DelimiterSummary{};
  if (!profile.has(TextProfile::kNonAscii)) return closing_kinds(AsciiChars{text});
  if (read_in_place(text)) return closing_kinds(Utf8Chars{text});
  return closing_kinds(DecodedChars{decode(text)});
}

namespace {

// `offset(i)`: the byte offset of character i (and of the end at size()).
template <typename Seq, typename Offset>
[[gnu::always_inline]] inline void escape_chars(std::string& out, std::string_view text, InlineMode mode, const EscapeState& st, const Seq& chars,
                  Offset offset, const LastClosers* closers) {
  const bool paragraph = mode == InlineMode::Paragraph;
  const std::size_t n = chars.size();
  // Unchanged characters are copied in spans, up to the next insertion.
  std::size_t copied = 0;
  auto copy_to = [&](std::size_t char_index) {
    out.append(text.data() + copied, offset(char_index) - copied);
    copied = offset(char_index);
  };

  // Found when first asked: inside emphasis most delimiters need not ask.
  // Left unbuilt until then: most runs never ask.
  std::optional<LastClosers> found;
  DelimiterSummary follows = st.closer_follows;
  bool follows_known = st.closer_query.find == nullptr;
  auto closer_after = [&](DelimiterKind k, std::size_t i) {
    if (st.next_is_markup) return true;
    if (!follows_known) {
      follows = st.closer_query.find(st.closer_query.source);
      follows_known = true;
    }
    if (follows.has(k)) return true;
    if (closers == nullptr) {
      closers = &found.emplace(find_last_closers(chars));
    }
    return closers->at[k] != kNoCloser && closers->at[k] > i;
  };

  bool line_start = st.at_line_start && paragraph;
  std::size_t content_end = kNone;  // after the last character that is not white space; found when needed
  std::size_t dash_to_escape = kNone;
  for (std::size_t i = 0; i < n; ++i) {
    if (!line_start) {
      // Away from a line start only a line feed or a markup byte can
      // matter: the characters before the next one pass as they are.
      if constexpr (Seq::kBytes) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chars.text.data());
        i = skip_to_member(bytes, i, n, kMarkupOrLineFeed);
      } else {
        while (i < n && !(chars[i] < 0x80 && kMarkupOrLineFeed[chars[i]])) ++i;
      }
      if (i == n) break;
    }
    const char32_t c = chars[i];
    if (c == '\n') {
      if (paragraph) line_start = true;
      continue;
    }
    if (c >= 0x80) {
      // Other characters start nothing; white space keeps a line start.
      const std::size_t length = chars.length_at(i);
      if (!is_white_space(chars.at(i))) line_start = false;
      i += length - 1;
      continue;
    }
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) continue;
    const bool ls = line_start;
    line_start = false;
    if (ls && (c == '|' || c == ':' || c == '-')) {
      // A line of "-", ":" and "|" under another line is a table's
      // delimiter row; one escaped "-" spoils it.
      std::size_t first_dash = kNone;
      for (std::size_t k = i; k < n && chars[k] != '\n'; ++k) {
        const char32_t d = chars[k];
        if (d == '-') {
          if (first_dash == kNone) first_dash = k;
        } else if (d != ':' && d != '|' && d != ' ' && d != '\t') {
          first_dash = kNone;
          break;
        }
      }
      dash_to_escape = first_dash;
    }
    // Letters and most punctuation start nothing.
    if (!kMarkupBytes[c] && !(ls && is_ascii_digit(c))) continue;
    const bool has_next = i + 1 < n;
    const char32_t next = has_next ? chars.at(i + 1) : 0;
    const bool next_not_space = has_next ? !is_white_space(next) : (st.followed_by_text || st.next_is_markup);
    bool escape = false;
    switch (c) {
      case '\\':
        escape = true;
        break;
      case '!':
        escape = !has_next && st.next_is_markup;
        break;
      case '#': {
        const std::size_t j = run_end(chars, i);
        const bool run_first = i == 0 || chars[i - 1] != '#';
        if (ls) {
          escape = j == n || is_white_space(chars.at(j));
        } else if (mode == InlineMode::Heading && run_first && (i == 0 || is_white_space(chars.before(i)))) {
          // A final run after white space would close the heading and vanish.
          if (content_end == kNone) {
            content_end = n;
            while (content_end > 0 && is_white_space(chars.before(content_end)))
              content_end = chars.start_before(content_end);
          }
          escape = j >= content_end;
        }
        break;
      }
      case '$':
        escape = next_not_space && closer_after(kDollar, i);
        break;
      case '&':
        if (starts_reference(chars, i)) {
          copy_to(i);
          out += "&amp;";
          copied = offset(i + 1);
          continue;
        }
        break;
      case '*':
        escape = st.literal_delimiters || ls || (next_not_space && closer_after(kAsterisk, i));
        break;
      case '+':
        escape = ls && !next_not_space;
        break;
      case '-':
        escape = i == dash_to_escape || (ls && (!next_not_space || line_holds_only(chars, i, '-')));
        break;
      case '<':
        // Tags, comments and declarations, and e-mail autolinks, whose
        // local part may start with any of these.
        escape = has_next && (is_ascii_alnum(next) || (next < 0x80 && std::string_view(".!#$%&'*+/=?^_`{|}~-").find(
                                                                          static_cast<char>(next)) != std::string_view::npos));
        break;
      case '=':
        escape = ls && line_holds_only(chars, i, '=');
        break;
      case '>':
        escape = ls;
        break;
      case '[':
        escape = st.in_link_text || closer_after(kCloseBracket, i);
        break;
      case ']':
        escape = st.in_link_text;
        break;
      case '_': {
        const bool intraword = i > 0 && has_next && is_alphanumeric(chars.before(i)) && is_alphanumeric(next);
        escape = st.literal_delimiters || (next_not_space && !intraword && closer_after(kUnderscore, i)) ||
                 // "_ _ _" alone on a line is a thematic break.
                 (ls && line_holds_only(chars, i, '_'));
        break;
      }
      case '`':
      case '~': {
        const DelimiterKind kind = c == '`' ? kBacktick : kTilde;
        escape = st.literal_delimiters || ((c == '`' || next_not_space) && closer_after(kind, i)) ||
                 // Three or more at a line start open a code fence.
                 (ls && run_end(chars, i) - i >= 3);
        break;
      }
      case '|':
        escape = mode == InlineMode::TableCell;
        break;
      default:
        if (ls && is_ascii_digit(c)) {
          std::size_t j = i;
          while (j < n && is_ascii_digit(chars[j])) ++j;
          if (j < n && (chars[j] == '.' || chars[j] == ')') && (j + 1 == n || is_white_space(chars.at(j + 1)))) {
            copy_to(j);
            out += '\\';
            i = j;
            continue;
          }
        }
        break;
    }
    if (escape) {
      copy_to(i);
      out += '\\';
    }
  }
  out.append(text.data() + copied, text.size() - copied);
}

}  // namespace

void append_escaped_markdown_text(std::string& out, std::string_view text, InlineMode mode, const EscapeState& st) {
  append_escaped_markdown_text(out, text, mode, st, profile_text(text));
}

void write_escaped_markdown_text(std::string& out, std::string_view text, InlineMode mode, const EscapeState& st,
                                 TextProfile profile, const LastClosers* closers) {
  // No reserve: the output grows geometrically, and one call per run costs more.
  static constexpr LastClosers kNoClosers{};
  if (!profile.has(TextProfile::kDelimiter)) closers = &kNoClosers;
  if (!profile.has(TextProfile::kNonAscii)) {
    escape_chars(out, text, mode, st, AsciiChars{text}, [](std::size_t i) { return i; }, closers);
    return;
  }
  if (read_in_place(text)) {
    escape_chars(out, text, mode, st, Utf8Chars{text}, [](std::size_t i) { return i; }, closers);
    return;
  }
  std::vector<std::size_t>& offsets = thread_buffer<std::size_t>();
  const std::vector<char32_t>& chars = decode(text, &offsets);
  escape_chars(out, text, mode, st, DecodedChars{chars}, [&](std::size_t i) { return offsets[i]; }, closers);
}

bool is_literal_cell_text(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
  bool literal = true;  // no early exit: cell texts are short, the branch costs more
  for (unsigned char c : text) literal &= kLiteralCellBytes[c];
  return literal;
}

std::string escape_markdown_text(std::string_view text, InlineMode mode, const EscapeState& state) {
  std::string out;
  append_escaped_markdown_text(out, text, mode, state);
  return out;
}

std::string escape_standalone_text(std::string_view text, InlineMode mode) {
  EscapeState st;
  st.at_line_start = mode == InlineMode::Paragraph;
  st.next_is_markup = true;
  return escape_markdown_text(controls_to_spaces(text), mode, st);
}

std::string escape_link_text(std::string_view text, InlineMode mode) {
  EscapeState st;
  st.next_is_markup = true;
  st.in_link_text = true;
  return escape_markdown_text(controls_to_spaces(text), mode, st);
}

std::string escape_code_pipes(std::string_view code) {
  std::string out;
  out.reserve(code.size() + 8);
  std::size_t backslashes = 0;
  for (char c : code) {
    if (c == '|') out.append(backslashes + 1, '\\');
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

std::string fence_length(std::string_view text, std::size_t minimum) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return std::string(std::max(longest + 1, minimum), '`');
}

void append_link_destination(std::string& out, std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Printable ASCII that a destination keeps as it is, copied in runs.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int b = 0x21; b < 0x7F; ++b) t[b] = true;
    for (const unsigned char b : std::string_view("<>|\\&()")) t[b] = false;
    return t;
  }();
  static constexpr std::array<bool, 256> kNotPlain = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = !kPlain[b];
    return t;
  }();
  const std::size_t start = out.size();
  bool wrap = false;
  std::size_t pos = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(url.data());
  while (pos < url.size()) {
    const std::size_t run = skip_to_member(bytes, pos, url.size(), kNotPlain);
    if (run > pos) {
      out.append(url, pos, run - pos);
      pos = run;
      continue;
    }
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(url, pos);
    if (c == '<') {
      out += "%3C";
    } else if (c == '>') {
      out += "%3E";
    } else if (c == '|') {
      out += "%7C";
    } else if (is_control(c)) {
      std::string bytes;
      platform::utf8::append_code_point(bytes, c);
      for (unsigned char b : bytes) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
    } else if (c == '\\' && (pos == url.size() || is_ascii_punctuation(static_cast<unsigned char>(url[pos])))) {
      // A backslash before punctuation (or before the closing bracket or
      // parenthesis) would escape it; doubled it reads as itself.
      out += "\\\\";
    } else if (c == '&') {
      // Character references are decoded in destinations.
      char32_t tail[40];
      std::size_t count = 0, p = at;
      for (; count < 40 && p < url.size(); ++count) tail[count] = platform::utf8::next_code_point(url, p);
      out += starts_reference(std::span<const char32_t>(tail, count), 0) ? "&amp;" : "&";
    } else {
      if (c == '(' || c == ')' || is_white_space(c)) wrap = true;
      out.append(url.substr(at, pos - at));
    }
  }
  if (wrap) {
    out.insert(start, 1, '<');
    out += '>';
  }
}

std::string format_link_destination(std::string_view url) {
  std::string out;
  append_link_destination(out, url);
  return out;
}

void append_math_text(std::string& out, std::string_view tex, bool newlines_to_spaces, bool in_cell) {
  std::string text;
  text.reserve(tex.size() + 8);
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < tex.size(); ++i) {
    char c = tex[i];
    if (c == '\n' && newlines_to_spaces) c = ' ';
    if (c == '$' && backslashes % 2 == 0) text += '\\';
    text += c;
    if (c == '<' && i + 1 < tex.size()) {
      const char next = tex[i + 1];
      // Math mode ignores the space; HTML would start a tag without it.
      if (is_ascii_letter(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?') text += ' ';
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  if (!in_cell) {
    out += text;
    return;
  }
  backslashes = 0;
  for (char c : text) {
    if (c == '|' && backslashes % 2 == 0) out += '\\';
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
}

}  // namespace dovrel::markdown
