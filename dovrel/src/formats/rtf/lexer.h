#pragma once
// Splits RTF bytes into tokens without building a tree: every pass over a
// document (header tables, body) pulls tokens from here. Tokens borrow
// from the input; the lexer is three words.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrel::rtf {

namespace lexer_detail {

// Byte classes, one table look-up per byte instead of a chain of compares.
enum : std::uint8_t {
  kStop = 1,    // ends a plain text run: backslash, braces, line ends, NUL
  kSkip = 2,    // dropped between tokens: line ends, NUL
  kLetter = 4,  // ASCII letter
  kDigit = 8,
};

inline constexpr std::array<std::uint8_t, 256> kClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (const unsigned char c : {'\\', '{', '}'}) t[c] = kStop;
  for (const unsigned char c : {'\n', '\r', '\0'}) t[c] = kStop | kSkip;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  return t;
}();

// The low `k` bytes of a word (all eight from eight on), for k up to 16.
inline constexpr std::array<std::uint64_t, 17> kHeadMask = [] {
  std::array<std::uint64_t, 17> t{};
  for (unsigned k = 0; k < t.size(); ++k) t[k] = k >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1;
  return t;
}();

inline bool has(unsigned char c, std::uint8_t cls) { return (kClass[c] & cls) != 0; }
// RtfToken::head of the word "bin".
inline constexpr std::uint64_t kBinHead = 'b' | 'i' << 8 | 'n' << 16;
inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace lexer_detail

struct RtfToken {
  enum class Kind : std::uint8_t { GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text, Binary };
  Kind kind = Kind::Text;
  std::string_view name;            // ControlWord: ASCII letters; Binary: the data
  std::optional<std::int32_t> param;  // ControlWord
  unsigned char byte = 0;           // ControlSymbol, HexByte, Text
  // ControlWord: its first eight letters, the first in the low byte,
  // zero-padded (one integer to look the word up by).
  std::uint64_t head = 0;

  bool is_word(std::string_view word) const { return kind == Kind::ControlWord && name == word; }
};

class RtfLexer {
 public:
  explicit RtfLexer(std::string_view input) : data_(input.data()), size_(input.size()) {}
  // The next token, or none once the input is exhausted (and ever after).
  std::optional<RtfToken> next_token();
  // The same into `token`; false once the input is exhausted. Fields its
  // kind does not use keep what they held.
  bool read_token(RtfToken& token);
  // The run of plain text bytes at the current position (possibly empty),
  // consumed: the bytes next_token would hand out one Text token at a time,
  // up to the next brace, backslash, line end or NUL.
  std::string_view take_text_run() {
    bool printable = true;
    return take_text_run(printable);
  }
  // The same; `printable` is cleared unless every byte of the run lies in
  // 0x20..0x7E (found on the same pass).
  std::string_view take_text_run(bool& printable) {
    // Markup often follows markup: no run to look for.
    if (pos_ >= size_ || lexer_detail::has(static_cast<unsigned char>(data_[pos_]), lexer_detail::kStop))
      return std::string_view(data_ + pos_, 0);
    return take_nonempty_text_run(printable);
  }
  std::size_t position() const { return pos_; }
  // Moves to `pos` (at most the end), which must start a token.
  void seek(std::size_t pos) { pos_ = pos < size_ ? pos : size_; }

 private:
  std::string_view take_nonempty_text_run(bool& printable);
  void take_binary(RtfToken& token);

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Inline: the body pass asks for a token at every brace and control word.
[[gnu::always_inline]] inline bool RtfLexer::read_token(RtfToken& token) {
  using namespace lexer_detail;
  const auto* d = reinterpret_cast<const unsigned char*>(data_);
  const std::size_t size = size_;
  std::size_t p = pos_;
  if (p >= size) return false;
  unsigned char c = d[p];
  // One line feed between tokens (files end lines after groups and words)
  // is stepped over without a branch that guesses wrong at every line;
  // other line ends and NULs take the loop.
  p += c == '\n';
  if (p >= size) [[unlikely]] {
    pos_ = p;
    return false;
  }
  c = d[p];
  if (has(c, kSkip)) [[unlikely]] {
    do ++p;
    while (p < size && has(d[p], kSkip));
    if (p >= size) {
      pos_ = p;
      return false;
    }
    c = d[p];
  }
  if (c == '{' || c == '}') {
    token.kind = c == '{' ? RtfToken::Kind::GroupStart : RtfToken::Kind::GroupEnd;
    pos_ = p + 1;
    return true;
  }
  if (c != '\\') {
    token.kind = RtfToken::Kind::Text;
    token.byte = c;
    pos_ = p + 1;
    return true;
  }
  if (p + 1 >= size) {
    pos_ = size;
    return false;
  }
  const unsigned char next = d[p + 1];
  if (!has(next, kLetter)) {
    if (next == '\n' || next == '\r') {
      token.kind = RtfToken::Kind::ControlWord;
      token.name = "par";
      token.head = 'p' | 'a' << 8 | 'r' << 16;
      token.param.reset();
      pos_ = p + 2;
      return true;
    }
    if (next == '\'') {
      if (size - p < 4) {
        pos_ = size;
        return false;
      }
      const int hi = hex_value(d[p + 2]), lo = hex_value(d[p + 3]);
      if (hi >= 0 && lo >= 0) {
        token.kind = RtfToken::Kind::HexByte;
        token.byte = static_cast<unsigned char>(hi * 16 + lo);
        pos_ = p + 4;
      } else {
        token.kind = RtfToken::Kind::Text;
        token.byte = '\'';
        pos_ = p + 2;
      }
      return true;
    }
    token.kind = RtfToken::Kind::ControlSymbol;
    token.byte = next;
    pos_ = p + 2;
    return true;
  }
  ++p;
  const std::size_t name_start = p;
  token.kind = RtfToken::Kind::ControlWord;
  token.param.reset();
#if defined(__SSE2__) && defined(__x86_64__)
  // A word, its sign and its digits nearly always end within sixteen
  // bytes: their classes are found at once, the rest of the way below
  // taken only when they do not.
  if (size - p >= 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    // Lower-cased, letters are 'a'..'z': a signed compare after moving 'a'
    // to -128. Digits the same way.
    const __m128i lowered = _mm_or_si128(raw, _mm_set1_epi8(0x20));
    const __m128i letters = _mm_cmplt_epi8(_mm_sub_epi8(lowered, _mm_set1_epi8(static_cast<char>('a' + 128))),
                                           _mm_set1_epi8(static_cast<char>(-128 + 26)));
    const __m128i digits = _mm_cmplt_epi8(_mm_sub_epi8(raw, _mm_set1_epi8(static_cast<char>('0' + 128))),
                                          _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const auto non_letters = ~static_cast<unsigned>(_mm_movemask_epi8(letters));
    const auto digit_bits = static_cast<unsigned>(_mm_movemask_epi8(digits));
    const auto count = static_cast<unsigned>(__builtin_ctz(non_letters));  // at most 16
    if (count < 15) {
      unsigned at = count;
      const bool negative = d[p + at] == '-' && (digit_bits >> (at + 1) & 1) != 0;
      if (negative) ++at;
      const auto run = static_cast<unsigned>(__builtin_ctz(~(digit_bits >> at)));
      if (at + run < 16) {
        token.name = std::string_view(data_ + p, count);
        token.head = static_cast<std::uint64_t>(_mm_cvtsi128_si64(raw)) & kHeadMask[count];
        std::size_t q = p + at;
        if (run > 0) {
          // At most fifteen digits: no overflow.
          std::int64_t value = 0;
          for (const std::size_t end = q + run; q < end; ++q) value = value * 10 + (d[q] - '0');
          if (negative) value = -value;
          value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
          token.param = static_cast<std::int32_t>(value);
        }
        // Within the sixteen bytes: no bound to test, and the space is
        // taken without a branch.
        q += d[q] == ' ';
        pos_ = q;
        // The head holds the letters and zeros past them: one compare
        // names "bin".
        if (token.head == kBinHead) [[unlikely]] take_binary(token);
        return true;
      }
    }
  }
#endif
  while (p < size && has(d[p], kLetter)) ++p;
  token.name = std::string_view(data_ + name_start, p - name_start);
  token.head = 0;
  for (std::size_t k = 0; k < 8 && name_start + k < p; ++k) token.head |= std::uint64_t{d[name_start + k]} << (8 * k);
  bool negative = false;
  if (p + 1 < size && d[p] == '-' && has(d[p + 1], kDigit)) {
    negative = true;
    ++p;
  }
  if (p < size && has(d[p], kDigit)) {
    std::uint64_t value = 0;
    bool overflow = false;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Eighteen digits never overflow; only longer numbers need the check.
    const std::size_t unchecked_end = p + std::min<std::size_t>(18, size - p);
    while (p < unchecked_end && has(d[p], kDigit)) value = value * 10 + (d[p++] - '0');
    while (p < size && has(d[p], kDigit)) {
      const unsigned digit = d[p] - '0';
      if (!overflow && value > (kMax - digit) / 10) overflow = true;
      if (!overflow) value = value * 10 + digit;
      ++p;
    }
    if (!overflow) {
      std::int64_t v = static_cast<std::int64_t>(value);
      if (negative) v = -v;
      if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
      if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
      token.param = static_cast<std::int32_t>(v);
    }
  }
  if (p < size && d[p] == ' ') ++p;
  pos_ = p;
  if (token.name.size() == 3 && token.name == "bin") take_binary(token);
  return true;
}

// \bin's data follows it: handed out whole, as the token's name.
inline void RtfLexer::take_binary(RtfToken& token) {
  const std::size_t want = token.param && *token.param > 0 ? static_cast<std::size_t>(*token.param) : 0;
  const std::size_t take = std::min(want, size_ - pos_);
  token.kind = RtfToken::Kind::Binary;
  token.name = std::string_view(data_ + pos_, take);
  token.param.reset();
  pos_ += take;
}

inline std::optional<RtfToken> RtfLexer::next_token() {
  RtfToken token;
  if (!read_token(token)) return std::nullopt;
  return token;
}

// The parameter of the first occurrence of the control word `word` that
// has one, anywhere in the input.
std::optional<std::int32_t> first_word_param(std::string_view input, std::string_view word);

// The content of every group whose first token is the control word `name`
// (or "\*" then that word), in input order; groups of the same name inside
// a match are part of it, and an unclosed match is dropped.
std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name);

// The same for several names in one pass over the input: entry i holds the
// groups of names[i], each name matched independently of the others. When
// `first_param` is given it receives the parameter of the first occurrence
// of `first_word` that has one, anywhere in the input, so that the pass
// also settles a document-wide setting.
std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view first_word = {},
                                                                   std::optional<std::int32_t>* first_param = nullptr);

}  // namespace dovrel::rtf
