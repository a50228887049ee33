/*
 * Finds words broken by a hyphen at a line end and pulls the next line up into them, unless the
 * hyphen looks like part of a compound. join_hyphenated_lines walks the text and hands each line
 * that ends in a letter and a hyphen, together with its successor, to joined_pair. That function
 * cuts out the fragment before the hyphen and the first word after the break, then asks
 * keeps_compound to judge them against the word tables. The tables are lower-case ASCII, and
 * Lowered folds the text to match them. Working strings are views into the caller's text, and a
 * new string is built for the result.
 */
#include "text/hyphenation.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using platform::unicode::trim_white_space_end;
using platform::unicode::trim_white_space_start;

constexpr std::string_view kSoftHyphen = "\xC2\xAD";

// A fragment equal to one of these keeps its hyphen, whatever word follows. Entries must be lower
// case, and the array size must equal the number of words: a spare slot would be an empty text and
// pull the shortest length in kPrefixLengths down to 0.
constexpr std::array<std::string_view, 32> kCompoundPrefixes = {
    "self",  "non",   "anti",  "pre",     "post", "re",   "co",    "ex",    "multi", "semi",  "sub",
    "super", "ultra", "under", "over",    "cross", "inter", "intra", "counter", "mid", "well", "ill",
    "all",   "half",  "high",  "low",     "full", "part", "short", "long",  "hard",  "soft",
};

// Both halves must fit: the fragment has to equal `first`, while the next word need only start
// with `second`. "Content-" followed by "Type:" therefore stays a compound in spite of the colon.
struct CompoundPair {
  std::string_view first;
  std::string_view second;
};
constexpr std::array<CompoundPair, 8> kCompoundPairs = {{
    {"content", "type"},
    {"content", "length"},
    {"content", "encoding"},
    {"content", "coding"},
    {"user", "agent"},
    {"cache", "control"},
    {"product", "version"},
    {"media", "type"},
}};

// Consulted only when both sides of the break are lower case; there, a word from this list is what
// allows the join.
constexpr std::array<std::string_view, 38> kKnownJoinedWords = {
    "government",     "department",    "information",   "administration", "documentation", "implementation",
    "communication",  "organization",  "representation", "transportation", "investigation", "determination",
    "consideration",  "recommendation", "responsibility", "understanding", "international", "environmental",
    "constitutional", "congressional", "agricultural",  "professional",  "manufacturing", "requirements",
    "development",    "management",    "performance",   "maintenance",   "compliance",    "procedures",
    "regulations",    "activities",    "operations",    "provisions",    "conditions",    "limitations",
    "applications",   "publications",
};

// No character from U+0080 to U+00A9 is alphabetic, so that range is answered without a property
// look-up.
bool is_letter(char32_t c) {
  return (c < 0x80) ? platform::unicode::is_alphabetic(c) : (c >= 0xAA && platform::unicode::is_alphabetic(c));
}

// The character that ends at `end` (0 < end <= s.size()).
char32_t char_before(std::string_view s, std::size_t end) {
  std::size_t pos = platform::utf8::previous_boundary(s, end);
  return platform::utf8::next_code_point(s, pos);
}

// Whether the character at `pos` is white space; advances past it when so.
bool is_white_space_at(std::string_view s, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    if (!(b == ' ' || (b >= 0x09 && b <= 0x0D))) return false;
    ++pos;
    return true;
  }
  // next_code_point moves `pos` even when the character turns out not to be white space, so the
  // start is kept and put back. The caller must pass a `pos` below s.size().
  const std::size_t start = pos;
  if (platform::unicode::is_white_space(platform::utf8::next_code_point(s, pos))) return true;
  pos = start;
  return false;
}

// The text up to its first white space.
std::string_view first_word(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    // The test runs on a copy, because it steps past white space and the cut has to fall before
    // it.
    std::size_t p = pos;
    if (is_white_space_at(s, p)) return s.substr(0, pos);
    if (static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    else platform::utf8::next_code_point(s, pos);
  }
  return s;
}

// The text after its last white space (the whole text when it has none).
std::string_view last_word(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t start =
        static_cast<unsigned char>(s[end - 1]) < 0x80 ? end - 1 : platform::utf8::previous_boundary(s, end);
    std::size_t p = start;
    // `end` is still the position just after this white space, so text that ends in white space
    // gives an empty word.
    if (is_white_space_at(s, p)) return s.substr(end);
    end = start;
  }
  return s;
}

bool is_ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The full lower case of `s` (the concatenation of the pieces) as it
// compares with the lower-case ASCII word tables. ASCII text is folded
// byte by byte without building a string: this runs for every broken line.
class Lowered {
 public:
  // Holds views of both pieces, so the texts must outlive the object. Only when a piece has a byte
  // outside ASCII are the two joined and folded into an owned string; `folded_` stays empty
  // otherwise and must not be read.
  Lowered(std::string_view a, std::string_view b = {}) : a_(a), b_(b), ascii_(is_ascii(a) && is_ascii(b)) {
    if (!ascii_) {
      std::string joined(a);
      joined.append(b);
      folded_ = platform::unicode::to_lowercase(joined);
    }
  }
  bool equals(std::string_view word) const {
    if (!ascii_) return folded_ == word;
    return a_.size() + b_.size() == word.size() && matches(word, word.size());
  }
  bool starts_with(std::string_view word) const {
    if (!ascii_) return std::string_view(folded_).starts_with(word);
    return a_.size() + b_.size() >= word.size() && matches(word, word.size());
  }

 private:
  // The two pieces are read as one word: with "govern" and "ment", index 6 is the first byte of
  // "ment". The callers check the total length first, which keeps the index inside `b_`.
  bool matches(std::string_view word, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = i < a_.size() ? a_[i] : b_[i - a_.size()];
      if (ascii_lower(c) != word[i]) return false;
    }
    return true;
  }
  std::string_view a_, b_;
  bool ascii_;
  std::string folded_;
};

// Evaluated at compile time for the two tables below; the table must not be empty, since its first
// word seeds both bounds. The prefixes run from 2 bytes ("re") to 7 ("counter"), the known words
// from 10 ("government") to 14 ("administration").
template <std::size_t N>
constexpr std::pair<std::size_t, std::size_t> length_range(const std::array<std::string_view, N>& table) {
  std::size_t lo = table[0].size(), hi = table[0].size();
  for (const std::string_view word : table) {
    lo = std::min(lo, word.size());
    hi = std::max(hi, word.size());
  }
  return {lo, hi};
}

// Whether the lower-cased text is one of the table's words. Texts outside
// the table's range of lengths are rejected without folding or comparing
// (a lower-cased length can differ only for non-ASCII text).
constexpr std::pair<std::size_t, std::size_t> kPrefixLengths = length_range(kCompoundPrefixes);
constexpr std::pair<std::size_t, std::size_t> kKnownWordLengths = length_range(kKnownJoinedWords);

template <std::size_t N>
bool in_table(std::string_view a, std::string_view b, const std::array<std::string_view, N>& table,
              std::pair<std::size_t, std::size_t> range) {
  const std::size_t size = a.size() + b.size();
  // Length rejects only pure ASCII text. The Kelvin sign, for one, takes three bytes but lowers to
  // the single byte "k", so other text has to be folded before its length means anything.
  if (is_ascii(a) && is_ascii(b) && (size < range.first || size > range.second)) return false;
  const Lowered lowered(a, b);
  return std::any_of(table.begin(), table.end(), [&](std::string_view word) { return lowered.equals(word); });
}

// Whether a break whose fragment is `last` and whose next word is `w` stays
// a compound (true) or is joined.
bool keeps_compound(std::string_view last, std::string_view w) {
  // The tests run from the most certain to the least: a known prefix, a known pair, then letter
  // case. "state-" before "of" reaches the last one, both sides are lower case, "stateof" is no
  // known word, and the hyphen stays.
  if (in_table(last, {}, kCompoundPrefixes, kPrefixLengths)) return true;
  const Lowered lower_last(last);
  for (const CompoundPair& pair : kCompoundPairs) {
    if (!lower_last.equals(pair.first)) continue;
    if (Lowered(w).starts_with(pair.second)) return true;
  }
  // Two lower-case sides count as a compound unless together they spell a known word, as "govern"
  // and "ment" do. The empty checks come first because the character look-ups need at least one
  // character.
  if (!w.empty() && platform::unicode::is_lowercase(platform::utf8::first_code_point(w)) && !last.empty() &&
      platform::unicode::is_lowercase(char_before(last, last.size())))
    return !in_table(last, w, kKnownJoinedWords, kKnownWordLengths);
  // Any other mix of case, such as "GOVERN-" before "MENT", is joined.
  return false;
}

// The joined line, or nothing when `next` is not pulled up.
std::optional<std::string> joined_pair(std::string_view line, std::string_view next, const HyphenationConfig& config) {
  const std::string_view t = trim_white_space_end(line);
  if (!ends_with_letter_hyphen(t)) return std::nullopt;
  const std::string_view n = trim_white_space_start(next);
  const std::string_view w = first_word(n);
  // With the default of 2, a blank next line or a one-letter word is turned away here.
  if (w.size() < config.min_next_word_len) return std::nullopt;
  const bool soft = t.ends_with(kSoftHyphen);
  // The soft hyphen takes two bytes in UTF-8, the plain one a single byte.
  const std::size_t h = soft ? kSoftHyphen.size() : 1;
  const std::string_view stem = t.substr(0, t.size() - h);
  const std::string_view last = last_word(stem);
  // A soft hyphen marks a place where a word may be divided and is no part of its spelling, so it
  // skips the compound test.
  if (!soft && config.keep_compounds && keeps_compound(last, w)) return std::nullopt;

  // `prefix` keeps the white space before the fragment; it is trimmed below and replaced by one
  // blank. From "the  govern-" and "  ment of" come prefix "the  ", fragment "govern", word "ment"
  // and rest "of", giving "the government of".
  const std::string_view prefix = stem.substr(0, stem.size() - last.size());
  const std::string_view rest = trim_white_space_start(n.substr(w.size()));
  std::string out;
  out.reserve(prefix.size() + last.size() + w.size() + rest.size() + 2);
  if (!prefix.empty()) {
    out.append(trim_white_space_end(prefix));
    out.push_back(' ');
  }
  out.append(last);
  out.append(w);
  if (!rest.empty()) {
    out.push_back(' ');
    out.append(rest);
  }
  return out;
}

}  // namespace

bool ends_with_letter_hyphen(std::string_view line) {
  const std::string_view t = trim_white_space_end(line);
  std::size_t hyphen = 0;
  if (t.ends_with(kSoftHyphen)) hyphen = kSoftHyphen.size();
  else if (t.ends_with('-')) hyphen = 1;
  // A line that is nothing but a hyphen has no character before it, and char_before needs one.
  if (hyphen == 0 || t.size() == hyphen) return false;
  return is_letter(char_before(t, t.size() - hyphen));
}

std::pair<std::string, bool> join_hyphenated_pair(std::string_view line, std::string_view next,
                                                  const HyphenationConfig& config) {
  std::optional<std::string> joined = joined_pair(line, next, config);
  // An unjoined line is returned as it came, trailing white space included.
  if (!joined) return {std::string(line), false};
  return {std::move(*joined), true};
}

std::string join_hyphenated_lines(std::string_view text, const HyphenationConfig& config) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // The line starting at `pos`, "\r\n" and "\n" removed; advances `pos`.
  auto take_line = [&](std::size_t& at) {
    const std::size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    // A "\r" is dropped only in front of a "\n"; on an unterminated last line it stays.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  bool first = true;
  while (pos < text.size()) {
    const std::string_view line = take_line(pos);
    if (!first) out.push_back('\n');
    first = false;
    // The last line has nothing to pull up, and the hyphen test spares most work on ordinary
    // lines.
    if (pos >= text.size() || !ends_with_letter_hyphen(line)) {
      out.append(line);
      continue;
    }
    // The next line is read through a separate position. `pos` moves past it only after a join;
    // otherwise it takes its own turn and may itself be joined with its successor.
    std::size_t after = pos;
    const std::string_view next = take_line(after);
    if (const std::optional<std::string> joined = joined_pair(line, next, config)) {
      out.append(*joined);
      pos = after;
    } else {
      out.append(line);
    }
  }
  // Newlines are written ahead of each line but the first, so for "a\n" the loop leaves just "a"
  // and the ending is added here.
  if (text.ends_with('\n') && !out.ends_with('\n')) out.push_back('\n');
  return out;
}

}  // namespace pdf_kolim
