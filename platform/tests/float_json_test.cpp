/*
 * Checks the JSON text of a float: plain digits from 0.000001 up to 1e12, an exponent without zero
 * padding at 1e-7 and 2e13, and the shortest digits, so 0.1f is "0.1".
 */
#include "platform/float_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform {
namespace {

TEST(FloatJson, PlainInsideTheExponentRangeElseExponent) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.0"},       {-0.0f, "-0.0"},          {720.0f, "720.0"},     {27.336f, "27.336"},
      {0.1f, "0.1"},       {0.000001f, "0.000001"},  {1e-7f, "1e-7"},       {2e13f, "2e+13"},
      {1.5e20f, "1.5e+20"}, {1e12f, "1000000000000.0"}, {-3.25f, "-3.25"},  {0.1373f, "0.1373"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f32_json(value), text) << text;
  // JSON has no number for NaN or the infinities.
  EXPECT_EQ(f32_json(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(f32_json(-std::numeric_limits<float>::infinity()), "null");
}

}  // namespace
}  // namespace platform
