#pragma once
// Keeping document text literal in Markdown: the context-aware escaper, the
// escapes of labels, link texts and destinations, code pipes and fences.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dovrel::markdown {

// Where a text goes: only paragraphs know line starts, only cells escape
// the vertical bar.
enum class InlineMode : std::uint8_t { Paragraph = 0, Heading = 1, TableCell = 2 };

// The span delimiters a closing run can be made of.
enum DelimiterKind : std::uint8_t { kAsterisk = 0, kUnderscore, kTilde, kBacktick, kCloseBracket, kDollar };
inline constexpr int kDelimiterKinds = 6;

// One flag per delimiter kind: a run of that kind that can close occurs.
struct DelimiterSummary {
  std::uint8_t bits = 0;
  bool has(DelimiterKind k) const { return (bits >> k) & 1U; }
  void set(DelimiterKind k) { bits = static_cast<std::uint8_t>(bits | (1U << k)); }
  DelimiterSummary& operator|=(DelimiterSummary o) {
    bits = static_cast<std::uint8_t>(bits | o.bits);
    return *this;
  }
  friend bool operator==(DelimiterSummary, DelimiterSummary) = default;
};

// What later content can close, summed only when an escape first asks:
// most runs hold nothing that asks.
struct CloserQuery {
  DelimiterSummary (*find)(void* source) = nullptr;
  void* source = nullptr;
};

// The surroundings of one text run.
struct EscapeState {
  bool at_line_start = false;
  bool literal_delimiters = false;  // inside emphasis markers: escape every "*", "_", "~" and backtick
  bool next_is_markup = false;      // what follows starts with markup, or cannot be judged
  bool followed_by_text = false;    // the next character is not white space
  DelimiterSummary closer_follows;  // later content can close these kinds
  CloserQuery closer_query;         // when set, asked instead of closer_follows
  bool in_link_text = false;
};

struct RunKind {
  bool can_close = false;
  DelimiterKind kind = kAsterisk;  // meaningful when can_close
};

// The byte classes one pass over a text finds, so that later steps can
// skip what the text cannot hold.
struct TextProfile {
  enum : std::uint8_t {
    kMarkup = 1,         // a byte that can start markup in a paragraph
    kCellMarkup = 2,     // one that can in a table cell
    kDigit = 4,
    kLineFeed = 8,
    kDelimiter = 16,     // "*", "_", "~", backtick, "]" or "$"
    kNonAscii = 32,
    kNonBlankAscii = 64,  // ASCII other than space, tab, line feed, VT, FF, CR
    kSpanCloser = 128     // backtick, "]" or "$": what an emphasised run leaves to close
  };
  std::uint8_t bits = 0;
  bool has(std::uint8_t b) const { return (bits & b) != 0; }
  TextProfile& operator|=(TextProfile o) {
    bits = static_cast<std::uint8_t>(bits | o.bits);
    return *this;
  }
};
// Each byte's classes.
extern const std::array<std::uint8_t, 256> kTextByteClasses;
// Texts of 64 bytes and more, in wide steps.
TextProfile profile_long_text(std::string_view text);
// In the header: most runs are a word or a few, and a call costs more
// than their loop.
inline TextProfile profile_text_bytes(std::string_view text) {
  const std::size_t n = text.size();
  if (n >= 64) return profile_long_text(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto four = [&](std::size_t at) {
    return static_cast<std::uint8_t>(kTextByteClasses[bytes[at]] | kTextByteClasses[bytes[at + 1]] |
                                     kTextByteClasses[bytes[at + 2]] | kTextByteClasses[bytes[at + 3]]);
  };
  // Short texts (most words and runs) as overlapping pieces from both ends:
  // a byte seen twice adds no class, and no loop ends at a length the
  // predictor cannot know.
  if (n < 16) {
    if (n >= 8) return TextProfile{static_cast<std::uint8_t>(four(0) | four(4) | four(n - 8) | four(n - 4))};
    if (n >= 4) return TextProfile{static_cast<std::uint8_t>(four(0) | four(n - 4))};
    if (n == 0) return TextProfile{};
    return TextProfile{static_cast<std::uint8_t>(kTextByteClasses[bytes[0]] | kTextByteClasses[bytes[n / 2]] |
                                                 kTextByteClasses[bytes[n - 1]])};
  }
  // Four bytes a round, then the rest one at a time.
  std::uint8_t b0 = 0, b1 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    b0 |= kTextByteClasses[bytes[i]] | kTextByteClasses[bytes[i + 2]];
    b1 |= kTextByteClasses[bytes[i + 1]] | kTextByteClasses[bytes[i + 3]];
  }
  for (; i < n; ++i) b0 |= kTextByteClasses[bytes[i]];
  return TextProfile{static_cast<std::uint8_t>(b0 | b1)};
}
// A run of one character (the spaces between words) is looked up in place.
inline TextProfile profile_text(std::string_view text) {
  if (text.size() == 1) return TextProfile{kTextByteClasses[static_cast<unsigned char>(text[0])]};
  return profile_text_bytes(text);
}

// Per delimiter kind, the index of the last character of the text's last
// run of that kind that can close (characters, not bytes), or kNoCloser.
inline constexpr std::size_t kNoCloser = static_cast<std::size_t>(-1);
struct LastClosers {
  std::size_t at[kDelimiterKinds] = {kNoCloser, kNoCloser, kNoCloser, kNoCloser, kNoCloser, kNoCloser};
  DelimiterSummary found;  // the kinds whose entry is set
  void set(DelimiterKind k, std::size_t index) {
    at[k] = index;
    found.set(k);
  }
  DelimiterSummary summary() const { return found; }
};
LastClosers last_closers(std::string_view text, TextProfile profile);

// Whether the run chars[start, end) of equal characters can close a span.
RunKind delimiter_run_kind(std::span<const char32_t> chars, std::size_t start, std::size_t end);
// The kinds for which the text holds a run that can close.
DelimiterSummary closing_delimiter_kinds(std::string_view text);
DelimiterSummary closing_delimiter_kinds(std::string_view text, TextProfile profile);

void append_escaped_markdown_text(std::string& out, std::string_view text, InlineMode mode, const EscapeState& state);

// Bytes that can start markup somewhere. A paragraph text that never
// reaches a line start is read as a cell's is: "#", "+", "-", "=", ">" and
// digits start something only at a line start ("|" only in a cell, the
// cell bytes being a superset).
inline bool may_need_escape(TextProfile profile, InlineMode mode, bool line_starts) {
  if (mode == InlineMode::Heading) return profile.has(TextProfile::kMarkup);
  if (mode == InlineMode::TableCell || !line_starts) return profile.has(TextProfile::kCellMarkup);
  return profile.has(TextProfile::kMarkup) || profile.has(TextProfile::kDigit);
}
// The escaping of a text that may need it.
void write_escaped_markdown_text(std::string& out, std::string_view text, InlineMode mode, const EscapeState& state,
                                 TextProfile profile, const LastClosers* closers);
// append_escaped_markdown_text with the text's profile known, and its
// closers when given. In the header: most runs need no escape, and the
// escaper's call costs more than copying them.
inline void append_escaped_markdown_text(std::string& out, std::string_view text, InlineMode mode,
                                         const EscapeState& state, TextProfile profile,
                                         const LastClosers* closers = nullptr) {
  const bool line_starts =
      mode == InlineMode::Paragraph && (state.at_line_start || profile.has(TextProfile::kLineFeed));
  if (!may_need_escape(profile, mode, line_starts)) {
    out += text;
    return;
  }
  write_escaped_markdown_text(out, text, mode, state, profile, closers);
}
// Whether a plain run in a table cell is written as it is: printable ASCII
// without markup characters or white space at its ends.
bool is_literal_cell_text(std::string_view text);
std::string escape_markdown_text(std::string_view text, InlineMode mode, const EscapeState& state);

// A list item label: control characters become spaces, escaped as if at a
// line start (mode 0) and before markup.
std::string escape_standalone_text(std::string_view text, InlineMode mode);
// Link text made from a URL.
std::string escape_link_text(std::string_view text, InlineMode mode);
// Inline code in a table cell: "|" gets one backslash more than precede it.
std::string escape_code_pipes(std::string_view code);
// One backtick more than the longest run in the text, at least `minimum`.
std::string fence_length(std::string_view text, std::size_t minimum);
// What goes between the parentheses after a link or image text.
std::string format_link_destination(std::string_view url);
// The same at the end of `out`.
void append_link_destination(std::string& out, std::string_view url);

// TeX between "$" or "$$": "$" escaped unless a backslash already escapes
// it, a space after "<" where it could start HTML, line feeds as spaces
// when `newlines_to_spaces`, and in cells "|" escaped likewise.
void append_math_text(std::string& out, std::string_view tex, bool newlines_to_spaces, bool in_cell);

// Alphabetic from U+00AA, Numeric from U+00B2.
bool is_alphanumeric_beyond_ascii(char32_t c);
// ASCII letters and digits, and the above. In the header: the delimiter
// rules ask it of most neighbours, nearly all of them ASCII.
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return is_alphanumeric_beyond_ascii(c);
}

}  // namespace dovrel::markdown
