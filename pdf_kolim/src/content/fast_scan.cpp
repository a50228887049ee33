// Byte scanners of streaming content: graphics skipped without building
// operators, text objects read with a fixed operand store.
#include "pdf_kolim/content/fast_scan.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "content/keyword_kind.h"
#include "content/literal_string_end.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using content_detail::literal_string_end;

// Blanks, digits, signs and points share one class because the graphics scan never needs to tell
// operands apart. It only has to cross them, and the numbers are parsed later from the byte range
// when a "cm" asks for them.
enum : std::uint8_t { kOperand, kKeyword, kParen, kAngle, kBracket, kSlash, kPercent, kOther };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  // Bytes not named below stay kOther, among them ")", "]", ">", "{" and "}". Met outside a
  // construct that consumes them, they count as parse failures.
  for (auto& v : t) v = kOther;
  // The explicit length 9 is needed because the literal begins with a NUL, where a view built from
  // the bare pointer would end at once.
  for (unsigned char c : std::string_view("\0\t\n\f\r +-.", 9)) t[c] = kOperand;
  for (int c = '0'; c <= '9'; ++c) t[c] = kOperand;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kKeyword;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kKeyword;
  t['"'] = t['\''] = t['*'] = kKeyword;
  t['('] = kParen;
  t['<'] = kAngle;
  t['['] = kBracket;
  t['/'] = kSlash;
  t['%'] = kPercent;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

constexpr std::array<bool, 256> make_standalone() {
  std::array<bool, 256> t{};
  // One-letter operators that can be passed over at any depth without building a keyword. "q" and
  // "Q" are left out because they move the depth, and "G", "K", "g" and "k" because a colour set
  // outside a block must be reported.
  for (unsigned char c : std::string_view("BFJMSWbcdfhijlmnsvwy")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kStandalone = make_standalone();

inline std::uint8_t cls(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool is_kw(char c) { return cls(c) == kKeyword; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::size_t npos = std::string_view::npos;

// After the first ">" from `p`.
std::size_t skip_hex(std::string_view s, std::size_t p) {
  const std::size_t at = s.find('>', p);
  return at == npos ? npos : at + 1;
}
// After a dictionary opened at `p` ("<<").
std::size_t skip_dictionary(std::string_view s, std::size_t p) {
  // The "<<" at `p` is itself counted by the first turn of the loop, so depth is 1 before any ">>"
  // can bring it back to 0. Strings are skipped whole so that brackets inside them do not count.
  // In "<</A<41>>>" the hex string takes the first ">" and the remaining two close the dictionary.
  int depth = 0;
  const std::size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (c == '<' && p + 1 < n && s[p + 1] == '<') {
      ++depth;
      p += 2;
    } else if (c == '>' && p + 1 < n && s[p + 1] == '>') {
      p += 2;
      if (--depth == 0) return p;
    } else if (c == '(') {
      p = content_detail::skip_literal_string(s, p);
      if (p == npos) return npos;
    } else if (c == '<') {
      p = skip_hex(s, p);
      if (p == npos) return npos;
    } else {
      ++p;
    }
  }
  // The input ended with the dictionary still open. The caller treats npos as an unterminated
  // construct, not as a position.
  return npos;
}
// After an array opened at `p`.
std::size_t skip_array(std::string_view s, std::size_t p) {
  // Only square brackets move the depth, and the "[" at `p` is the first of them. For "[1 [2] 3]"
  // it goes 1, 2, 1, 0, and the offset after the last "]" is returned.
  int depth = 0;
  const std::size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (c == '[') {
      ++depth;
      ++p;
    } else if (c == ']') {
      ++p;
      if (--depth == 0) return p;
    } else if (c == '(') {
      p = content_detail::skip_literal_string(s, p);
      if (p == npos) return npos;
    } else if (c == '<') {
      if (p + 1 < n && s[p + 1] == '<') {
        // A "<<" is stepped over as two bytes. Taken as a hex string, it would swallow everything
        // up to the next ">", including a "]" that should count.
        p += 2;
      } else {
        p = skip_hex(s, p);
        if (p == npos) return npos;
      }
    } else if (c == '>' && p + 1 < n && s[p + 1] == '>') {
      p += 2;
    } else {
      ++p;
    }
  }
  return npos;
}

bool is_d(unsigned char c) { return content_detail::is_delimiter_or_white(c); }

}  // namespace

// These are the operators that skip_graphics_operations may drop inside a balanced block but has
// to report at depth 0, because their effect lasts beyond them.
bool is_color_operator(std::string_view k) {
  switch (k.size()) {
    case 1: return k[0] == 'G' || k[0] == 'K' || k[0] == 'g' || k[0] == 'k';
    case 2: return k == "CS" || k == "RG" || k == "SC" || k == "cs" || k == "rg" || k == "sc";
    case 3: return k == "SCN" || k == "scn";
    default: return false;
  }
}

// This set includes every colour operator, so a caller that must keep colours has to test
// is_color_operator as well. "q", "Q", "cm" and "gs" are not in it, and the scanner handles them
// by name.
bool is_skippable_graphics_operator(std::string_view k) {
  switch (k.size()) {
    case 1: return std::string_view("BFGJKMSWbcdfghijklmnsvwy").find(k[0]) != std::string_view::npos;
    case 2:
      return k == "B*" || k == "W*" || k == "b*" || k == "f*" || k == "CS" || k == "RG" || k == "SC" || k == "cs" ||
             k == "re" || k == "rg" || k == "ri" || k == "sc" || k == "sh";
    case 3: return k == "SCN" || k == "scn";
    default: return false;
  }
}

// Walks the stream from its start and returns at the first operation the caller has to act on,
// with `step.rest` as the offset to go on from. `failures` belongs to the caller and carries over
// between calls, so a run of errors is still counted when it is split by a return.
ScanStep skip_graphics_operations(std::string_view s, std::size_t& failures, LookaheadBudget& budget) {
  const std::size_t n = s.size();
  // `operand_start` is the end of the last finished operator, so the range from it to the next
  // keyword holds that keyword's operands. `block_start` is its value at the outermost open "q"
  // and has meaning only while `depth` is above 0.
  std::size_t depth = 0, block_start = 0, operand_start = 0, p = 0;
  ScanStep step;
  // An unterminated construct at `open`: one failure, resume after it.
  auto unterminated = [&](std::size_t open) -> bool {
    ++failures;
    // The limit is reached when the count equals MAX_CONSECUTIVE_PARSE_ERRORS, as the count was
    // raised just before.
    if (failures > MAX_CONSECUTIVE_PARSE_ERRORS - 1) {
      step.kind = ScanStep::Kind::TooManyErrors;
      step.rest = open + 1;
      return false;
    }
    // The failed search for the closing byte ran to the end of the input, so that whole length is
    // charged. Without the charge, a stream full of unclosed "(" would be read to its end once for
    // each of them, in quadratic time.
    if (!budget.charge(n - open)) {
      step.kind = ScanStep::Kind::BudgetSpent;
      step.rest = open;
      return false;
    }
    // Only the opening byte is given up. What follows it is scanned again as ordinary content.
    p = open + 1;
    return true;
  };
  while (p < n) {
    const char c = s[p];
    switch (cls(c)) {
      case kOperand:
        // Operand runs leave `failures` alone. In ") 1 ) 2 )" the three stray parentheses
        // therefore count as three failures in a row, while a name, a comment, a keyword or a
        // closed construct sets the count back to 0.
        ++p;
        while (p < n && cls(s[p]) == kOperand) ++p;
        continue;
      case kParen: {
        const std::size_t e = content_detail::skip_literal_string(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kAngle: {
        // The second byte decides: "<<" opens a dictionary, which may nest, and a single "<" opens
        // a hex string that ends at the first ">".
        const std::size_t e = (p + 1 < n && s[p + 1] == '<') ? skip_dictionary(s, p) : skip_hex(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kBracket: {
        const std::size_t e = skip_array(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kSlash:
        ++p;
        while (p < n && !is_d(static_cast<unsigned char>(s[p]))) ++p;
        failures = 0;
        continue;
      case kPercent:
        while (p < n && s[p] != '\n' && s[p] != '\r') ++p;
        failures = 0;
        continue;
      case kOther:
        ++failures;
        ++p;
        if (failures > MAX_CONSECUTIVE_PARSE_ERRORS - 1) {
          step.kind = ScanStep::Kind::TooManyErrors;
          step.rest = p;
          return step;
        }
        continue;
      default: break;
    }
    // A keyword.
    if ((p + 1 == n || !is_kw(s[p + 1])) && kStandalone[static_cast<unsigned char>(c)]) {
      failures = 0;
      operand_start = ++p;
      continue;
    }
    const std::size_t k = p;
    while (p < n && (is_kw(s[p]) || is_digit(s[p]))) ++p;
    const std::string_view kw = s.substr(k, p - k);
    failures = 0;
    // These words are operands, so `operand_start` stays where it is and they remain in the range
    // of the operator that follows.
    if (kw == "true" || kw == "false" || kw == "null") continue;
    if (kw.size() == 1 && kw[0] == 'q') {
      // The block is marked from the operands in front of "q", not from the "q" itself, so a
      // reparse starts on an operator boundary. Nested blocks keep the mark of the outermost one.
      if (depth == 0) block_start = operand_start;
      ++depth;
      operand_start = p;
      continue;
    }
    if (kw.size() == 1 && kw[0] == 'Q') {
      // A "Q" with no matching "q" in this scan restores a state saved outside it, or none at all,
      // so the caller has to carry it out.
      if (depth == 0) {
        step.kind = ScanStep::Kind::Dispatch;
        step.operation.emplace(op::RestoreState{});
        step.rest = p;
        return step;
      }
      // Once depth is back at 0 the whole block has been passed over. Its matrix and colour
      // changes end with the restore, so nothing needs reporting.
      --depth;
      operand_start = p;
      continue;
    }
    if (depth > 0) {
      // "cm" and "gs" can be dropped here, unlike at depth 0, because the closing "Q" undoes them.
      if (kw == "cm" || kw == "gs" || is_skippable_graphics_operator(kw)) {
        operand_start = p;
        continue;
      }
      // Something in the block matters after all, so the state changes skipped since its "q" are
      // needed. For "q 1 0 0 1 5 5 cm /F Do", `at` is 0 and `rest` is 16, just after "cm": the
      // caller gets the skipped part as a range and the operands of "Do" still lie ahead.
      step.kind = ScanStep::Kind::ReparseBlock;
      step.at = block_start;
      step.rest = operand_start;
      return step;
    }
    // Reached only at depth 0. Inside a block these keywords are not skippable and lead to
    // ReparseBlock above.
    if (kw == "BT" || kw == "BI") {
      step.kind = kw == "BT" ? ScanStep::Kind::TextObjectStart : ScanStep::Kind::InlineImageStart;
      step.rest = p;
      return step;
    }
    if (kw == "cm") {
      float m[6];
      // When the operands do not parse as six numbers, control falls through to ParseAt below
      // instead of dropping the matrix.
      if (content_detail::parse_numbers(s.substr(operand_start, k - operand_start), 6, m)) {
        step.kind = ScanStep::Kind::Dispatch;
        step.operation.emplace(op::ConcatMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
        step.rest = p;
        return step;
      }
    } else if (!is_color_operator(kw) && is_skippable_graphics_operator(kw)) {
      operand_start = p;
      continue;
    }
    // Left over here are colour operators, "gs", a "cm" with unusual operands and every keyword
    // the scanner does not know. `at` points to the operands and `rest` past the keyword, so the
    // caller can parse the operation from its beginning.
    step.kind = ScanStep::Kind::ParseAt;
    step.at = operand_start;
    step.rest = p;
    return step;
  }
  // Operands left without an operator at the end are dropped, and an open block does not change
  // the result.
  step.kind = ScanStep::Kind::StreamEnd;
  step.rest = n;
  return step;
}

namespace {

// Byte classes of the text-object reader, one lookup a byte.
constexpr std::uint8_t kTxWhite = 1, kTxNumber = 2, kTxKeyword = 4, kTxDigit = 8, kTxDelimiter = 16;
// The classes are bits because a byte can have several: white space also delimits names, and a
// digit is both a number byte and allowed inside a keyword after its first letter.
constexpr std::array<std::uint8_t, 256> kTextClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : std::string_view("\0\t\n\f\r ", 6)) t[c] |= kTxWhite | kTxDelimiter;
  for (unsigned char c : std::string_view("%()/<>[]{}")) t[c] |= kTxDelimiter;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kTxNumber | kTxDigit;
  t['+'] |= kTxNumber;
  t['-'] |= kTxNumber;
  t['.'] |= kTxNumber;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kTxKeyword;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kTxKeyword;
  t['"'] |= kTxKeyword;
  t['\''] |= kTxKeyword;
  t['*'] |= kTxKeyword;
  return t;
}();
inline std::uint8_t text_class(char c) { return kTextClass[static_cast<unsigned char>(c)]; }

// Hex digit values; every other byte is skipped.
constexpr std::uint8_t kNotHex = 0xFF;
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}();

// The bytes of a hex string's digits (between "<" and ">"), other bytes
// skipped, a lone last digit as its high half.
std::string hex_bytes(const char* p, const char* end) {
  std::string out;
  // The buffer has room for an odd digit count, since three digits give 3 / 2 + 1 = 2 bytes. The
  // value returned by the lambda becomes the string's real length.
  out.resize_and_overwrite(static_cast<std::size_t>(end - p) / 2 + 1, [p, end](char* const buf, std::size_t) {
    char* w = buf;
    const char* q = p;
    // Digit pairs without white space between them, the usual form, two at
    // a time; the byte-wise loop takes over at the first other byte.
    for (; end - q >= 2; q += 2) {
      const std::uint8_t a = kHexValue[static_cast<unsigned char>(q[0])];
      const std::uint8_t b = kHexValue[static_cast<unsigned char>(q[1])];
      // kNotHex has its high bits set, so one comparison of the OR catches a bad byte in either
      // place. The pair is not consumed, and the loop below starts on a whole byte with no high
      // half pending.
      if ((a | b) > 0x0F) break;
      *w++ = static_cast<char>(a << 4 | b);
    }
    unsigned high = 0;
    bool have_high = false;
    for (; q < end; ++q) {
      const std::uint8_t v = kHexValue[static_cast<unsigned char>(*q)];
      // Skipping leaves a pending high half in place. "4 8 6" gives 0x48 and then, from the lone
      // last digit, 0x60.
      if (v == kNotHex) continue;
      if (have_high) *w++ = static_cast<char>(high | v);
      else high = static_cast<unsigned>(v) << 4;
      have_high = !have_high;
    }
    if (have_high) *w++ = static_cast<char>(high);
    return static_cast<std::size_t>(w - buf);
  });
  return out;
}

// The ">" closing a hex string opened at `p`, or null.
const char* hex_close(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p + 1, '>', static_cast<std::size_t>(end - p - 1)));
}

// The bytes of a literal string with escapes, between its parentheses
// (which close where literal_string_end found).
std::string unescape_literal(const char* p, const char* end) {
  std::string out;
  // An escape takes at least two bytes and yields at most one, so the source length is an upper
  // bound and the string never grows.
  out.reserve(static_cast<std::size_t>(end - p));
  for (; p < end; ++p) {
    const char c = *p;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // There is no bounds check, so `end` must be an unescaped closing parenthesis. A backslash
    // then always has a byte after it inside the range.
    const char e = *++p;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      // A backslash before a line break joins the two lines and yields no byte. CR followed by LF
      // is consumed as one break.
      case '\n': break;
      case '\r':
        if (p + 1 < end && p[1] == '\n') ++p;
        break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          // Takes at most two more octal digits, so "\0533" is the byte 0x2B followed by the
          // character "3". Three digits can exceed a byte, and the mask below keeps the low eight
          // bits: "\777" becomes 0xFF.
          for (int d = 0; d < 2 && p + 1 < end && p[1] >= '0' && p[1] <= '7'; ++d) v = v * 8 + static_cast<unsigned>(*++p - '0');
          out.push_back(static_cast<char>(v & 0xFF));
        } else {
          out.push_back(e);  // "(", ")", "\" and unknown escapes alike: the byte
        }
    }
  }
  return out;
}

std::string literal_bytes(const char* p, const char* end, bool escaped) {
  // Without a backslash the bytes are copied in one go, which is why the scan for the closing
  // parenthesis also reports `escaped`.
  return escaped ? unescape_literal(p, end) : std::string(p, end);
}

}  // namespace

// `open` must be the offset of the "(". The number returned beside the bytes is the offset just
// past the closing parenthesis, and an unclosed string gives nullopt.
std::optional<std::pair<std::string, std::size_t>> read_literal_string(std::string_view s, std::size_t open) {
  const char* const begin = s.data();
  bool escaped;
  const char* close = literal_string_end(begin + open, begin + s.size(), escaped);
  if (!close) return std::nullopt;
  return std::pair{literal_bytes(begin + open + 1, close, escaped), static_cast<std::size_t>(close - begin) + 1};
}

// `open` must be the offset of a "<" that starts a hex string. A "<<" is not recognised here, so
// the caller has to rule it out first.
std::optional<std::pair<std::string, std::size_t>> read_hex_string(std::string_view s, std::size_t open) {
  const char* const begin = s.data();
  const char* close = hex_close(begin + open, begin + s.size());
  if (!close) return std::nullopt;
  return std::pair{hex_bytes(begin + open + 1, close), static_cast<std::size_t>(close - begin) + 1};
}

namespace {

// An operand of the text-object reader: a number, or a string, name or
// array kept as its byte range until a record takes it. Left
// uninitialised until read.
struct Slot {
  enum class Kind : std::uint8_t { Number, Literal, Hex, Name, Array };
  // `kind` tells which other fields were written: `number` for Number, the range for Name and Hex,
  // the range and `escaped` for Literal. For Array none is, as the elements are kept outside the
  // slot. Reading a field that does not belong to the kind reads an indeterminate value.
  Kind kind;
  bool escaped;  // a literal with a backslash inside
  float number;
  const char* begin;
  const char* end;
};

// 10^0 to 10^22 are exact doubles, so the table equals std::pow for them and
// a number's fraction costs no pow call.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits from `p` as a double, built digit by digit; `count` gets their
// number. Up to 15 digits the value stays below 2^53, so an integer sum
// converted once is the same double.
[[gnu::always_inline]] inline double read_digits(const char*& p, const char* end, int& count) {
  const char* const start = p;
  std::uint64_t whole = 0;
  while (p < end && (text_class(*p) & kTxDigit)) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
  count = static_cast<int>(p - start);
  if (count <= 15) [[likely]]
    return static_cast<double>(whole);
  // With this many digits `whole` may have wrapped around 64 bits, so it is ignored and the digits
  // are summed again as doubles, rounded at each step.
  double v = 0;
  for (const char* q = start; q < p; ++q) v = v * 10 + (*q - '0');
  return v;
}

// A number at `p` (sign, digits, ".", digits); false when a sign is not
// followed by a digit or ".".
[[gnu::always_inline]] inline bool read_number(const char*& p, const char* end, float& out) {
  // `p` must be before `end`, as the first byte is read unchecked. "-12.50" gives 12, then 50 with
  // two digits, so 12 + 50 / 100 = 12.5 and finally -12.5.
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
    if (p == end || !((text_class(*p) & kTxDigit) || *p == '.')) return false;
  }
  int digits;
  double v = read_digits(p, end, digits);
  if (p < end && *p == '.') {
    ++p;
    const double frac = read_digits(p, end, digits);
    // `digits` now holds the fraction's count. When it is 0, as in "5." or a lone ".", the whole
    // part stands as it is.
    if (digits) v += frac / (digits < static_cast<int>(kPowersOfTen.size()) ? kPowersOfTen[digits] : std::pow(10.0, digits));
  }
  out = static_cast<float>(negative ? -v : v);
  return true;
}

[[gnu::always_inline]] inline const char* skip_text_white(const char* p, const char* end) {
  while (p < end && (text_class(*p) & kTxWhite)) ++p;
  return p;
}

// The elements of an array opened at `p` up to its "]"; null when a
// number or string in it is malformed or it is not closed. Bytes of any
// other kind are passed over. `out` may be null (checked, not kept).
const char* read_text_array(const char* p, const char* end, std::vector<TextArrayElement>* out) {
  // Gathered as ranges first, so that the list is made once at its length.
  struct Piece {
    const char* begin;
    const char* end;
    float value;
    Slot::Kind kind;
    bool escaped;
  };
  std::array<Piece, 48> pieces;
  std::size_t n = 0;
  // Moves the gathered pieces into `out` and empties the buffer; `more` is spare room for elements
  // still expected. An array of 60 elements reserves 96 at its first flush and needs no second
  // allocation. Reserving at least double the capacity keeps the copying linear for very long
  // arrays.
  auto flush = [&](std::size_t more) {
    if (out) {
      if (const std::size_t want = out->size() + n + more; want > out->capacity())
        out->reserve(std::max(want, 2 * out->capacity()));
      for (std::size_t k = 0; k < n; ++k) {
        const Piece& e = pieces[k];
        switch (e.kind) {
          case Slot::Kind::Number: out->emplace_back(TextArrayElement::adjustment(e.value)); break;
          case Slot::Kind::Literal: out->emplace_back(TextArrayElement::text(literal_bytes(e.begin, e.end, e.escaped))); break;
          default: out->emplace_back(TextArrayElement::text(hex_bytes(e.begin, e.end))); break;
        }
      }
    }
    n = 0;
  };
  ++p;
  for (;;) {
    // Done before a piece is written, so `pieces[n]` below is always within the buffer.
    if (n == pieces.size()) flush(pieces.size());
    p = skip_text_white(p, end);
    if (p == end) return nullptr;
    const char c = *p;
    if (c == ']') {
      flush(0);
      return p + 1;
    }
    Piece& e = pieces[n];
    if (text_class(c) & kTxNumber) {
      // On a null return `out` may already hold elements from earlier flushes, so the caller must
      // not use it.
      if (!read_number(p, end, e.value)) return nullptr;
      e.kind = Slot::Kind::Number;
      ++n;
    } else if (c == '(') {
      const char* close = literal_string_end(p, end, e.escaped);
      if (!close) return nullptr;
      e.kind = Slot::Kind::Literal;
      e.begin = p + 1;
      e.end = close;
      p = close + 1;
      ++n;
    } else if (c == '<') {
      const char* close = hex_close(p, end);
      if (!close) return nullptr;
      e.kind = Slot::Kind::Hex;
      e.begin = p + 1;
      e.end = close;
      p = close + 1;
      ++n;
    } else {
      ++p;
    }
  }
}

std::uint8_t clamp_u8(float v) {
  // Written as a negation so that NaN also gives 0. Both limits are tested before the cast because
  // converting a float outside the target's range is undefined; values between them are truncated,
  // 2.9 to 2.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

// Reads one operation: operands up to a keyword, then the record for that keyword, returned with
// the input that follows it. Nothing is kept between calls, and nullopt means no operation could
// be read here, whether through malformed operands, missing input or an operator outside the
// switch below.
std::optional<ParsedOperation> parse_text_object_operation(std::string_view input) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  // Operands past the eighth are read and dropped.
  std::array<Slot, 8> slots;
  // Only the first `count` slots have been written, so each access below checks its index against
  // it.
  std::size_t count = 0;
  // The array of the first operand, the only one a record reads.
  std::vector<TextArrayElement> elements;
  const char* p = begin;
  std::string_view kw;
  for (;;) {
    p = skip_text_white(p, end);
    if (p == end) return std::nullopt;
    const char c = *p;
    const std::uint8_t cls = text_class(c);
    if (cls & kTxKeyword) {
      const char* const k = p;
      while (p < end && (text_class(*p) & (kTxKeyword | kTxDigit))) ++p;
      kw = std::string_view(k, static_cast<std::size_t>(p - k));
      // Not operands: passed over.
      if (kw == "true" || kw == "false" || kw == "null") continue;
      break;
    }
    // Surplus operands still have to be parsed to move `p` past them and to notice malformed ones;
    // `spare` takes their result.
    Slot spare;
    Slot& slot = count < 8 ? slots[count] : spare;
    if (cls & kTxNumber) {
      if (!read_number(p, end, slot.number)) return std::nullopt;
      slot.kind = Slot::Kind::Number;
    } else if (c == '(') {
      const char* close = literal_string_end(p, end, slot.escaped);
      if (!close) return std::nullopt;
      slot.kind = Slot::Kind::Literal;
      slot.begin = p + 1;
      slot.end = close;
      p = close + 1;
    } else if (c == '<' && !(end - p > 1 && p[1] == '<')) {
      const char* close = hex_close(p, end);
      if (!close) return std::nullopt;
      slot.kind = Slot::Kind::Hex;
      slot.begin = p + 1;
      slot.end = close;
      p = close + 1;
    } else if (c == '[') {
      // An array in a later place gets a null list: it is checked and crossed, but no strings are
      // built for it.
      p = read_text_array(p, end, count == 0 ? &elements : nullptr);
      if (!p) return std::nullopt;
      slot.kind = Slot::Kind::Array;
    } else if (c == '/') {
      slot.begin = ++p;
      while (p < end && !(text_class(*p) & kTxDelimiter)) ++p;
      slot.end = p;
      slot.kind = Slot::Kind::Name;
    } else {
      // A dictionary, a comment or a stray closing bracket ends up here, and the operation is
      // given up as a whole.
      return std::nullopt;
    }
    if (count < 8) ++count;
  }
  // keyword_kind therefore only sees keywords of one to five bytes.
  if (kw.size() >= 6) return std::nullopt;
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  using K = OperatorKind;
  // The index test comes first, which keeps unwritten slots from being read.
  auto is = [&](std::size_t i, Slot::Kind kind) { return i < count && slots[i].kind == kind; };
  // A missing operand and one of another kind both give the fallback, so an operator with too few
  // operands still yields a record.
  auto number = [&](std::size_t i, float fallback) { return is(i, Slot::Kind::Number) ? slots[i].number : fallback; };
  auto text = [&](std::size_t i) {
    if (i >= count) return std::string();
    const Slot& s = slots[i];
    if (s.kind == Slot::Kind::Literal) return literal_bytes(s.begin, s.end, s.escaped);
    if (s.kind == Slot::Kind::Hex) return hex_bytes(s.begin, s.end);
    return std::string();
  };
  auto name_text = [&](const Slot& s) {
    return platform::utf8::decode_lossy(std::string_view(s.begin, static_cast<std::size_t>(s.end - s.begin)));
  };
  auto name_or = [&](std::size_t i, std::string_view fallback) {
    return is(i, Slot::Kind::Name) ? name_text(slots[i]) : std::string(fallback);
  };
  auto all_numbers = [&]() {
    std::vector<float> out;
    for (std::size_t i = 0; i < count; ++i)
      if (slots[i].kind == Slot::Kind::Number) out.push_back(slots[i].number);
    return out;
  };
  auto has_last_name = [&]() { return count > 0 && slots[count - 1].kind == Slot::Kind::Name; };
  const K kind = content_detail::keyword_kind(kw);
  // The operation built in its place in the result.
  auto done = [&]<typename T>(T&& o) { return std::optional<ParsedOperation>(std::in_place, rest, std::forward<T>(o)); };
  switch (kind) {
    case K::MoveText: return done(op::MoveText{number(0, 0), number(1, 0)});
    case K::MoveTextSetLeading: return done(op::MoveTextSetLeading{number(0, 0), number(1, 0)});
    case K::SetTextMatrix:
      // The fallbacks form the identity matrix, so missing operands leave their part of the
      // transform neutral.
      return done(op::SetTextMatrix{number(0, 1), number(1, 0), number(2, 0), number(3, 1), number(4, 0), number(5, 0)});
    case K::NextLine: return done(op::NextLine{});
    case K::ShowText: return done(op::ShowText{text(0)});
    case K::NextLineShowText: return done(op::NextLineShowText{text(0)});
    case K::NextLineShowTextSpaced: return done(op::NextLineShowTextSpaced{number(0, 0), number(1, 0), text(2)});
    case K::ShowTextArray:
      // `elements` is filled only by a first operand that is an array. Any other operand shows an
      // empty list.
      return done(op::ShowTextArray{is(0, Slot::Kind::Array) ? std::move(elements) : std::vector<TextArrayElement>{}});
    case K::SetCharSpacing: return done(op::SetCharSpacing{number(0, 0)});
    case K::SetWordSpacing: return done(op::SetWordSpacing{number(0, 0)});
    case K::SetLeading: return done(op::SetLeading{number(0, 0)});
    case K::SetTextRise: return done(op::SetTextRise{number(0, 0)});
    case K::SetHorizontalScaling: return done(op::SetHorizontalScaling{number(0, 100)});
    // "/F1 Tf" without a size gives the font F1 at 12.
    case K::SetFont: return done(op::SetFont{name_or(0, ""), number(1, 12)});
    case K::SetTextRenderMode: return done(op::SetTextRenderMode{clamp_u8(number(0, 0))});
    case K::SaveState: return done(op::SaveState{});
    case K::RestoreState: return done(op::RestoreState{});
    case K::BeginText: return done(op::BeginText{});
    case K::EndText: return done(op::EndText{});
    case K::ConcatMatrix:
      return done(op::ConcatMatrix{number(0, 1), number(1, 0), number(2, 0), number(3, 1), number(4, 0), number(5, 0)});
    case K::SetFillGray: return done(op::SetFillGray{number(0, 0)});
    case K::SetStrokeGray: return done(op::SetStrokeGray{number(0, 0)});
    case K::SetFillRgb: return done(op::SetFillRgb{number(0, 0), number(1, 0), number(2, 0)});
    case K::SetStrokeRgb: return done(op::SetStrokeRgb{number(0, 0), number(1, 0), number(2, 0)});
    case K::SetFillCmyk: return done(op::SetFillCmyk{number(0, 0), number(1, 0), number(2, 0), number(3, 0)});
    case K::SetStrokeCmyk: return done(op::SetStrokeCmyk{number(0, 0), number(1, 0), number(2, 0), number(3, 0)});
    case K::SetFillColorSpace: return done(op::SetFillColorSpace{name_or(0, "DeviceGray")});
    case K::SetStrokeColorSpace: return done(op::SetStrokeColorSpace{name_or(0, "DeviceGray")});
    case K::SetFillColor: return done(op::SetFillColor{all_numbers()});
    case K::SetStrokeColor: return done(op::SetStrokeColor{all_numbers()});
    case K::SetFillColorN:
    case K::SetStrokeColorN: {
      // Numbers and name are collected separately: "0.5 /P1 scn" gives the components {0.5} and
      // the pattern "P1". Without a name in last place `pattern` stays as constructed.
      auto comps = all_numbers();
      Boxed<std::string> pattern;
      if (has_last_name()) pattern = Boxed<std::string>(name_text(slots[count - 1]));
      if (kind == K::SetFillColorN) return done(op::SetFillColorN{std::move(comps), std::move(pattern)});
      return done(op::SetStrokeColorN{std::move(comps), std::move(pattern)});
    }
    case K::SetExtGState: return done(op::SetExtGState{name_or(0, "")});
    // The name is taken from the last operand, not the first, so stray operands in front of it do
    // no harm.
    case K::PaintXObject: return done(op::PaintXObject{has_last_name() ? name_text(slots[count - 1]) : std::string()});
    case K::SetLineWidth: return done(op::SetLineWidth{number(0, 1)});
    case K::SetLineCap: return done(op::SetLineCap{clamp_u8(number(0, 0))});
    case K::SetLineJoin: return done(op::SetLineJoin{clamp_u8(number(0, 0))});
    case K::SetFlatness: return done(op::SetFlatness{number(0, 0)});
    // Known kinds without a record here and unknown keywords end the same way, with no result.
    default: return std::nullopt;
  }
}

}  // namespace pdf_kolim
