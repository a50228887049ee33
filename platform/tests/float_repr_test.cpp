#include "platform/float_repr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(FloatRepr, PythonLayout) {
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
    power *= 10.0;
    EXPECT_EQ(platform::float_repr(power - 1.0), std::string(static_cast<std::size_t>(k), '9') + ".0") << k;
    EXPECT_EQ(platform::float_repr(power), "1" + std::string(static_cast<std::size_t>(k), '0') + ".0") << k;
    EXPECT_EQ(platform::float_repr((power - 1.0) / power), "0." + std::string(static_cast<std::size_t>(k), '9')) << k;
  }
}
