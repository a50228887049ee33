/*
 * Decides whether a byte sequence is exactly one valid JSON value, without building anything. A
 * loop over a few states walks the text from front to back; strings and numbers go to scanners
 * that advance the shared cursor and return false to refuse the whole text. Open arrays and
 * objects are kept as one bit per level instead of by recursion, so nesting uses no call stack and
 * stops at a fixed limit. Besides grammar errors it refuses ill-formed UTF-8, unpaired surrogate
 * escapes and numbers too large for binary64.
 */
#include "json_repair/validity.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace krel {
namespace {

using Byte = unsigned char;

inline bool is_ws(Byte c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(Byte c) { return c >= '0' && c <= '9'; }

std::optional<std::uint16_t> parse_hex4(const Byte* p, std::size_t n, std::size_t at) {
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (at > n || n - at < 4) return std::nullopt;
  std::uint16_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const Byte c = p[at + k];
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = static_cast<std::uint16_t>((v << 4) | d);
  }
  return v;
}

// Cursor just after the opening quote; on success just after the closing one.
bool scan_string_body(const Byte* p, std::size_t n, std::size_t& i) {
  while (true) {
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      const std::uint64_t high = w & 0x8080808080808080ULL;
      // These masks set a byte's top bit where the byte needs a closer look. A tab shows how: 0x09
      // - 0x20 wraps to 0xE9, and its top bit survives the mask with ~0x09. For quotes and
      // backslashes the XOR first turns the wanted byte into 0. A borrow may flag a neighbour as
      // well, which only sends it to the byte-wise code.
      const std::uint64_t ctrl = (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
      const std::uint64_t q = w ^ 0x2222222222222222ULL;
      const std::uint64_t quote = (q - 0x0101010101010101ULL) & ~q & 0x8080808080808080ULL;
      const std::uint64_t b = w ^ 0x5C5C5C5C5C5C5C5CULL;
      const std::uint64_t bs = (b - 0x0101010101010101ULL) & ~b & 0x8080808080808080ULL;
      if (high | ctrl | quote | bs) break;
      i += 8;
    }
    if (i >= n) return false;
    const Byte c = p[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (i + 1 >= n) return false;
      const Byte e = p[i + 1];
      switch (e) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
          i += 2;
          continue;
        case 'u': {
          auto v = parse_hex4(p, n, i + 2);
          if (!v) return false;
          if (*v >= 0xD800 && *v <= 0xDBFF) {
            if (i + 7 >= n || p[i + 6] != '\\' || p[i + 7] != 'u') return false;
            auto lo = parse_hex4(p, n, i + 8);
            if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return false;
            i += 12;
          } else if (*v >= 0xDC00 && *v <= 0xDFFF) {
            return false;
          } else {
            i += 6;
          }
          continue;
        }
        default:
          return false;
      }
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = platform::utf8::sequence_at(p + i, n - i).length;
    // Also keeps the loop moving, since a length of 0 would leave the cursor in place.
    if (len == 0) return false;
    i += len;
  }
}

// Rough decimal magnitude of a literal whose conversion fell out of range:
// positive means overflow, otherwise underflow.
bool literal_overflows(const Byte* p, std::size_t start, std::size_t end) {
  // Expects a literal that already passed the grammar. `1e400` gives 1 + 400 = 401, an overflow;
  // `0.001e-400` has two leading zeros after the point and gives -2 - 400 = -402, an underflow.
  std::size_t i = start;
  if (p[i] == '-') ++i;
  long long int_digits = 0;
  long long leading_frac_zeros = 0;
  bool nonzero_seen = false;
  // integer part: skip leading zeros (only "0" possible) and count digits
  while (i < end && is_digit(p[i])) {
    if (p[i] != '0' || nonzero_seen) {
      nonzero_seen = true;
      ++int_digits;
    }
    ++i;
  }
  if (i < end && p[i] == '.') {
    ++i;
    while (i < end && is_digit(p[i])) {
      if (!nonzero_seen) {
        if (p[i] == '0') ++leading_frac_zeros;
        else nonzero_seen = true;
      }
      ++i;
    }
  }
  long long exp = 0;
  if (i < end && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    bool neg = false;
    if (p[i] == '+' || p[i] == '-') neg = p[i++] == '-';
    while (i < end) {
      // The cap stops the sum from overflowing on a very long exponent; the remaining digits are
      // still stepped over.
      if (exp < 1'000'000'000) exp = exp * 10 + (p[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  const long long magnitude = (int_digits > 0 ? int_digits : -leading_frac_zeros) + exp;
  return magnitude > 0;
}

// Scans a number from `i`; false when the grammar fails or binary64 overflows.
bool scan_number(const Byte* p, std::size_t n, std::size_t& i) {
  const std::size_t start = i;
  if (p[i] == '-') ++i;
  if (i >= n || !is_digit(p[i])) return false;
  std::size_t digits = 0;
  if (p[i] == '0') {
    ++i;
    ++digits;
    if (i < n && is_digit(p[i])) return false;
  } else {
    while (i < n && is_digit(p[i])) {
      ++i;
      ++digits;
    }
  }
  bool plain = true;
  if (i < n && p[i] == '.') {
    plain = false;
    ++i;
    if (i >= n || !is_digit(p[i])) return false;
    while (i < n && is_digit(p[i])) ++i;
  }
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    plain = false;
    ++i;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    if (i >= n || !is_digit(p[i])) return false;
    while (i < n && is_digit(p[i])) ++i;
  }
  // An integer of at most 19 digits is far below the binary64 limit, so the conversion can be
  // skipped.
  if (plain && digits <= 19) return true;
  double value = 0;
  const char* first = reinterpret_cast<const char*>(p + start);
  const char* last = reinterpret_cast<const char*>(p + i);
  auto res = platform::from_chars_double(first, last, value, std::chars_format::general);
  // The error covers both directions, but only overflow is refused: `1e-400` is valid and `1e400`
  // is not.
  if (res.ec == std::errc::result_out_of_range) return !literal_overflows(p, start, i);
  if (res.ec != std::errc() || res.ptr != last) return false;
  return !std::isinf(value);
}

// The OrEnd states exist only right after an opening bracket. After a comma the plain ones apply,
// so `[]` passes and `[1,]` does not.
enum class State { Value, ValueOrEnd, KeyOrEnd, Key, AfterValue };

}  // namespace

bool json_is_valid_core(std::string_view bytes) {
  const auto* p = reinterpret_cast<const Byte*>(bytes.data());
  const std::size_t n = bytes.size();
  // One bit per open level, 1 for an object. The depth limit has to be a multiple of 64, or the
  // last levels would have no word.
  std::uint64_t kinds[kJsonValidityMaxDepth / 64] = {};
  std::size_t depth = 0, i = 0;
  State state = State::Value;
  auto inner_is_object = [&] { return (kinds[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1; };
  auto open = [&](bool object) {
    if (depth >= kJsonValidityMaxDepth) return false;
    const std::uint64_t bit = std::uint64_t{1} << (depth % 64);
    // The bit is written both ways because a closed container leaves its own behind: in `[{},[1]]`
    // the inner array reuses the level the object had set.
    if (object) kinds[depth / 64] |= bit;
    else kinds[depth / 64] &= ~bit;
    ++depth;
    return true;
  };
  while (true) {
    switch (state) {
      case State::Value:
      case State::ValueOrEnd: {
        while (i < n && is_ws(p[i])) ++i;
        if (i >= n) return false;
        const Byte c = p[i];
        if (c == '"') {
          ++i;
          if (!scan_string_body(p, n, i)) return false;
          state = State::AfterValue;
        } else if (c == '-' || is_digit(c)) {
          if (!scan_number(p, n, i)) return false;
          state = State::AfterValue;
        } else if (c == '[') {
          if (!open(false)) return false;
          ++i;
          state = State::ValueOrEnd;
        } else if (c == '{') {
          if (!open(true)) return false;
          ++i;
          state = State::KeyOrEnd;
        } else if (c == ']') {
          if (state != State::ValueOrEnd) return false;
          --depth;
          ++i;
          state = State::AfterValue;
        } else if (c == 't' || c == 'f' || c == 'n') {
          const char* lit = c == 't' ? "true" : c == 'f' ? "false" : "null";
          const std::size_t len = std::strlen(lit);
          // Only the word itself is compared; `truex` fails in the next state, which does not
          // accept the x.
          if (n - i < len || std::memcmp(p + i, lit, len) != 0) return false;
          i += len;
          state = State::AfterValue;
        } else {
          return false;
        }
        break;
      }
      case State::KeyOrEnd:
      case State::Key: {
        while (i < n && is_ws(p[i])) ++i;
        if (i >= n) return false;
        if (p[i] == '"') {
          ++i;
          if (!scan_string_body(p, n, i)) return false;
          while (i < n && is_ws(p[i])) ++i;
          if (i >= n || p[i] != ':') return false;
          ++i;
          state = State::Value;
        } else if (p[i] == '}' && state == State::KeyOrEnd) {
          --depth;
          ++i;
          state = State::AfterValue;
        } else {
          return false;
        }
        break;
      }
      case State::AfterValue: {
        while (i < n && is_ws(p[i])) ++i;
        // The end of the text is accepted only here, after a complete value with every container
        // closed.
        if (i >= n) return depth == 0;
        const Byte c = p[i];
        if (c == ',') {
          if (depth == 0) return false;
          state = inner_is_object() ? State::Key : State::Value;
        } else if (c == ']') {
          if (depth == 0 || inner_is_object()) return false;
          --depth;
        } else if (c == '}') {
          if (depth == 0 || !inner_is_object()) return false;
          --depth;
        } else {
          return false;
        }
        ++i;
        break;
      }
    }
  }
}

}  // namespace krel
