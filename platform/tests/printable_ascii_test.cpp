// Every byte value at every place of texts long enough to reach the
// sixteen-byte step, the eight-byte step and the byte-by-byte tail.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable_ascii.h"

namespace {

TEST(PrintableAscii, EveryByteAtEveryPlace) {
  EXPECT_TRUE(platform::is_printable_ascii(""));
  for (std::size_t length = 1; length <= 40; ++length) {
    for (const char fill : {' ', 'a', '~'}) {
      std::string text(length, fill);
      ASSERT_TRUE(platform::is_printable_ascii(text)) << length;
      for (std::size_t at = 0; at < length; ++at) {
        for (int value = 0; value < 256; ++value) {
          text[at] = static_cast<char>(value);
          ASSERT_EQ(platform::is_printable_ascii(text), value >= 0x20 && value <= 0x7E)
              << "length " << length << " at " << at << " value " << value;
        }
        text[at] = fill;
      }
    }
  }
}

}  // namespace
