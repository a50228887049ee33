/*
 * Reads PDF objects from a string_view without copying the input: each lexer takes the text at a
 * position and returns a token with the rest after it, or a failure. read_token skips white space
 * and comments, then picks a lexer by the first byte. Parser builds objects from these tokens by
 * recursion, with one remembered token as lookahead and a depth counter shared by arrays and
 * dictionaries. Strings stay raw in the token and are decoded only when the parser makes the
 * object.
 */
#pragma once
// The lexer and object parser as first written: plain, one token at a time,
// a result object per token. Kept only as the reference the fast readers
// are compared against.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "pdf_kolim/lexer.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "platform/parse_number.h"

namespace pdf_kolim::reference {
namespace {

// Bits of the class table, so one byte can belong to several classes. NUL is white space between
// tokens but not in kAsciiWs, which decides what a hex string skips.
enum : std::uint8_t { kPdfWs = 1, kAsciiWs = 2, kDelim = 4, kWord = 8, kDigit = 16 };
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  // White space also counts as a delimiter, so a name ends at either with a single test.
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
// Setting bit 0x20 folds capitals onto small letters. Other bytes stay outside the range: '@'
// becomes 0x60 and '[' becomes 0x7B.
inline bool is_ascii_letter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

inline std::unexpected<ParseFailure> fail(std::string_view at, ParseKind kind) {
  return std::unexpected(ParseFailure{ParseSeverity::Error, at, kind, std::nullopt});
}
inline LexResult simple(TokenKind kind, std::string_view rest) {
  Lexed l;
  l.token.kind = kind;
  l.rest = rest;
  return l;
}

std::string_view skip_whitespace_and_comments(std::string_view in) {
  const char* p = in.data();
  const char* end = p + in.size();
  for (;;) {
    const char* start = p;
    while (p < end && has(static_cast<unsigned char>(*p), kPdfWs)) ++p;
    // White space and comments may alternate, so the loop starts over until neither moves p. A
    // comment stops before its line end, which the next round takes as white space.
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
      // Nothing is asked of the byte after the word: "falsehood" gives False with "hood" as the
      // rest. Only R looks one byte further.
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
      if (in.size() == 1 || !is_ascii_letter(static_cast<unsigned char>(in[1])))
        return simple(TokenKind::R, in.substr(1));
      break;
    default: break;
  }
  return fail(in, ParseKind::Tag);
}

// Takes all bytes up to a delimiter, high bytes included. The raw text leaves out the slash and
// may be empty, as in "/ " or "//".
LexResult lex_name(std::string_view in) {
  if (in.empty() || in[0] != '/') return fail(in, ParseKind::Char);
  std::size_t n = 1;
  while (n < in.size() && !has(static_cast<unsigned char>(in[n]), kDelim)) ++n;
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

// Reads an optional sign, digits, and with a point a fraction; a point alone makes the result
// Real, even without digits around it. Exponents are not read, so "1e5" gives 1 with "e5" as the
// rest.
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
  while (i < size && is_digit(static_cast<unsigned char>(in[i]))) {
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
    while (i < size && is_digit(static_cast<unsigned char>(in[i]))) ++i;
    const std::size_t frac_end = i;
    double result = 0.0;
    const std::size_t int_digits = int_end - int_start;
    const std::size_t frac_digits = frac_end - frac_start;
    // A lone point, with or without a sign, counts as zero.
    if (int_digits == 0 && frac_digits == 0) {
      result = 0.0;
    } else if (int_digits + frac_digits <= 15) {
      // Exact: the mantissa and the power of ten are both exact doubles, and
      // one division rounds correctly.
      static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      // 12.5 has the mantissa 125 and one fraction digit, so it becomes 125 / 10. At most 15
      // digits keep the mantissa below 2^53, and value cannot have overflowed here. Leading zeros
      // count as digits.
      std::uint64_t mantissa = value;
      for (std::size_t k = frac_start; k < frac_end; ++k) mantissa = mantissa * 10 + static_cast<unsigned>(in[k] - '0');
      result = static_cast<double>(mantissa) / kPow10[frac_digits];
    } else {
      // From the "-" (if any) through the last fraction digit: the form
      // from_chars reads, without any exponent.
      std::size_t from = negative ? 0 : int_start;
      auto [ptr, ec] = platform::from_chars_double(in.data() + from, in.data() + frac_end, result, std::chars_format::fixed);
      if (ec == std::errc::result_out_of_range) {
        // Out of range can mean too large or too small. A nonzero digit before the point tells
        // that it was too large, and the result becomes the largest float; otherwise it is 0.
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
    // Overflow counts only for integers; a real with that many digits was read from its text
    // above. Magnitudes end at kInt64Max for both signs, so the negation below cannot overflow.
    if (overflow) return fail(in, ParseKind::Digit);
    Lexed l;
    l.token.kind = TokenKind::Integer;
    l.token.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    l.rest = in.substr(int_end);
    return l;
  }
  // A sign without a digit or point is still taken as an integer token, and only the sign is
  // consumed.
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
    // An escaped byte is stepped over, so "\)" does not change the depth. Up to three digits are
    // taken together here, which cannot hide a parenthesis.
    if (c == '\\') {
      ++i;
      if (i >= size) break;
      if (is_digit(static_cast<unsigned char>(in[i]))) {
        ++i;
        for (int k = 0; k < 2 && i < size && is_digit(static_cast<unsigned char>(in[i])); ++k) ++i;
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
  // The input ended with parentheses still open.
  return fail(in, ParseKind::Tag);
}

// The contents are not checked here; decode_hex_string deals with bytes that are not hex digits.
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

// Accepts only kWord bytes, a narrower set than a name after a slash. The bare_word flag marks the
// token as written without one.
LexResult lex_bare_word(std::string_view in) {
  std::size_t n = 0;
  while (n < in.size() && has(static_cast<unsigned char>(in[n]), kWord)) ++n;
  if (n == 0) return fail(in, ParseKind::TakeWhile1);
  Lexed l;
  l.token.kind = TokenKind::Name;
  l.token.bare_word = true;
  l.token.raw = in.substr(0, n);
  l.rest = in.substr(n);
  return l;
}

// ---------------------------------------------------------------- tokens

// Tries the alternatives in their fixed order; only those that can match
// the first byte are attempted, which gives the same result.
LexResult read_after_whitespace(std::string_view in) {
  if (in.empty()) return fail(in, ParseKind::Char);
  unsigned char c = static_cast<unsigned char>(in[0]);
  switch (c) {
    case 'f': case 't': case 'n': case 'o': case 'e': case 's': case 'R': case '>': case '[': case ']': {
      // A failed keyword leaves the switch and ends as a Char failure at the same place, so
      // callers do not see the keyword's own Tag.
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
      if (is_digit(c) || c == '+' || c == '-' || c == '.') {
        auto num = lex_number(in);
        // The number's own failure, such as an integer overflow, is also replaced by Char.
        if (num) return num;
      }
      break;
  }
  return fail(in, ParseKind::Char);
}

LexResult read_token(std::string_view input) { return read_after_whitespace(skip_whitespace_and_comments(input)); }

LexResult read_token_or_word(std::string_view input) {
  // White space is skipped once here, so the bare word is tried at the same byte where the token
  // failed.
  std::string_view in = skip_whitespace_and_comments(input);
  auto t = read_after_whitespace(in);
  if (t) return t;
  return lex_bare_word(in);
}

std::string unescape_literal_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    char c = raw[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    // A backslash as the last byte is kept.
    if (i + 1 >= n) {
      out += '\\';
      break;
    }
    char e = raw[i + 1];
    switch (e) {
      case 'n': out += '\n'; i += 2; break;
      case 'r': out += '\r'; i += 2; break;
      case 't': out += '\t'; i += 2; break;
      case 'b': out += '\b'; i += 2; break;
      case 'f': out += '\f'; i += 2; break;
      case '(': case ')': case '\\': out += e; i += 2; break;
      // A backslash before a line end joins the two lines. CR LF counts as one line end.
      case '\n': i += 2; break;
      case '\r':
        i += 2;
        if (i < n && raw[i] == '\n') ++i;
        break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = 0;
          std::size_t j = i + 1;
          // One to three octal digits: "\053" is 5 * 8 + 3 = 43, a plus sign, and a fourth digit
          // is ordinary text. Values above 255 keep their low byte, so "\400" gives 0.
          for (int k = 0; k < 3 && j < n && raw[j] >= '0' && raw[j] <= '7'; ++k, ++j)
            value = value * 8 + static_cast<unsigned>(raw[j] - '0');
          out += static_cast<char>(value & 0xFF);
          i = j;
        } else {
          out += '\\';  // unknown escape: keep the backslash, then the byte as usual
          ++i;
        }
    }
  }
  return out;
}

// Pairs digits after dropping white space; another byte that is not a hex digit counts as the
// digit 0. "4 1F" gives 41 F0, as a last unpaired digit is the high half of its byte.
std::string decode_hex_string(std::string_view raw) {
  auto nibble = [](unsigned char c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string out;
  out.reserve(raw.size() / 2 + 1);
  bool high = true;
  unsigned acc = 0;
  for (unsigned char c : raw) {
    if (has(c, kAsciiWs)) continue;
    if (high) {
      acc = nibble(c) << 4;
    } else {
      out += static_cast<char>(acc | nibble(c));
    }
    high = !high;
  }
  if (!high) out += static_cast<char>(acc);
  return out;
}

// An "R" keyword next, as read_token would read it: no other alternative
// yields R, so a byte test after white space is exact.
std::optional<std::string_view> r_keyword_after(std::string_view in) {
  in = skip_whitespace_and_comments(in);
  if (in.empty() || in[0] != 'R') return std::nullopt;
  if (in.size() > 1) {
    unsigned char c = static_cast<unsigned char>(in[1]);
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return std::nullopt;
  }
  return in.substr(1);
}

// Each method takes the text at a position and returns the object with the rest after it. Holds
// state between calls, so a Parser serves one run over one input.
class Parser {
 public:
  ParseResult parse(std::string_view at) {
    auto t = next(at);
    if (!t) return std::unexpected(t.error());
    return value_from(std::move(*t), at);
  }

 private:
  // A token already read at a position (the lookahead after an integer, or
  // the token after ">>"), handed out again when that position is read.
  LexResult next(std::string_view at) {
    // Both pointer and length must match, so a token is handed out only for exactly the text it
    // was read from. It is given out once, as it is moved from.
    if (memo_ && at.data() == memo_at_ && at.size() == memo_size_) {
      LexResult r = std::move(*memo_);
      memo_.reset();
      return r;
    }
    return read_token(at);
  }
  void remember(std::string_view at, Lexed lexed) {
    memo_at_ = at.data();
    memo_size_ = at.size();
    memo_.emplace(std::move(lexed));
  }

  // Restores the depth on each way out of a container, failures included.
  struct DepthGuard {
    std::uint32_t& d;
    explicit DepthGuard(std::uint32_t& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  ParseResult value_from(Lexed t, std::string_view at) {
    switch (t.token.kind) {
      case TokenKind::Integer: {
        std::int64_t n = t.token.integer;
        std::string_view after = t.rest;
        // An integer may begin a reference such as "5 0 R", so two more tokens are looked at. In
        // "[1 2 3]" the lookahead after 1 reads 2, finds no R, and remembers 2 for the array's
        // next read. A failed lookahead is dropped, and the integer still stands; the failure
        // shows up again if that position is read.
        auto la = read_token(after);
        if (la) {
          if (la->token.kind == TokenKind::Integer) {
            if (auto r = r_keyword_after(la->rest)) {
              return Parsed{Object(ObjectRef(static_cast<std::uint32_t>(n),
                                             static_cast<std::uint16_t>(la->token.integer))),
                            *r};
            }
          }
          remember(after, std::move(*la));
        }
        return Parsed{Object(n), after};
      }
      case TokenKind::Real: return Parsed{Object(t.token.real), t.rest};
      case TokenKind::String: return Parsed{Object::string(unescape_literal_string(t.token.raw)), t.rest};
      case TokenKind::HexString: return Parsed{Object::string(decode_hex_string(t.token.raw)), t.rest};
      case TokenKind::Name: return Parsed{Object::name(t.token.name()), t.rest};
      case TokenKind::True: return Parsed{Object(true), t.rest};
      case TokenKind::False: return Parsed{Object(false), t.rest};
      case TokenKind::Null: return Parsed{Object(), t.rest};
      case TokenKind::ArrayStart:
        // The check comes before the guard counts the new level, so exactly kMaxObjectNesting
        // containers may be open at once. The failure points at the bracket, past white space.
        if (depth_ >= limits::kMaxObjectNesting) return fail(skip_whitespace_and_comments(at), ParseKind::NestingLimit);
        return array(t.rest);
      case TokenKind::DictStart:
        if (depth_ >= limits::kMaxObjectNesting) return fail(skip_whitespace_and_comments(at), ParseKind::NestingLimit);
        return dictionary(t.rest);
      // Tokens that cannot begin a value, such as "]", ">>" or "endobj", end here. The position
      // reported is the one after the token.
      default: return fail(t.rest, ParseKind::Tag);
    }
  }

  static bool ends_here(const ParseFailure& f, std::string_view cur) {
    // True only when no byte is left. A container cut off there is returned with what it has: "[1
    // 2" gives two items, while "[1 2 " fails because a space remains.
    return cur.empty() && (f.severity == ParseSeverity::Incomplete || f.severity == ParseSeverity::Error);
  }

  ParseResult array(std::string_view cur) {
    DepthGuard guard(depth_);
    Array::Items items;
    items.reserve(16);
    for (;;) {
      auto t = next(cur);
      if (!t) {
        if (ends_here(t.error(), cur)) return Parsed{Object(Array(std::move(items))), cur};
        return std::unexpected(t.error());
      }
      if (t->token.kind == TokenKind::ArrayEnd) return Parsed{Object(Array(std::move(items))), t->rest};
      auto v = value_from(std::move(*t), cur);
      // A failed item fails the whole array; items already read are dropped.
      if (!v) return v;
      items.push_back(std::move(v->object));
      cur = v->rest;
    }
  }

  ParseResult dictionary(std::string_view cur) {
    Dictionary dict;
    {
      // The guard's scope ends with the entries, before the check for a stream.
      DepthGuard guard(depth_);
      for (;;) {
        auto t = next(cur);
        if (!t) {
          if (ends_here(t.error(), cur)) return Parsed{Object(std::move(dict)), cur};
          return std::unexpected(t.error());
        }
        if (t->token.kind == TokenKind::DictEnd) {
          cur = t->rest;
          break;
        }
        if (t->token.kind != TokenKind::Name) return fail(skip_whitespace_and_comments(cur), ParseKind::Tag);
        std::string key = t->token.name();
        std::string_view value_at = t->rest;
        // The value goes through parse, so a token remembered at this position is used.
        auto v = parse(value_at);
        if (!v) {
          // Returned as it is, since the second attempt below would turn it into an Alt failure
          // and hide the nesting limit.
          if (v.error().kind == ParseKind::NestingLimit) return v;
          // A value written without its slash, as in "/Type Font", is read as a name. Other tokens
          // are refused here, so a key directly followed by ">>" fails with Alt.
          auto w = read_token_or_word(value_at);
          if (w && w->token.kind == TokenKind::Name) {
            v = Parsed{Object::name(w->token.name()), w->rest};
          } else {
            ParseFailure f = w ? ParseFailure{ParseSeverity::Error, value_at, ParseKind::Alt, std::nullopt} : w.error();
            // Input that ends right after a key gives the dictionary without that key.
            if (value_at.empty()) return Parsed{Object(std::move(dict)), value_at};
            return std::unexpected(f);
          }
        }
        // With a repeated key the last value stands.
        dict.entries_mut().insert_or_assign(std::move(key), std::move(v->object));
        cur = v->rest;
      }
    }
    // A closed dictionary may be the head of a stream.
    auto t = next(cur);
    if (t && t->token.kind == TokenKind::StreamStart) {
      // dict is passed while still whole and moved into the stream object only afterwards; that
      // order must stay. This applies at each depth, but not to a dictionary cut off by the end of
      // input, which has returned earlier.
      auto s = parse_stream_object(t->rest, dict);
      if (!s) return std::unexpected(s.error());
      return Parsed{Object::stream(std::move(dict), std::move(s->data)), s->rest};
    }
    // Another token belongs to whoever reads on from cur, and is kept so it is not lexed twice. A
    // failure to read one does not spoil the finished dictionary.
    if (t) remember(cur, std::move(*t));
    return Parsed{Object(std::move(dict)), cur};
  }

  std::uint32_t depth_ = 0;
  std::optional<Lexed> memo_;
  const char* memo_at_ = nullptr;
  std::size_t memo_size_ = 0;
};


// Reads a single object and leaves what follows in the result's rest, without requiring the input
// to be used up.
ParseResult parse_pdf_object(std::string_view input) {
  Parser p;
  return p.parse(input);
}

}  // namespace
}  // namespace pdf_kolim::reference
