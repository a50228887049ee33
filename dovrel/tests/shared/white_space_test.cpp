#include "shared/white_space.h"

#include <gtest/gtest.h>

namespace dovrel {
namespace {

// The quick answer for characters outside the few white space places must
// agree with the property table everywhere.
TEST(WhiteSpace, AgreesWithThePropertyTableForEveryCharacter) {
  std::size_t spaces = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), platform::unicode::is_white_space(c)) << static_cast<unsigned>(c);
    spaces += is_white_space(c);
  }
  EXPECT_EQ(spaces, 25u);
}

}  // namespace
}  // namespace dovrel
