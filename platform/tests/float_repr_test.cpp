/*
 * Checks that doubles are written as Python's repr writes them, with the shortest digits that read
 * back to the same value. Fixed tables cover the layouts, a loop covers the powers of ten, and the
 * last test feeds number texts through a second formatter that is given the parsed parts of the
 * text. That formatter is compared with float_repr, so the tables that pin float_repr also support
 * the last test.
 */
#include "platform/float_repr.h"

#include "float_repr_of.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

TEST(FloatRepr, PythonLayout) {
  // Plain layout holds for decimal exponents from -4 to 15, and the exponent form has at least two
  // exponent digits: 0.0001 stays plain, 0.00001 becomes "1e-05", and 1e16 becomes "1e+16". A
  // literal may print with other digits than it was typed with: 1234567890123456.7 is stored as
  // ...456.75 and comes out as ...456.8.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {2.5, "2.5"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1234567890123456.7, "1234567890123456.8"},
      {12345678901234567.0, "1.2345678901234568e+16"},
      {2.5e300, "2.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {-123.456, "-123.456"},
      {1.0 / 3.0, "0.3333333333333333"},
      // Sixteen and seventeen digits with zero blocks, on each side of the point.
      {1.0000000000000002, "1.0000000000000002"},
      {0.30000000000000004, "0.30000000000000004"},
      {0.00012345678901234567, "0.00012345678901234567"},
      {99999999.99999999, "99999999.99999999"},
      {100000000.5, "100000000.5"},
      {123456789.0, "123456789.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {-1.0000000000000002e-300, "-1.0000000000000002e-300"},
      {1.2345678901234567e+100, "1.2345678901234567e+100"},
      {1.00000001e-05, "1.00000001e-05"},
      {3e+16, "3e+16"},
      // Sixteen digits, the point at each end and past them.
      {1.234567890123456, "1.234567890123456"},
      {123456789012345.6, "123456789012345.6"},
      {0.1234567890123456, "0.1234567890123456"},
      {0.0001234567890123456, "0.0001234567890123456"},
      {1.234567890123456e-07, "1.234567890123456e-07"},
      {1.234567890123456e+20, "1.234567890123456e+20"},
      {123456789012345.0, "123456789012345.0"},
      {2.5e-05, "2.5e-05"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(platform::float_repr(value), text) << text;
}

// Every digit count on both sides of a power of ten: k nines, then 1 and k zeros.
TEST(FloatRepr, DigitCountsAtPowersOfTen) {
  double power = 1.0;
  for (int k = 1; k <= 15; ++k) {
    // Integers up to 1e15 are below 2^53, so both power and power - 1 are exact.
    power *= 10.0;
    EXPECT_EQ(platform::float_repr(power - 1.0), std::string(static_cast<std::size_t>(k), '9') + ".0") << k;
    EXPECT_EQ(platform::float_repr(power), "1" + std::string(static_cast<std::size_t>(k), '0') + ".0") << k;
    // The quotient rounds to the double nearest to k nines after the point, and up to 15 digits
    // always survive that trip: k = 3 gives 0.999.
    EXPECT_EQ(platform::float_repr((power - 1.0) / power), "0." + std::string(static_cast<std::size_t>(k), '9')) << k;
  }
}

// Seventeen digits with the point after each of them, after "0." and
// zeros, and in the exponent form (their own layout path).
TEST(FloatRepr, SeventeenDigitsAtEveryPoint) {
  // The rows climb one decimal exponent at a time from -8 to 15, so both switches of layout fall
  // inside the table: between e-05 and 0.0002..., and between 4066664819537999.5 and e+16.
  const std::pair<double, const char*> cases[] = {
      {1.2610470545525327e-08, "1.2610470545525327e-08"},
      {1.1180277063001197e-07, "1.1180277063001197e-07"},
      {2.9505682041746332e-06, "2.9505682041746332e-06"},
      {2.4364379112223442e-05, "2.4364379112223442e-05"},
      {0.00022489067655901286, "0.00022489067655901286"},
      {0.0010159737598228117, "0.0010159737598228117"},
      {0.029393305230225906, "0.029393305230225906"},
      {0.36037465097223387, "0.36037465097223387"},
      {2.8430156308041354, "2.8430156308041354"},
      {42.507094125014575, "42.507094125014575"},
      {249.36045141677107, "249.36045141677107"},
      {2311.3171858661426, "2311.3171858661426"},
      {15862.574203810862, "15862.574203810862"},
      {103044.80743692108, "103044.80743692108"},
      {3842137.9526179964, "3842137.9526179964"},
      {53309654.761317745, "53309654.761317745"},
      {151300836.58221096, "151300836.58221096"},
      {1205790069.2744865, "1205790069.2744865"},
      {11626078184.067713, "11626078184.067713"},
      {142054406829.04736, "142054406829.04736"},
      {2628275391559.4307, "2628275391559.4307"},
      {13296842194854.475, "13296842194854.475"},
      {182061877754591.75, "182061877754591.75"},
      {4066664819537999.5, "4066664819537999.5"},
      {6.4974478428336184e+16, "6.4974478428336184e+16"},
      {4.0596357396326017e+20, "4.0596357396326017e+20"},
      {3.8511998709703945e+100, "3.8511998709703945e+100"},
      {-2.5972999795448974e-300, "-2.5972999795448974e-300"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(platform::float_repr(value), text) << text;
}

namespace {

// The parts of a decimal text as the strict JSON reader hands them over.
platform::DecimalText take_apart(std::string_view text) {
  platform::DecimalText t{text, 0, 0, 0, false};
  // The text must not be empty. The sign is skipped here, so digits holds the magnitude only and a
  // minus sign is seen only in the text.
  std::size_t i = text[0] == '-' ? 1 : 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    // The point is left out of the digits and counted apart: "1.50" gives digits 150 with 2
    // fraction digits. Nothing guards against overflow; the texts below have at most 18 digits,
    // which fit.
    t.digits = t.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    t.fraction_digits += point;
  }
  if (i < text.size()) {
    // Tells "1.5e0" from "1.5", whose exponent is 0 as well.
    t.exponent_written = true;
    const std::string_view e = text.substr(i + 1);
    // std::from_chars takes a minus sign but no plus sign, so a written plus is stepped over.
    std::from_chars(e.data() + (e[0] == '+'), e.data() + e.size(), t.exponent);
  }
  return t;
}

}  // namespace

TEST(FloatRepr, TextOfItsOwnSpellingOrLaidOut) {
  // Texts read by a JSON reader: copied when they are repr's spelling,
  // else laid out from the digits; either way repr's text.
  std::vector<std::string> texts = {
      "1.5", "1.50", "1.5e0", "15e-1", "1.5E+00", "-0.5", "0.00001", "1e-05", "1E-05", "1e-5", "1.0e-05",
      "1e+005", "10e-06", "1e+16", "1e16", "10000000000000000.0", "1000000000000000.0", "100.0", "100.00",
      "1e2", "0.0001", "0.00010", "1e-4", "-2.5e+300", "2.5e+0300", "25e+299", "5e-324", "4.9e-324",
      "1.7976931348623157e+308", "1.5e-310", "1.23456789012345e-301", "1.23456789012345e+300",
      "1.23456789012345e+301", "123456789012345.0", "123456789012345.6", "0.1", "0.10000000000000001",
      "9.999999999999999e-05", "0.000099", "2.2250738585072014e-308", "2.225073858507201e-308"};
  std::mt19937_64 rng(16);
  for (int i = 0; i < 200000; ++i) {
    // Up to 17 digits at any exponent, spelled in several ways.
    const int digits = 1 + static_cast<int>(rng() % 17);
    // A random 53-bit integer scaled by 2^-1060 to 2^939, which spreads the values over nearly the
    // whole range of double.
    const double x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 2000) - 1060);
    if (x == 0.0 || !std::isfinite(x)) continue;
    char buf[64];
    const int style = static_cast<int>(rng() % 3);
    // The first two styles may round to fewer digits than x needs, so their text can name another
    // double. That is why the loop below parses each text again instead of keeping x.
    if (style == 0) std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
    else if (style == 1) std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    else texts.push_back(platform::float_repr(x));
    if (style != 2) texts.emplace_back(buf);
  }
  for (const std::string& text : texts) {
    const platform::DecimalText t = take_apart(text);
    // Leaves out zeros and texts that read as integers, such as the "5" that %g can print. "1e2"
    // stays in, because its exponent makes it a float.
    if (t.digits == 0 || (text.find('.') == std::string::npos && !t.exponent_written)) continue;
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    // std::from_chars leaves d at 0 when the value is out of range, so such texts drop out here.
    if (d == 0.0 || !std::isfinite(d)) continue;
    char out[platform::kFloatReprCapacity];
    // The formatter returns the end of what it wrote, and the string is built from that range, so
    // no terminator is needed. For "1.50" and "15e-1" alike the result must be "1.5".
    ASSERT_EQ(std::string(out, platform::format_float_repr_of(d, t, out)), platform::float_repr(d)) << text;
  }
}
