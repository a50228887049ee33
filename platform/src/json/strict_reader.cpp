#include "platform/json/strict_reader.h"

#include <bit>
#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include <fast_float/fast_float.h>

#include "platform/json/number_text.h"
#include "platform/json_text.h"
#include "platform/utf8.h"
#include "platform/parse_number.h"

namespace platform::json {
namespace {

using detail::special_mask;

constexpr char32_t kReplacement = 0xFFFD;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The high bit set in the first byte of `w` that ends a plain run inside a
// string (a quotation mark, a backslash, a byte below U+0020), possibly in
// later ones; zero when there is none.
inline std::uint64_t string_special_mask(std::uint64_t w) { return special_mask(w, /*keep_high=*/true); }

// How many ASCII digits start `w` (its bytes in memory order), 0 to 8.
// A byte above 0xF9 may carry into the next one's test, but only after the
// run of digits has ended.
inline int leading_digit_count(std::uint64_t w) {
  const std::uint64_t x =
      ((w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
      0x3333333333333333ull;  // zero bytes where digits are
  const std::uint64_t nonzero = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
  return std::countr_zero(nonzero) >> 3;  // 64 (no mark) gives 8
}

constexpr std::uint64_t kPowersOfTenInt[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight ASCII digits in memory order (the word loaded
// little-endian), by pairwise combination.
inline std::uint32_t eight_digit_value(std::uint64_t w) {
  constexpr std::uint64_t kMask = 0x000000FF000000FFull;
  constexpr std::uint64_t kMul1 = 0x000F424000000064ull;  // 100 + (1000000 << 32)
  constexpr std::uint64_t kMul2 = 0x0000271000000001ull;  // 1 + (10000 << 32)
  w -= 0x3030303030303030ull;
  w = (w * 10) + (w >> 8);
  return static_cast<std::uint32_t>(((w & kMask) * kMul1 + ((w >> 16) & kMask) * kMul2) >> 32);
}

// mantissa * 10^scale as the nearest double, for a mantissa that holds
// every digit of the text (at most 19). False where the conversion needs
// the digits themselves to decide, or the answer is zero or infinite: the
// caller then reads the text.
inline bool correctly_rounded(std::uint64_t mantissa, int scale, double& d) {
  using Format = fast_float::binary_format<double>;
  const fast_float::adjusted_mantissa am = fast_float::compute_float<Format>(scale, mantissa);
  if (am.power2 < 0) return false;
  fast_float::to_float(false, am, d);
  return std::isfinite(d) && d != 0.0;
}

// The value of the first `n` (1 to 8) digits of `w`: they move to the end
// of the word behind zeros.
inline std::uint32_t leading_digits_value(std::uint64_t w, int n) {
  if (n == 8) return eight_digit_value(w);
  const int pad = 8 * (8 - n);
  return eight_digit_value(w << pad | (0x3030303030303030ull >> (64 - pad)));
}

inline bool special_byte(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// One read over the reader's bytes. Texts come back as views: into the
// input when the string has no escape, else into `scratch_` (valid until
// the next string is read).
class Reader {
 public:
  explicit Reader(StrictJsonReader& r)
      : state_(r),
        arena_(r.arena),
        begin_(r.bytes.data()),
        p_(r.bytes.data() + r.position),
        end_(r.bytes.data() + r.bytes.size()) {}

  std::optional<JsonValue> value() {
    auto v = read_value();
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return v;
  }

  // After the opening quotation mark.
  bool string_body(std::string_view& out) {
    const bool ok = read_string(out);
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return ok;
  }

  std::optional<std::uint16_t> hex4() {
    auto h = read_hex4();
    state_.position = static_cast<std::size_t>(p_ - begin_);
    return h;
  }

 private:
  void skip_ws() {
    while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ' && is_json_whitespace(*p_)) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  std::optional<JsonValue> read_value() {
    if (p_ == end_) return std::nullopt;
    switch (*p_) {
      case '"': {
        ++p_;
        std::string_view s;
        if (!read_string(s)) return std::nullopt;
        return arena_ ? JsonValue::string_in(*arena_, s) : JsonValue::string(s);
      }
      case 't':
        if (literal("true")) return JsonValue::boolean(true);
        return std::nullopt;
      case 'f':
        if (literal("false")) return JsonValue::boolean(false);
        return std::nullopt;
      case 'n':
        if (literal("null")) return JsonValue::null();
        return std::nullopt;
      case 'N':
        state_.odd_numbers = true;
        if (literal("NaN")) return JsonValue::floating(std::numeric_limits<double>::quiet_NaN());
        return std::nullopt;
      case 'I':
        state_.odd_numbers = true;
        if (literal("Infinity")) return JsonValue::floating(std::numeric_limits<double>::infinity());
        return std::nullopt;
      case '-':
        if (literal("-Infinity")) {
          state_.odd_numbers = true;
          return JsonValue::floating(-std::numeric_limits<double>::infinity());
        }
        return read_number();
      case '[':
        return read_array();
      case '{':
        return read_object();
      default:
        if (is_digit(*p_)) return read_number();
        return std::nullopt;
    }
  }

  JsonValue big_integer(std::string_view digits) {
    state_.odd_numbers = true;
    return arena_ ? JsonValue::big_integer_in(*arena_, digits) : JsonValue::big_integer(digits);
  }

  // Reads a run of digits, up to eight at a time; the first digits (while
  // `counted` + read stays within 19) are added to `mantissa`. Returns how
  // many digits were read.
  [[gnu::always_inline]] int read_digits(std::uint64_t& mantissa, int counted) {
    // Locals, kept in registers (the members would be stored at each step).
    const char* p = p_;
    const char* const end = end_;
    std::uint64_t m = mantissa;
    int read = 0;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const int n = leading_digit_count(w);
      if (n == 0) break;
      if (counted + read + n <= 19) {
        m = m * kPowersOfTenInt[n] + leading_digits_value(w, n);
      } else {
        for (int k = 0; k < n && counted + read + k < 19; ++k) m = m * 10 + static_cast<unsigned>(p[k] - '0');
      }
      p += n;
      read += n;
      if (n < 8) {
        p_ = p;
        mantissa = m;
        return read;
      }
    }
    for (; p < end && is_digit(*p); ++p, ++read)
      if (counted + read < 19) m = m * 10 + static_cast<unsigned>(*p - '0');
    p_ = p;
    mantissa = m;
    return read;
  }

  std::optional<JsonValue> read_number() {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return std::nullopt;
    // The significant digits gather in `mantissa` while they fit for sure.
    std::uint64_t mantissa = 0;
    int digit_count = 0;
    const char* digits = p_;
    if (*p_ == '0') {
      ++p_;
      digit_count = 1;
    } else {
      digit_count = read_digits(mantissa, 0);
    }
    const char* int_end = p_;
    bool real = false;
    int fraction_digits = 0;
    // Digits from the first non-zero one: all of them are in `mantissa`
    // while there are at most 19.
    int significant = mantissa == 0 ? 0 : digit_count;
    if (p_ + 1 < end_ && *p_ == '.' && is_digit(p_[1])) {
      real = true;
      ++p_;
      if (mantissa == 0) {
        // Zeros after "0." only move the point.
        const char* zeros = p_;
        while (p_ < end_ && *p_ == '0') ++p_;
        fraction_digits = static_cast<int>(p_ - zeros);
      }
      const int read = read_digits(mantissa, significant);
      fraction_digits += read;
      significant += read;
    }
    int exponent = 0;
    bool exponent_small = true;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      const char* e = p_ + 1;
      bool negative = false;
      if (e < end_ && (*e == '+' || *e == '-')) negative = *e++ == '-';
      if (e < end_ && is_digit(*e)) {
        real = true;
        for (p_ = e; p_ < end_ && is_digit(*p_); ++p_) {
          if (exponent < 10000) exponent = exponent * 10 + (*p_ - '0');
          else exponent_small = false;
        }
        if (negative) exponent = -exponent;
      }
    }
    if (real) {
      // Exact when the digits and the power of ten are both exact doubles:
      // one correctly rounded operation.
      const int scale = exponent - fraction_digits;
      double d;
      if (digit_count + fraction_digits <= 15 && exponent_small && scale >= -22 && scale <= 22) {
        d = static_cast<double>(mantissa);
        d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
        if (*start == '-') d = -d;
      } else if (significant <= 19 && exponent_small && mantissa != 0 &&
                 correctly_rounded(mantissa, scale, d)) {
        // All digits sit in `mantissa`: no second scan of the text.
        if (*start == '-') d = -d;
        return JsonValue::floating(d);
      } else {
        // The grammar is checked: straight to the correctly rounded reading,
        // whose finite non-zero answers need no second look.
        const char* from = *start == '-' ? start + 1 : start;
        const auto fast = fast_float::from_chars(from, p_, d, fast_float::chars_format::general);
        if (exponent_small && fast.ec == std::errc() && fast.ptr == p_ && std::isfinite(d) && d != 0.0) {
          if (*start == '-') d = -d;
          return JsonValue::floating(d);
        }
        const auto r = platform::from_chars_double(from, p_, d);
        if (r.ec == std::errc::result_out_of_range || !exponent_small) {
          auto parsed = number_text_to_double(std::string_view(start, static_cast<std::size_t>(p_ - start)));
          if (!parsed) return std::nullopt;
          d = *parsed;
        } else {
          if (r.ec != std::errc() || r.ptr != p_) return std::nullopt;
          if (*start == '-') d = -d;
        }
      }
      if (!std::isfinite(d)) state_.odd_numbers = true;
      return JsonValue::floating(d);
    }
    if (digit_count <= 18) {
      const auto v = static_cast<std::int64_t>(mantissa);
      return JsonValue::integer(*start == '-' ? -v : v);
    }
    std::int64_t v = 0;
    const auto r = std::from_chars(start, int_end, v);
    if (r.ec == std::errc() && r.ptr == int_end) return JsonValue::integer(v);
    // Beyond 64 bits: the sign (only when negative) and the digits without
    // leading zeros.
    std::string_view d(digits, static_cast<std::size_t>(digit_count));
    while (d.size() > 1 && d.front() == '0') d.remove_prefix(1);
    if (d == "0") return big_integer("0");
    if (*start != '-') return big_integer(d);
    std::string big;
    big.reserve(d.size() + 1);
    big.push_back('-');
    big.append(d);
    return big_integer(big);
  }

  std::optional<std::uint16_t> read_hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(p_[i]);
      if (h < 0) return std::nullopt;
      v = v << 4 | static_cast<unsigned>(h);
    }
    p_ += 4;
    return static_cast<std::uint16_t>(v);
  }

  // Skips a run of bytes that need no attention, a word at a time.
  void skip_plain() {
    while (end_ - p_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p_, 8);
      const std::uint64_t mask = string_special_mask(w);
      if (mask != 0) {
        p_ += std::countr_zero(mask) >> 3;
        return;
      }
      p_ += 8;
    }
    while (p_ < end_ && !special_byte(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool read_string(std::string_view& out) {
    const char* start = p_;
    skip_plain();
    if (p_ == end_) return false;
    if (*p_ == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (*p_ != '\\') return false;  // a control byte
    scratch_.assign(start, p_);
    while (true) {
      // *p_ is a backslash here.
      ++p_;
      if (p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': scratch_.push_back('"'); break;
        case '\\': scratch_.push_back('\\'); break;
        case '/': scratch_.push_back('/'); break;
        case 'b': scratch_.push_back('\b'); break;
        case 'f': scratch_.push_back('\f'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'u':
          if (!read_unicode_escape()) return false;
          break;
        default:
          return false;
      }
      const char* run = p_;
      skip_plain();
      scratch_.append(run, p_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        out = scratch_;
        return true;
      }
      if (*p_ != '\\') return false;
    }
  }

  // After "\u": the code unit, paired with a following low surrogate
  // escape when it is a high surrogate; an unpaired surrogate gives U+FFFD.
  bool read_unicode_escape() {
    auto unit = read_hex4();
    if (!unit) return false;
    char32_t u = *unit;
    while (true) {
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          auto next = read_hex4();
          if (!next) return false;
          if (*next >= 0xDC00 && *next <= 0xDFFF) {
            utf8::append_code_point(scratch_, 0x10000 + ((u - 0xD800) << 10) + (*next - 0xDC00));
            return true;
          }
          // The high surrogate stands alone; the second unit is read on its own.
          utf8::append_code_point(scratch_, kReplacement);
          u = *next;
          continue;
        }
        utf8::append_code_point(scratch_, kReplacement);
        return true;
      }
      utf8::append_code_point(scratch_, (u >= 0xDC00 && u <= 0xDFFF) ? kReplacement : u);
      return true;
    }
  }

  bool enter() { return ++state_.depth <= kStrictMaxDepth; }

  std::optional<JsonValue> read_array() {
    if (!enter()) return std::nullopt;
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --state_.depth;
      return JsonValue::array();
    }
    // Elements gather on one stack shared by all open arrays, so each array
    // is allocated once at its final size.
    const std::size_t base = stack_.size();
    while (true) {
      skip_ws();
      auto v = read_value();
      if (!v) return std::nullopt;
      stack_.push_back(std::move(*v));
      skip_ws();
      if (p_ == end_) return std::nullopt;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return std::nullopt;
      ++p_;
      break;
    }
    const auto first = stack_.begin() + static_cast<std::ptrdiff_t>(base);
    JsonValue array = arena_ ? JsonValue::array_in(*arena_, first, stack_.end())
                             : JsonValue::array(JsonArray(std::make_move_iterator(first),
                                                          std::make_move_iterator(stack_.end())));
    stack_.resize(base);
    --state_.depth;
    return array;
  }

  std::optional<JsonValue> read_object() {
    if (!enter()) return std::nullopt;
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --state_.depth;
      return JsonValue::object();
    }
    JsonObjectBuilder builder(members_);
    std::string key_copy;
    while (true) {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return std::nullopt;
      ++p_;
      std::string_view key;
      if (!read_string(key)) return std::nullopt;
      if (key.data() == scratch_.data()) {
        // The value's own strings reuse the scratch buffer.
        key_copy.assign(key);
        key = key_copy;
      }
      skip_ws();
      if (p_ == end_ || *p_ != ':') return std::nullopt;
      ++p_;
      skip_ws();
      auto v = read_value();
      if (!v) return std::nullopt;
      builder.insert(key, std::move(*v));
      skip_ws();
      if (p_ == end_) return std::nullopt;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return std::nullopt;
      ++p_;
      break;
    }
    --state_.depth;
    return arena_ ? builder.finish_in(*arena_) : builder.finish();
  }

  StrictJsonReader& state_;
  JsonArena* arena_;
  const char* begin_;
  const char* p_;
  const char* end_;
  std::string scratch_;
  std::vector<JsonValue> stack_;     // elements of the open arrays
  std::vector<JsonMember> members_;  // members of the open objects
};

}  // namespace

std::optional<JsonValue> parse_strict_json(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  return Reader(reader).value();
}

std::optional<std::string> parse_strict_string(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  Reader r(reader);
  std::string_view s;
  if (!r.string_body(s)) return std::nullopt;
  return std::string(s);
}

std::optional<std::uint16_t> parse_strict_hex4(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  return Reader(reader).hex4();
}

std::optional<StrictDecoded> strict_decode_at(std::string_view text, std::size_t character_offset) {
  std::size_t pos = 0;
  for (std::size_t skipped = 0; skipped < character_offset && pos < text.size(); ++skipped)
    utf8::next_code_point(text, pos);
  const std::size_t from = pos;
  StrictJsonReader reader{text, skip_json_whitespace(text, pos), 0};
  auto value = parse_strict_json(reader);
  if (!value) return std::nullopt;
  std::size_t characters = 0;
  for (std::size_t i = from; i < reader.position; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
  return StrictDecoded{std::move(*value), characters};
}

}  // namespace platform::json
