// Short copies write exactly the bytes asked, at every length, and nothing
// on either side.
#include <gtest/gtest.h>

#include <string>

#include "platform/short_copy.h"

namespace {

TEST(ShortCopy, WritesExactlyTheBytesAskedAtEveryLength) {
  std::string from(32, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i);
  for (std::size_t n = 0; n <= 32; ++n) {
    std::string to(34, '.');
    platform::copy_short_bytes(to.data() + 1, from.data(), n);
    EXPECT_EQ(to, "." + from.substr(0, n) + std::string(33 - n, '.')) << n;
  }
}

}  // namespace
