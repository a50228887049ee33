/*
 * Turns the head of a byte view into one token and the view that follows it, or into a failure
 * that records where reading stopped. The readers keep no state: a caller continues by passing the
 * returned rest to the next call. Tokens, rests and failures all point into the caller's buffer,
 * which must outlive them. String and name tokens carry raw bytes, and escapes are decoded in a
 * later step. The slower number paths and the text form of failures are here too.
 */
#include "pdf_kolim/lexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "pdf_kolim/error.h"
#include "pdf_kolim/limits.h"
#include "parser/lexer_inline.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace lex {
bool is_pdf_whitespace(unsigned char c) { return lex_inline::has(static_cast<char>(c), lex_inline::kPdfWs); }
bool is_ascii_whitespace(unsigned char c) { return lex_inline::has(static_cast<char>(c), lex_inline::kAsciiWs); }
// The delimiter class also holds the PDF white space bytes, NUL included, so a name ends at a
// blank as well as at "(" or "/".
bool is_name_delimiter(unsigned char c) { return lex_inline::has(static_cast<char>(c), lex_inline::kDelim); }
}  // namespace lex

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
// Quotes the unread input as decimal byte values, so binary data stays printable. With "ab" left
// and a Tag failure this gives "Error { input: [97, 98], code: Tag }", as long as the quote limit
// admits two bytes.
std::string inner_debug(const ParseFailure& f) {
  std::string out = "Error { input: [";
  std::size_t shown = std::min(f.remaining.size(), limits::kParseFailureInputQuote);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    fmt::format_to(std::back_inserter(out), "{}", static_cast<unsigned char>(f.remaining[i]));
  }
  // The marker shows that bytes were cut off; the comma is dropped when no byte was printed before
  // it.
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
  // `input` has to be the view that the failed read started from, since the offset is taken
  // relative to it. A remainder longer than `input` cannot be its tail and reports offset 0.
  std::size_t offset = remaining.size() <= input.size() ? position(input) : 0;
  return PdfError::parse(offset, display());
}

namespace {
inline std::unexpected<ParseFailure> fail(std::string_view at, ParseKind kind) {
  return std::unexpected(ParseFailure{ParseSeverity::Error, at, kind, std::nullopt});
}
inline const char* end_of(std::string_view in) { return in.data() + in.size(); }
inline std::string_view tail_from(const char* p, std::string_view in) { return lex_inline::view(p, end_of(in)); }
inline Lexed lexed(const Token& tok, const char* rest, std::string_view in) { return Lexed{tok, tail_from(rest, in)}; }
}  // namespace

// ---------------------------------------------------------------- white space

std::string_view skip_whitespace_and_comments(std::string_view in) {
  return tail_from(lex_inline::skip_whitespace_and_comments(in.data(), end_of(in)), in);
}

// ---------------------------------------------------------------- keywords

LexResult lex_keyword(std::string_view in) {
  Token tok;
  const char* rest;
  // `rest` is set only on a match, so it must not be read before this test. Most keywords match as
  // bare prefixes: "nullable" gives Null and leaves "able".
  if (!lex_inline::keyword(in.data(), end_of(in), tok, rest)) return fail(in, ParseKind::Tag);
  return lexed(tok, rest, in);
}

// ---------------------------------------------------------------- names

namespace {
// Expects the first byte of a character in valid UTF-8; a continuation byte would wrongly count as
// 2.
inline std::size_t utf8_len(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}
}  // namespace

// Replaces "#" and two hex digits by the character they encode: "A#20B" becomes "A B". Malformed
// escapes are kept as written, so decoding does not fail.
std::string decode_name_escapes(std::string_view body) {
  if (body.find('#') == std::string_view::npos) return std::string(body);
  // Judged on the body before decoding, and it settles what high escapes mean. In valid UTF-8,
  // "#E9" becomes U+00E9, the two bytes C3 A9; in any other body it becomes the single byte E9.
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
      // Both characters are consumed along with the "#", so a "#" among them starts no escape of
      // its own: "##41" stays "##41".
      out.append(pair);
    }
    i = after + first + second;
  }
  return out;
}

// The word class has no "#", so a bare word has nothing to decode.
std::string Token::name() const { return bare_word ? std::string(raw) : decode_name_escapes(raw); }

LexResult lex_name(std::string_view in) {
  if (in.empty() || in[0] != '/') return fail(in, ParseKind::Char);
  Token tok;
  const char* rest;
  bool escaped;
  // The token keeps the body without the slash and with its escapes; `escaped` is dropped because
  // Token::name() looks for "#" itself. A lone "/" succeeds with an empty name.
  lex_inline::name(in.data(), end_of(in), tok, rest, escaped);
  return lexed(tok, rest, in);
}

// ---------------------------------------------------------------- numbers

namespace lex_inline {
// Returns the magnitude only; number_general puts the sign back.
double long_real(const char* sign_or_int, const char* int_start, const char* int_end, const char* frac_end,
                 bool negative) {
  // From the "-" (if any) through the last fraction digit: the form
  // from_chars reads, without any exponent.
  double result = 0.0;
  // from_chars accepts a leading "-" but not a "+", so a plus sign is stepped over.
  const char* from = negative ? sign_or_int : int_start;
  auto [ptr, ec] = platform::from_chars_double(from, frac_end, result, std::chars_format::fixed);
  (void)ptr;
  // This error covers both too large and too small values. A nonzero integer digit tells them
  // apart: 1 followed by 400 zeros saturates, while "0." with 400 zeros and then a 1 becomes 0.
  if (ec == std::errc::result_out_of_range) {
    bool big = false;
    for (const char* k = int_start; k < int_end; ++k)
      if (*k != '0') big = true;
    result = big ? 3.4028234663852886e+38 : 0.0;
  } else if (ec != std::errc()) {
    result = 0.0;
  }
  if (std::isinf(result)) result = 3.4028234663852886e+38;
  return std::fabs(result);
}

// Handles what the short path in `number` hands over: input with fewer than 17 bytes left, and
// runs of eight or more digits.
bool number_general(const char* p, const char* end, Token& tok, const char*& rest) {
  const char* const start = p;
  bool negative = false;
  bool sign = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    sign = true;
    ++p;
  }
  const char* const int_start = p;
  std::uint64_t value = 0;
  bool overflow = false;
  p = scan_digits(p, end, value, overflow);
  const char* const int_end = p;
  if (p < end && *p == '.') {
    ++p;
    const char* const frac_start = p;
    std::uint64_t frac = 0;
    bool frac_overflow = false;
    p = scan_digits(p, end, frac, frac_overflow);
    const char* const frac_end = p;
    const auto int_digits = static_cast<std::size_t>(int_end - int_start);
    const auto frac_digits = static_cast<std::size_t>(frac_end - frac_start);
    double result;
    // The limit also keeps `frac_digits` inside the power tables, and no run this short can
    // overflow. For "12.345" the mantissa is 12 * 1000 + 345 = 12345, divided by 1000. A lone "."
    // has no digits and reads as 0 / 1 = 0.0.
    if (int_digits + frac_digits <= 15) {
      // Exact: the mantissa and the power of ten are both exact doubles, and
      // one division rounds correctly.
      std::uint64_t mantissa = value * kPow10Int[frac_digits] + frac;
      result = static_cast<double>(mantissa) / kPow10[frac_digits];
    } else {
      result = long_real(start, int_start, int_end, frac_end, negative);
    }
    if (negative) result = -result;
    tok.kind = TokenKind::Real;
    tok.real = result;
    rest = frac_end;
    return true;
  }
  if (int_end > int_start) {
    // The magnitude is held to the signed maximum before the sign is applied, so the negation
    // below cannot overflow.
    if (overflow) return false;
    tok.kind = TokenKind::Integer;
    tok.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    rest = int_end;
    return true;
  }
  if (sign) {
    tok.kind = TokenKind::Integer;
    tok.integer = 0;
    // Consuming just the sign still moves the reader forward: "--5" gives 0 and then -5.
    rest = start + 1;
    return true;
  }
  return false;
}

}  // namespace lex_inline

// Like the other single-kind readers, this expects the token at the first byte: " 5" fails, while
// read_token skips the blank.
LexResult lex_number(std::string_view in) {
  Token tok;
  const char* rest;
  if (!lex_inline::number(in.data(), end_of(in), tok, rest)) return fail(in, ParseKind::Digit);
  return lexed(tok, rest, in);
}

// ---------------------------------------------------------------- strings

LexResult lex_literal_string(std::string_view in) {
  if (in.empty() || in[0] != '(') return fail(in, ParseKind::Char);
  Token tok;
  const char* rest;
  if (!lex_inline::literal_string(in.data(), end_of(in), tok, rest)) return fail(in, ParseKind::Tag);
  return lexed(tok, rest, in);
}

LexResult lex_hex_string(std::string_view in) {
  if (in.empty() || in[0] != '<') return fail(in, ParseKind::Char);
  // "<<" opens a dictionary. Without this test the search for ">" would start at the second "<"
  // and could take dictionary content for hex digits.
  if (in.size() > 1 && in[1] == '<') return fail(in, ParseKind::Tag);
  Token tok;
  const char* rest;
  if (!lex_inline::hex_string(in.data(), end_of(in), tok, rest)) return fail(in, ParseKind::Char);
  return lexed(tok, rest, in);
}

LexResult lex_bare_word(std::string_view in) {
  Token tok;
  const char* rest;
  if (!lex_inline::bare_word(in.data(), end_of(in), tok, rest)) return fail(in, ParseKind::TakeWhile1);
  return lexed(tok, rest, in);
}

// ---------------------------------------------------------------- tokens

LexResult read_token(std::string_view input) {
  const char* end = end_of(input);
  const char* p = lex_inline::skip_whitespace_and_comments(input.data(), end);
  Token tok;
  const char* rest;
  if (!lex_inline::token_after_whitespace(p, end, tok, rest)) return fail(tail_from(p, input), ParseKind::Char);
  return lexed(tok, rest, input);
}

// Tokens are tried before words, so "BT" comes back as a bare word but "trueish" as True with
// "ish" left over.
LexResult read_token_or_word(std::string_view input) {
  const char* end = end_of(input);
  const char* p = lex_inline::skip_whitespace_and_comments(input.data(), end);
  Token tok;
  const char* rest;
  if (lex_inline::token_after_whitespace(p, end, tok, rest)) return lexed(tok, rest, input);
  // Starts afresh so that nothing set by the failed attempt carries over into the word.
  tok = Token{};
  if (!lex_inline::bare_word(p, end, tok, rest)) return fail(tail_from(p, input), ParseKind::TakeWhile1);
  return lexed(tok, rest, input);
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

// Searches the bytes as plain text without reading tokens, so it needs no well-formed dictionary.
// White space before the digits is optional: "/Length 42>>" and "/Length42" both give 42. A
// missing key or missing digits give no value.
std::optional<std::uint64_t> find_raw_length(std::string_view bytes) {
  std::size_t at = bytes.find("/Length");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 7;
  while (i < bytes.size() && lex::is_ascii_whitespace(static_cast<unsigned char>(bytes[i]))) ++i;
  std::size_t start = i;
  while (i < bytes.size() && lex_inline::is_digit(bytes[i])) ++i;
  if (i == start) return std::nullopt;
  return platform::parse_unsigned<std::uint64_t>(bytes.substr(start, i - start));
}

}  // namespace pdf_kolim
