#include "text/markdown_escape.h"

#include <array>
#include <cstring>

#include "text/byte_search.h"

namespace vornet {

namespace {

// The character sets to escape, in the order the options list them.
struct MarkdownEscapes {
  bool symbols = false;      // # & + - < = > [ \ ] | ~ ` and "." / ")" after a digit
  bool stars = false;        // *
  bool underscores = false;  // _
  bool all_punctuation = false;
};

constexpr bool in_symbol_set(unsigned char c) {
  switch (c) {
    case '#': case '&': case '+': case '-': case '<': case '=': case '>':
    case '[': case '\\': case ']': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A backslash that would escape what follows it: the last character, or
// one before LF, CR or ASCII punctuation.
bool backslash_needs_escape(std::string_view text, std::size_t i) {
  if (i + 1 == text.size()) return true;
  const auto next = static_cast<unsigned char>(text[i + 1]);
  return next == '\n' || next == '\r' || is_ascii_punctuation(next);
}

bool needs_escape(std::string_view text, std::size_t i, const MarkdownEscapes& e) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (e.all_punctuation) return is_ascii_punctuation(c);
  if (e.symbols && in_symbol_set(c)) return true;
  if (e.symbols && (c == '.' || c == ')') && i > 0 && is_digit(static_cast<unsigned char>(text[i - 1]))) return true;
  if (e.underscores && c == '_') return true;
  if (e.stars && c == '*') return true;
  return c == '\\' && backslash_needs_escape(text, i);
}

// Per combination of the flags, the bytes that may take a backslash: the
// selected sets and the backslash itself. Other bytes are passed over with
// one load and test.
using Candidates = std::array<bool, 256>;
constexpr std::array<Candidates, 16> make_candidates() {
  std::array<Candidates, 16> all{};
  for (int flags = 0; flags < 16; ++flags) {
    Candidates& t = all[flags];
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      const bool punctuation =
          (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
      bool candidate = b == '\\';
      if (flags & 1) candidate = candidate || in_symbol_set(b) || b == '.' || b == ')';
      if (flags & 2) candidate = candidate || b == '*';
      if (flags & 4) candidate = candidate || b == '_';
      if (flags & 8) candidate = candidate || punctuation;
      t[c] = candidate;
    }
  }
  return all;
}
const Candidates& candidates(const MarkdownEscapes& e) {
  return escape_candidates(e.symbols, e.stars, e.underscores, e.all_punctuation);
}

// Whether the escaping pass may change the text at all.
bool may_need_escaping(std::string_view text, const MarkdownEscapes& e) {
  if (e.all_punctuation) {
    for (char c : text)
      if (is_ascii_punctuation(static_cast<unsigned char>(c))) return true;
    return false;
  }
  if (e.symbols) {
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (in_symbol_set(c) || c == '.' || c == ')' || (e.stars && c == '*') || (e.underscores && c == '_'))
        return true;
    }
    return false;
  }
  if (!e.stars && !e.underscores && (text.empty() || !std::memchr(text.data(), '\\', text.size()))) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((e.stars && c == '*') || (e.underscores && c == '_')) return true;
    if (c == '\\' && backslash_needs_escape(text, i)) return true;
  }
  return false;
}

}  // namespace

constinit const std::array<EscapeCandidates, 16> kEscapeCandidates = make_candidates();

bool is_ascii_punctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

void escape_markdown_into(std::string& out, std::string_view text, bool symbols, bool stars, bool underscores,
                          bool all_punctuation) {
  const MarkdownEscapes e{symbols, stars, underscores, all_punctuation};
  if (!symbols && !all_punctuation) {
    // Only '\\', and '*' or '_' when asked, may take a backslash: a vector
    // search goes from one to the next.
    const char star = stars ? '*' : '\\', underscore = underscores ? '_' : '\\';
    std::size_t run = 0;
    for (std::size_t i = 0; (i = bytes::find_first_of3(text, '\\', star, underscore, i, text.size())) != bytes::npos;
         ++i) {
      if (!needs_escape(text, i, e)) continue;
      out.append(text.data() + run, i - run);
      out.push_back('\\');
      run = i;
    }
    out.append(text.data() + run, text.size() - run);
    return;
  }
  const Candidates& may_escape = candidates(e);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Eight bytes at a time through stretches without a candidate.
    while (i + 8 <= n && !(may_escape[p[i]] | may_escape[p[i + 1]] | may_escape[p[i + 2]] | may_escape[p[i + 3]] |
                           may_escape[p[i + 4]] | may_escape[p[i + 5]] | may_escape[p[i + 6]] | may_escape[p[i + 7]]))
      i += 8;
    if (i == n) break;
    if (!may_escape[p[i]] || !needs_escape(text, i, e)) continue;
    out.append(text.data() + run, i - run);
    out.push_back('\\');
    run = i;
  }
  out.append(text.data() + run, n - run);
}

CowText escape_markdown(std::string_view text, bool symbols, bool stars, bool underscores, bool all_punctuation) {
  if (text.empty() || !may_need_escaping(text, MarkdownEscapes{symbols, stars, underscores, all_punctuation}))
    return CowText::borrowed(text);
  std::string out;
  out.reserve(text.size() + 8);
  escape_markdown_into(out, text, symbols, stars, underscores, all_punctuation);
  return CowText::owned(std::move(out));
}

}  // namespace vornet
