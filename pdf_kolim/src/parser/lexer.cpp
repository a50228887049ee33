#include "pdf_kolim/lexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "pdf_kolim/error.h"
#include "pdf_kolim/limits.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace lex {
namespace {
enum : std::uint8_t { kPdfWs = 1, kAsciiWs = 2, kDelim = 4, kWord = 8, kDigit = 16 };
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kPdfWs | kDelim;
  for (unsigned char c : {0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kAsciiWs;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] |= kDelim;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kWord;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kWord | kDigit;
  for (unsigned char c : {'!', '*', '+', '-', '.', '^', '_', '~', '@'}) t[c] |= kWord;
  return t;
}
constexpr auto kClasses = make_classes();
inline bool has(unsigned char c, std::uint8_t cls) { return (kClasses[c] & cls) != 0; }
inline bool is_digit(unsigned char c) { return has(c, kDigit); }
inline bool is_ascii_letter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
}  // namespace

bool is_pdf_whitespace(unsigned char c) { return has(c, kPdfWs); }
bool is_ascii_whitespace(unsigned char c) { return has(c, kAsciiWs); }
bool is_name_delimiter(unsigned char c) { return has(c, kDelim); }
}  // namespace lex

using lex::has;

// ---------------------------------------------------------------- failures

std::string_view parse_kind_name(ParseKind kind) {
  switch (kind) {
    case ParseKind::Tag: return "Tag";
    case ParseKind::Alt: return "Alt";
    case ParseKind::Digit: return "Digit";
    case ParseKind::Eof: return "Eof";
    case ParseKind::Char: return "Char";
    case ParseKind::TakeWhile1: return "TakeWhile1";
    case ParseKind::Fail: return "Fail";
    case ParseKind::NestingLimit: return "NestingLimit";
  }
  return "Tag";
}

namespace {
std::string inner_debug(const ParseFailure& f) {
  std::string out = "Error { input: [";
  std::size_t shown = std::min(f.remaining.size(), limits::kParseFailureInputQuote);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    fmt::format_to(std::back_inserter(out), "{}", static_cast<unsigned char>(f.remaining[i]));
  }
  if (shown < f.remaining.size()) out += shown ? ", ..." : "...";
  out += "], code: ";
  if (f.kind == ParseKind::NestingLimit)
    fmt::format_to(std::back_inserter(out), "NestingLimit (arrays and dictionaries nested deeper than {} levels)",
                   limits::kMaxObjectNesting);
  else
    out += parse_kind_name(f.kind);
  out += " }";
  return out;
}
}  // namespace

std::string ParseFailure::debug() const {
  switch (severity) {
    case ParseSeverity::Incomplete:
      return needed ? fmt::format("Incomplete(Size({}))", *needed) : std::string("Incomplete(Unknown)");
    case ParseSeverity::Error: return "Error(" + inner_debug(*this) + ")";
    case ParseSeverity::Failure: return "Failure(" + inner_debug(*this) + ")";
  }
  return {};
}

std::string ParseFailure::display() const {
  switch (severity) {
    case ParseSeverity::Incomplete:
      return needed ? fmt::format("Parsing requires {} bytes/chars", *needed) : std::string("Parsing requires more data");
    case ParseSeverity::Error: return "Parsing Error: " + inner_debug(*this);
    case ParseSeverity::Failure: return "Parsing Failure: " + inner_debug(*this);
  }
  return {};
}

PdfError ParseFailure::to_error(std::string_view input) const {
  std::size_t offset = remaining.size() <= input.size() ? position(input) : 0;
  return PdfError::parse(offset, display());
}

namespace {
inline std::unexpected<ParseFailure> fail(std::string_view at, ParseKind kind) {
  return std::unexpected(ParseFailure{ParseSeverity::Error, at, kind, std::nullopt});
}
inline LexResult simple(TokenKind kind, std::string_view rest) {
  Lexed l;
  l.token.kind = kind;
  l.rest = rest;
  return l;
}
}  // namespace

// ---------------------------------------------------------------- white space

std::string_view skip_whitespace_and_comments(std::string_view in) {
  const char* p = in.data();
  const char* end = p + in.size();
  for (;;) {
    const char* start = p;
    while (p < end && has(static_cast<unsigned char>(*p), lex::kPdfWs)) ++p;
    if (p != start) continue;
    if (p < end && *p == '%') {
      ++p;
      while (p < end && *p != '\n' && *p != '\r') ++p;
      continue;
    }
    break;
  }
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// ---------------------------------------------------------------- keywords

LexResult lex_keyword(std::string_view in) {
  // Plain prefix matches in a fixed order ("false", "true", "null", "obj",
  // "endobj", "endstream", "stream", "<<", ">>", "[", "]"), then "R" when no
  // letter follows; dispatched on the first byte since no two share one
  // except the "end" words.
  if (in.empty()) return fail(in, ParseKind::Tag);
  switch (in[0]) {
    case 'f':
      if (in.starts_with("false")) return simple(TokenKind::False, in.substr(5));
      break;
    case 't':
      if (in.starts_with("true")) return simple(TokenKind::True, in.substr(4));
      break;
    case 'n':
      if (in.starts_with("null")) return simple(TokenKind::Null, in.substr(4));
      break;
    case 'o':
      if (in.starts_with("obj")) return simple(TokenKind::ObjStart, in.substr(3));
      break;
    case 'e':
      if (in.starts_with("endobj")) return simple(TokenKind::ObjEnd, in.substr(6));
      if (in.starts_with("endstream")) return simple(TokenKind::StreamEnd, in.substr(9));
      break;
    case 's':
      if (in.starts_with("stream")) return simple(TokenKind::StreamStart, in.substr(6));
      break;
    case '<':
      if (in.starts_with("<<")) return simple(TokenKind::DictStart, in.substr(2));
      break;
    case '>':
      if (in.starts_with(">>")) return simple(TokenKind::DictEnd, in.substr(2));
      break;
    case '[': return simple(TokenKind::ArrayStart, in.substr(1));
    case ']': return simple(TokenKind::ArrayEnd, in.substr(1));
    case 'R':
      if (in.size() == 1 || !lex::is_ascii_letter(static_cast<unsigned char>(in[1])))
        return simple(TokenKind::R, in.substr(1));
      break;
    default: break;
  }
  return fail(in, ParseKind::Tag);
}

// ---------------------------------------------------------------- names

namespace {
inline std::size_t utf8_len(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}
}  // namespace

std::string decode_name_escapes(std::string_view body) {
  if (body.find('#') == std::string_view::npos) return std::string(body);
  const bool text = platform::utf8::is_valid(body);
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  // Characters are code points in valid text, single bytes otherwise.
  auto char_len = [&](std::size_t at) {
    return text ? std::min(utf8_len(static_cast<unsigned char>(body[at])), body.size() - at) : std::size_t{1};
  };
  while (i < body.size()) {
    if (body[i] != '#') {
      std::size_t n = char_len(i);
      out.append(body.substr(i, n));
      i += n;
      continue;
    }
    std::size_t after = i + 1;
    if (after >= body.size()) {  // "#" at the end
      out += '#';
      break;
    }
    std::size_t first = char_len(after);
    if (after + first >= body.size()) {  // "#" and one character at the end
      out.append(body.substr(i));
      break;
    }
    std::size_t second = char_len(after + first);
    std::string_view pair = body.substr(after, first + second);
    auto value = platform::parse_unsigned<std::uint8_t>(pair, 16);
    if (value) {
      if (*value < 0x80 || !text)
        out += static_cast<char>(*value);
      else
        platform::utf8::append_code_point(out, static_cast<char32_t>(*value));
    } else {
      out += '#';
      out.append(pair);
    }
    i = after + first + second;
  }
  return out;
}

std::string Token::name() const { return bare_word ? std::string(raw) : decode_name_escapes(raw); }

LexResult lex_name(std::string_view in) {
  if (in.empty() || in[0] != '/') return fail(in, ParseKind::Char);
  std::size_t n = 1;
  while (n < in.size() && !has(static_cast<unsigned char>(in[n]), lex::kDelim)) ++n;
  Lexed l;
  l.token.kind = TokenKind::Name;
  l.token.raw = in.substr(1, n - 1);
  l.rest = in.substr(n);
  return l;
}

// ---------------------------------------------------------------- numbers

namespace {
constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}  // namespace

LexResult lex_number(std::string_view in) {
  const std::size_t size = in.size();
  std::size_t i = 0;
  bool negative = false;
  bool sign = false;
  if (i < size && (in[i] == '+' || in[i] == '-')) {
    negative = in[i] == '-';
    sign = true;
    ++i;
  }
  const std::size_t int_start = i;
  std::uint64_t value = 0;
  bool overflow = false;
  while (i < size && lex::is_digit(static_cast<unsigned char>(in[i]))) {
    unsigned d = static_cast<unsigned char>(in[i]) - '0';
    // Below 10^17 one more digit cannot pass the signed 64-bit maximum.
    if (value < 100'000'000'000'000'000ULL || value <= (kInt64Max - d) / 10)
      value = value * 10 + d;
    else
      overflow = true;
    ++i;
  }
  const std::size_t int_end = i;
  if (i < size && in[i] == '.') {
    ++i;
    const std::size_t frac_start = i;
    while (i < size && lex::is_digit(static_cast<unsigned char>(in[i]))) ++i;
    const std::size_t frac_end = i;
    double result = 0.0;
    const std::size_t int_digits = int_end - int_start;
    const std::size_t frac_digits = frac_end - frac_start;
    if (int_digits == 0 && frac_digits == 0) {
      result = 0.0;
    } else if (int_digits + frac_digits <= 15) {
      // Exact: the mantissa and the power of ten are both exact doubles, and
      // one division rounds correctly.
      static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      std::uint64_t mantissa = value;
      for (std::size_t k = frac_start; k < frac_end; ++k) mantissa = mantissa * 10 + static_cast<unsigned>(in[k] - '0');
      result = static_cast<double>(mantissa) / kPow10[frac_digits];
    } else {
      // From the "-" (if any) through the last fraction digit: the form
      // from_chars reads, without any exponent.
      std::size_t from = negative ? 0 : int_start;
      auto [ptr, ec] = std::from_chars(in.data() + from, in.data() + frac_end, result, std::chars_format::fixed);
      if (ec == std::errc::result_out_of_range) {
        bool big = false;
        for (std::size_t k = int_start; k < int_end; ++k)
          if (in[k] != '0') big = true;
        result = big ? 3.4028234663852886e+38 : 0.0;
      } else if (ec != std::errc()) {
        result = 0.0;
      }
      (void)ptr;
      if (std::isinf(result)) result = 3.4028234663852886e+38;
      result = std::fabs(result);
    }
    if (negative) result = -result;
    Lexed l;
    l.token.kind = TokenKind::Real;
    l.token.real = result;
    l.rest = in.substr(frac_end);
    return l;
  }
  if (int_end > int_start) {
    if (overflow) return fail(in, ParseKind::Digit);
    Lexed l;
    l.token.kind = TokenKind::Integer;
    l.token.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    l.rest = in.substr(int_end);
    return l;
  }
  if (sign) {
    Lexed l;
    l.token.kind = TokenKind::Integer;
    l.rest = in.substr(1);
    return l;
  }
  return fail(in, ParseKind::Digit);
}

// ---------------------------------------------------------------- strings

LexResult lex_literal_string(std::string_view in) {
  if (in.empty() || in[0] != '(') return fail(in, ParseKind::Char);
  const std::size_t size = in.size();
  std::size_t i = 1;
  std::size_t depth = 1;
  while (i < size) {
    char c = in[i];
    if (c == '\\') {
      ++i;
      if (i >= size) break;
      if (lex::is_digit(static_cast<unsigned char>(in[i]))) {
        ++i;
        for (int k = 0; k < 2 && i < size && lex::is_digit(static_cast<unsigned char>(in[i])); ++k) ++i;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        Lexed l;
        l.token.kind = TokenKind::String;
        l.token.raw = in.substr(1, i - 1);
        l.rest = in.substr(i + 1);
        return l;
      }
    }
    ++i;
  }
  return fail(in, ParseKind::Tag);
}

LexResult lex_hex_string(std::string_view in) {
  if (in.empty() || in[0] != '<') return fail(in, ParseKind::Char);
  if (in.size() > 1 && in[1] == '<') return fail(in, ParseKind::Tag);
  std::size_t close = in.find('>', 1);
  if (close == std::string_view::npos) return fail(in, ParseKind::Char);
  Lexed l;
  l.token.kind = TokenKind::HexString;
  l.token.raw = in.substr(1, close - 1);
  l.rest = in.substr(close + 1);
  return l;
}

LexResult lex_bare_word(std::string_view in) {
  std::size_t n = 0;
  while (n < in.size() && has(static_cast<unsigned char>(in[n]), lex::kWord)) ++n;
  if (n == 0) return fail(in, ParseKind::TakeWhile1);
  Lexed l;
  l.token.kind = TokenKind::Name;
  l.token.bare_word = true;
  l.token.raw = in.substr(0, n);
  l.rest = in.substr(n);
  return l;
}

// ---------------------------------------------------------------- tokens

namespace {
// Tries the alternatives in their fixed order; only those that can match
// the first byte are attempted, which gives the same result.
LexResult read_after_whitespace(std::string_view in) {
  if (in.empty()) return fail(in, ParseKind::Char);
  unsigned char c = static_cast<unsigned char>(in[0]);
  switch (c) {
    case 'f': case 't': case 'n': case 'o': case 'e': case 's': case 'R': case '>': case '[': case ']': {
      auto k = lex_keyword(in);
      if (k) return k;
      break;
    }
    case '<':
      if (in.size() > 1 && in[1] == '<') return simple(TokenKind::DictStart, in.substr(2));
      return lex_hex_string(in);
    case '/': return lex_name(in);
    case '(': {
      auto s = lex_literal_string(in);
      if (s) return s;
      return fail(in, ParseKind::Char);
    }
    default:
      if (lex::is_digit(c) || c == '+' || c == '-' || c == '.') {
        auto num = lex_number(in);
        if (num) return num;
      }
      break;
  }
  return fail(in, ParseKind::Char);
}
}  // namespace

LexResult read_token(std::string_view input) { return read_after_whitespace(skip_whitespace_and_comments(input)); }

LexResult read_token_or_word(std::string_view input) {
  std::string_view in = skip_whitespace_and_comments(input);
  auto t = read_after_whitespace(in);
  if (t) return t;
  return lex_bare_word(in);
}

// ---------------------------------------------------------------- helpers

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::optional<std::uint64_t> find_raw_length(std::string_view bytes) {
  std::size_t at = bytes.find("/Length");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 7;
  while (i < bytes.size() && lex::is_ascii_whitespace(static_cast<unsigned char>(bytes[i]))) ++i;
  std::size_t start = i;
  while (i < bytes.size() && lex::is_digit(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == start) return std::nullopt;
  return platform::parse_unsigned<std::uint64_t>(bytes.substr(start, i - start));
}

}  // namespace pdf_kolim
