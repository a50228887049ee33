#include <gtest/gtest.h>

#include "platform/parse_number.h"

namespace platform {
namespace {

TEST(ParseUnsignedTest, StrictFormWithOptionalPlus) {
  struct Case {
    const char* text;
    int base;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"42", 10, 42},      {"+42", 10, 42},     {"+", 10, std::nullopt}, {"", 10, std::nullopt},
      {"++1", 10, std::nullopt}, {"-1", 10, std::nullopt}, {" 1", 10, std::nullopt}, {"1 ", 10, std::nullopt},
      {"E9", 16, 0xE9},    {"+A", 16, 0x0A},    {"0x1", 16, std::nullopt}, {"GZ", 16, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX}, {"18446744073709551616", 10, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned<std::uint64_t>(c.text, c.base), c.value) << c.text;
  EXPECT_EQ(parse_unsigned<std::uint8_t>("FF", 16), 255);
  EXPECT_EQ(parse_unsigned<std::uint8_t>("100", 16), std::nullopt);
}

}  // namespace
}  // namespace platform
