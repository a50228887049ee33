#include "platform/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint64_t kK0 = 0x0706050403020100ULL;  // key bytes 00..0f
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash13, KnownVectors) {
  EXPECT_EQ(platform::siphash13(kK0, kK1, ""), 0xabac0158050fc4dcULL);
  // Zero key, the length prefix alone: the key of an empty CMap stream.
  platform::SipHasher13 h(0, 0);
  h.write_u64_le(0);
  EXPECT_EQ(h.finish(), 13646096770106105413ULL);
}

TEST(SipHash13, PiecesEqualOnePass) {
  std::string data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 63u, 200u}) {
    const std::string_view all(data.data(), len);
    const std::uint64_t whole = platform::siphash13(kK0, kK1, all);
    for (std::size_t cut = 0; cut <= len; cut += 3) {
      platform::SipHasher13 h(kK0, kK1);
      h.write(all.substr(0, cut));
      h.write(all.substr(cut));
      EXPECT_EQ(h.finish(), whole) << len << " cut " << cut;
    }
  }
  // Different lengths of the same prefix differ.
  EXPECT_NE(platform::siphash13(0, 0, std::string_view("\0", 1)), platform::siphash13(0, 0, ""));
}

}  // namespace
