#include "formats/rtf/lexer.h"

#include <array>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrel::rtf {
namespace {

// Byte classes, one table look-up per byte instead of a chain of compares.
enum : std::uint8_t {
  kStop = 1,    // ends a plain text run: backslash, braces, line ends, NUL
  kSkip = 2,    // dropped between tokens: line ends, NUL
  kLetter = 4,  // ASCII letter
  kDigit = 8,
};

constexpr std::array<std::uint8_t, 256> kClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (const unsigned char c : {'\\', '{', '}'}) t[c] = kStop;
  for (const unsigned char c : {'\n', '\r', '\0'}) t[c] = kStop | kSkip;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  return t;
}();

bool has(unsigned char c, std::uint8_t cls) { return (kClass[c] & cls) != 0; }
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first backslash or brace at or after `from`, or the end: everything
// before it is plain text and skipped line ends.
std::size_t next_markup(std::string_view input, std::size_t from) {
  const auto* d = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t p = from;
#if defined(__SSE2__)
  for (; input.size() - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), braces);
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
      return p + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (p < input.size() && d[p] != '\\' && d[p] != '{' && d[p] != '}') ++p;
  return p;
}

}  // namespace

std::string_view RtfLexer::take_text_run() {
  const std::size_t start = pos_;
  std::size_t p = pos_;
  const auto* d = reinterpret_cast<const unsigned char*>(data_);
#if defined(__SSE2__)
  // Text between control words is usually longer than a few bytes: sixteen
  // bytes are checked at once for the six that end a run.
  while (size_ - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('}')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) {
      pos_ = p + static_cast<std::size_t>(__builtin_ctz(mask));
      return std::string_view(data_ + start, pos_ - start);
    }
    p += 16;
  }
#endif
  while (p < size_ && !has(d[p], kStop)) ++p;
  pos_ = p;
  return std::string_view(data_ + start, p - start);
}

std::optional<RtfToken> RtfLexer::next_token() {
  const auto* d = reinterpret_cast<const unsigned char*>(data_);
  const std::size_t size = size_;
  std::size_t p = pos_;
  while (p < size && has(d[p], kSkip)) ++p;
  if (p >= size) {
    pos_ = p;
    return std::nullopt;
  }
  RtfToken token;
  const unsigned char c = d[p];
  if (c == '{' || c == '}') {
    token.kind = c == '{' ? RtfToken::Kind::GroupStart : RtfToken::Kind::GroupEnd;
    pos_ = p + 1;
    return token;
  }
  if (c != '\\') {
    token.byte = c;
    pos_ = p + 1;
    return token;
  }
  if (p + 1 >= size) {
    pos_ = size;
    return std::nullopt;
  }
  const unsigned char next = d[p + 1];
  if (next == '\n' || next == '\r') {
    token.kind = RtfToken::Kind::ControlWord;
    token.name = "par";
    pos_ = p + 2;
    return token;
  }
  if (next == '\'') {
    if (size - p < 4) {
      pos_ = size;
      return std::nullopt;
    }
    const int hi = hex_value(d[p + 2]), lo = hex_value(d[p + 3]);
    if (hi >= 0 && lo >= 0) {
      token.kind = RtfToken::Kind::HexByte;
      token.byte = static_cast<unsigned char>(hi * 16 + lo);
      pos_ = p + 4;
    } else {
      token.byte = '\'';
      pos_ = p + 2;
    }
    return token;
  }
  if (!has(next, kLetter)) {
    token.kind = RtfToken::Kind::ControlSymbol;
    token.byte = next;
    pos_ = p + 2;
    return token;
  }
  ++p;
  const std::size_t name_start = p;
  while (p < size && has(d[p], kLetter)) ++p;
  token.kind = RtfToken::Kind::ControlWord;
  token.name = std::string_view(data_ + name_start, p - name_start);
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
  if (token.name.size() == 3 && token.name == "bin") {
    const std::size_t want = token.param && *token.param > 0 ? static_cast<std::size_t>(*token.param) : 0;
    const std::size_t take = std::min(want, size - pos_);
    token.kind = RtfToken::Kind::Binary;
    token.name = std::string_view(data_ + pos_, take);
    token.param.reset();
    pos_ += take;
  }
  return token;
}

std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view first_word,
                                                                   std::optional<std::int32_t>* first_param) {
  struct Open {
    std::size_t content_start = 0;
    std::uint64_t depth = 0;
    bool active = false;
  };
  std::vector<std::vector<std::string_view>> out(names.size());
  std::vector<Open> open(names.size());
  std::size_t open_count = 0;
  RtfLexer lexer(input);
  std::uint64_t depth = 0;
  bool at_group_start = false;
  std::size_t last_end = 0;  // end of the previous token
  for (;;) {
    // Plain text (with line ends and NULs among it) only ends a group-start
    // position: it is passed in one step to the next backslash or brace. Its
    // last byte that is not a line end or NUL ends the last token before.
    const std::size_t from = lexer.position();
    const std::size_t markup = next_markup(input, from);
    std::size_t text_end = markup;
    while (text_end > from && has(static_cast<unsigned char>(input[text_end - 1]), kSkip)) --text_end;
    if (text_end > from) {
      at_group_start = false;
      last_end = text_end;
    }
    lexer.seek(markup);
    const auto token = lexer.next_token();
    if (!token) break;
    switch (token->kind) {
      case RtfToken::Kind::GroupStart:
        ++depth;
        at_group_start = true;
        break;
      case RtfToken::Kind::ControlSymbol:
        if (token->byte != '*') at_group_start = false;
        break;
      case RtfToken::Kind::ControlWord:
        if (first_param && !*first_param && token->param && token->name == first_word) *first_param = token->param;
        if (at_group_start)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (!open[i].active && token->name == names[i]) {
              open[i] = Open{lexer.position(), depth, true};
              ++open_count;
            }
        at_group_start = false;
        break;
      case RtfToken::Kind::GroupEnd:
        if (open_count > 0)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (open[i].active && open[i].depth == depth) {
              const std::size_t end = std::max(last_end, open[i].content_start);
              out[i].push_back(input.substr(open[i].content_start, end - open[i].content_start));
              open[i].active = false;
              --open_count;
            }
        if (depth > 0) --depth;
        at_group_start = false;
        break;
      default: at_group_start = false; break;
    }
    last_end = lexer.position();
  }
  return out;
}

std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name) {
  return std::move(find_destination_groups(input, std::span<const std::string_view>(&name, 1)).front());
}

}  // namespace dovrel::rtf
