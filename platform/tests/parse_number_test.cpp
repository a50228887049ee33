/*
 * Checks the number parsers, mostly by running the same text through them and through
 * std::from_chars. The same_as_std helper does the comparison, and the tests feed it hand-picked
 * edge cases, exact midpoints between neighbouring values and random strings. The random
 * generators have fixed seeds, so a failing text comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>

#include "platform/parse_number.h"

namespace platform {
namespace {

TEST(ParseUnsignedTest, StrictFormWithOptionalPlus) {
  struct Case {
    const char* text;
    int base;
    std::optional<std::uint64_t> value;
  };
  // The whole text must be digits of the base after at most one plus. A minus, a space at either
  // end or a 0x prefix gives no value, and so does the number one past UINT64_MAX.
  const Case cases[] = {
      {"42", 10, 42},      {"+42", 10, 42},     {"+", 10, std::nullopt}, {"", 10, std::nullopt},
      {"++1", 10, std::nullopt}, {"-1", 10, std::nullopt}, {" 1", 10, std::nullopt}, {"1 ", 10, std::nullopt},
      {"E9", 16, 0xE9},    {"+A", 16, 0x0A},    {"0x1", 16, std::nullopt}, {"GZ", 16, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX}, {"18446744073709551616", 10, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned<std::uint64_t>(c.text, c.base), c.value) << c.text;
  EXPECT_EQ(parse_unsigned<std::uint8_t>("FF", 16), 255);
  // Hex 100 is 256, one more than a byte holds. The limit is that of the result type, and the
  // value is not cut down to 0.
  EXPECT_EQ(parse_unsigned<std::uint8_t>("100", 16), std::nullopt);
}

// Our result and the standard library's agree on the error, the end of the
// text read and the bits of the value (NaNs by sign).
template <typename T = double>
::testing::AssertionResult same_as_std(const std::string& text, std::chars_format fmt) {
  // Both start from the same odd value because from_chars leaves its output alone on an error. If
  // ours wrote something on failure, the bits would differ.
  T ours = 12345, theirs = 12345;
  const char* b = text.data();
  const char* e = b + text.size();
  std::from_chars_result a;
  if constexpr (std::is_same_v<T, float>)
    a = from_chars_float(b, e, ours, fmt);
  else
    a = from_chars_double(b, e, ours, fmt);
  auto s = std::from_chars(b, e, theirs, fmt);
  bool same = a.ec == s.ec && a.ptr == s.ptr;
  if (same) {
    if (std::isnan(theirs))
      same = std::isnan(ours) && std::signbit(ours) == std::signbit(theirs);
    else
      same = std::memcmp(&ours, &theirs, sizeof ours) == 0;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text.substr(0, 200) << "' fmt " << static_cast<int>(fmt) << ": ours ec "
                                       << static_cast<int>(a.ec) << " end " << (a.ptr - b) << " value "
                                       << std::to_string(ours) << ", std ec " << static_cast<int>(s.ec) << " end "
                                       << (s.ptr - b) << " value " << std::to_string(theirs);
}

// Each text is tried in all three formats because they stop at different places: "1E5" is read
// whole as general, ends before the E as fixed, and plain "1" fails as scientific. Hex is left out
// because from_chars_double refuses it.
constexpr std::chars_format kFormats[] = {std::chars_format::general, std::chars_format::fixed,
                                          std::chars_format::scientific};

TEST(FromCharsDoubleTest, SyntaxAndLimitsMatchTheStandardLibrary) {
  const char* cases[] = {
      "0", "-0", "1", "-1", ".5", "5.", ".", "-", "-.", "+1", " 1", "1 ", "1e", "1e+", "1e-", "1E5", "1e+5x", "1.5e-3",
      "0x1p3", "1_000", "inf", "-INF", "infinity", "Infinity", "infinit", "infx", "nan", "-nan", "NaN(12_ab)",
      "nan(", "nan(a b)", "in", "na", "1e400", "-1e400", "1e-400", "2e-324", "3e-324", "4.9e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "1.7976931348623157e308", "1.7976931348623158e308",
      "1.7976931348623159e308", "1.8e308", "0e999999999999999999999", "1e-999999999999999999999",
      "1e999999999999999999999", "0.000000000000000000000000000001e30", "9007199254740993", "9007199254740992.5",
      "123456789012345678901234567890", "0.1", "0.30000000000000004", "2.2250738585072011e-308",
      "2.2250738585072012e-308", "4.4501477170144023e-308",
  };
  for (const char* c : cases)
    for (auto fmt : kFormats) EXPECT_TRUE(same_as_std(c, fmt));
  double unused = 0;
  const char* one = "1";
  // The standard library would read this, so the refusal is checked directly instead of through
  // same_as_std.
  EXPECT_EQ(from_chars_double(one, one + 1, unused, std::chars_format::hex).ec, std::errc::invalid_argument);
}

TEST(FromCharsFloatTest, MatchesTheStandardLibrary) {
  const char* cases[] = {
      "0", "-0", "1", "-1", ".5", "5.", ".", "-", "+1", "1e", "1e+5x", "inf", "-nan", "1e39", "-1e39", "1e-46",
      "3.4028234663852886e38", "3.4028235677973366e38", "3.4028235677973367e38", "1.4e-45", "7.006e-46",
      "7.0064923216240854e-46", "7.0064923216240862e-46", "1.1754942e-38", "16777217", "16777216.5",
      "0.1", "1e10", "123456789e-10", "0.000000000000000000000000000001e30", "1e-999999999999999999999",
  };
  for (const char* c : cases)
    for (auto fmt : kFormats) EXPECT_TRUE(same_as_std<float>(c, fmt));
  // Exact midpoints between neighbouring floats, and random decimals with
  // every digit count a float can need.
  std::mt19937 rng(11);
  char buffer[200];
  for (int i = 0; i < 200'000; ++i) {
    // The mask clears the sign and the lowest exponent bit. The exponent field can then never be
    // all ones, so f is finite and not negative.
    std::uint32_t b = rng() & 0x7F7FFFFFu;
    if (i % 4 == 0) b &= 0x007FFFFFu;  // subnormals
    float f;
    std::memcpy(&f, &b, sizeof f);
    // A midpoint needs one bit more than a float's 24, which a double holds exactly.
    const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, FLT_MAX))) / 2;
    // Such a midpoint has at most 113 significant digits, so the 121 printed here give it in full
    // and the parser faces a true tie.
    std::snprintf(buffer, sizeof buffer, "%.120e", mid);
    ASSERT_TRUE(same_as_std<float>(buffer, std::chars_format::general));
    // Cutting the midpoint to between 1 and 20 digits moves it slightly to one side or the other,
    // or leaves a short decimal.
    std::snprintf(buffer, sizeof buffer, "%.*g", static_cast<int>(rng() % 20) + 1, mid);
    ASSERT_TRUE(same_as_std<float>(buffer, std::chars_format::general));
  }
}

TEST(FromCharsDoubleTest, LongDigitRunsRoundTheSameWay) {
  // Exact midpoints between neighbouring doubles, printed in full, then
  // nudged by a far digit either way: the hardest roundings there are.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  char buffer[1200];
  for (int i = 0; i < 3000; ++i) {
    // As with the floats, clearing the lowest exponent bit keeps out infinities and NaNs.
    std::uint64_t b = bits(rng) & 0x7FEFFFFFFFFFFFFFULL;
    if (i % 3 == 0) b &= 0x000FFFFFFFFFFFFFULL;  // subnormals
    double d;
    std::memcpy(&d, &b, sizeof d);
    // The midpoint takes 54 bits, so it is exact only where long double is wider than double.
    const long double mid = (static_cast<long double>(d) + std::nextafter(d, DBL_MAX)) / 2;
    // A midpoint of doubles has at most 768 significant digits, so 800 places after the point
    // print it without rounding.
    std::snprintf(buffer, sizeof buffer, "%.800Le", mid);
    std::string text = buffer;
    ASSERT_TRUE(same_as_std(text, std::chars_format::general));
    const std::size_t e = text.find('e');
    // Twenty zeros and a 1 put the text just above the tie, so a parser that stops reading digits
    // too early would round to even instead of up.
    std::string above = text.substr(0, e) + "000000000000000000001" + text.substr(e);
    ASSERT_TRUE(same_as_std(above, std::chars_format::general));
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    // Lowering the last nonzero digit and adding nines gives a text just below the tie, as 1.25
    // becomes 1.24999. If only the point is left, there is no fraction digit to lower and the step
    // is skipped.
    if (mantissa.back() != '.') {
      mantissa.back() = static_cast<char>(mantissa.back() - 1);
      ASSERT_TRUE(same_as_std(mantissa + "99999999999999999999999" + text.substr(e), std::chars_format::general));
    }
  }
  // Thousands of digits, and many zeros before the first significant one.
  ASSERT_TRUE(same_as_std("1" + std::string(5000, '0') + "e-5000", std::chars_format::general));
  // The 5,000 zeros and the exponent cancel, leaving 0.17, so neither may be cut off on its own.
  ASSERT_TRUE(same_as_std("0." + std::string(5000, '0') + "17e5000", std::chars_format::general));
  // Four hundred nines before the point are beyond the largest double, so both sides must report
  // out of range.
  ASSERT_TRUE(same_as_std(std::string(400, '9') + "." + std::string(400, '9'), std::chars_format::fixed));
}

TEST(FromCharsDoubleTest, MillionRandomDecimalStrings) {
  std::mt19937_64 rng(20261217);
  // Gives a number from 0 to n - 1, so pick(2) is a coin toss and pick(50) == 0 happens about once
  // in fifty.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
    return s;
  };
  const char* specials[] = {"inf", "INFINITY", "nan", "nan(x1)", "iNf", "nAn("};
  // Added after the number to test where reading stops: "1" with "e+" behind it must end after the
  // 1.
  const char* junk[] = {"", "", "", "x", "e", "e+", ".", "-", " ", "(", "E-", "0"};
  for (int i = 0; i < 1'000'000; ++i) {
    std::string s;
    if (pick(2)) s += '-';
    if (pick(50) == 0) {
      s += specials[pick(6)];
    } else {
      const int shape = pick(4);
      // The integer part has up to 2, 19, 39 or 329 digits by shape. The last can pass the 309
      // digits of the largest double, and a length of zero yields texts such as ".5" or no digits
      // at all.
      const int int_len = shape == 0 ? pick(3) : shape == 1 ? pick(20) : shape == 2 ? pick(40) : pick(330);
      if (pick(4) == 0) s += std::string(pick(6), '0');
      s += digits(int_len);
      if (pick(2)) s += '.' + digits(shape == 3 ? pick(330) : pick(25));
      if (pick(2)) {
        s += pick(2) ? 'e' : 'E';
        if (pick(2)) s += pick(2) ? '-' : '+';
        // The exponent has 0 to 4 digits. Leaving out the extra 1 now and then lets an "e" with no
        // digits through, which must not count as an exponent.
        s += digits(pick(4) + (pick(8) == 0 ? 0 : 1));
      }
    }
    s += junk[pick(12)];
    const auto fmt = kFormats[pick(3)];
    ASSERT_TRUE(same_as_std(s, fmt));
  }
}

}  // namespace
}  // namespace platform
