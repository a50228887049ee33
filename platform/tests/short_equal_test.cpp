// Short-text equality agrees with plain comparison at every length and
// every differing position.
#include <gtest/gtest.h>

#include <string>

#include "platform/short_equal.h"

namespace {

TEST(ShortEqual, AgreesWithPlainComparison) {
  for (std::size_t n = 0; n <= 40; ++n) {
    // Copies in separate buffers, so equal texts never share an address.
    const std::string a(n, 'k');
    const std::string b = a;
    EXPECT_TRUE(platform::same_bytes(a, b)) << n;
    EXPECT_FALSE(platform::same_bytes(a, a + "k")) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string c = b;
      c[at] = 'x';
      EXPECT_FALSE(platform::same_bytes(a, c)) << n << " at " << at;
    }
  }
}

}  // namespace
