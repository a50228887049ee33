#include "platform/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SipHash, ReferenceVectors) {
  // SipHash-2-4 reference key 00..0f.
  const platform::SipKey ref{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  EXPECT_EQ(platform::siphash24(ref, ""), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(platform::siphash24(ref, std::string(1, '\0')), 0x74f839c593dc67fdULL);
  // SipHash-1-3 under the zero key, as the interpreter hashes bytes with
  // hash randomisation off.
  const platform::SipKey zero{};
  EXPECT_EQ(platform::siphash13(zero, "a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(platform::siphash13(zero, "abcdefgh"), 0x3f7b849c0b8e35eaULL);
  EXPECT_EQ(platform::siphash13(zero, "hello world, siphash"), 0x968e813047249cf5ULL);
}

TEST(SipHash, ProcessKeyIsStable) {
  EXPECT_EQ(&platform::process_sip_key(), &platform::process_sip_key());
  platform::ProcessStringHash h;
  EXPECT_EQ(h(std::string("word")), h(std::string_view("word")));
}



constexpr std::uint64_t kK0 = 0x0706050403020100ULL;  // key bytes 00..0f
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;
constexpr platform::SipKey kRef{kK0, kK1};

TEST(SipHash13, KnownVectors) {
  EXPECT_EQ(platform::siphash13(kRef, ""), 0xabac0158050fc4dcULL);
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
    const std::uint64_t whole = platform::siphash13(kRef, all);
    for (std::size_t cut = 0; cut <= len; cut += 3) {
      platform::SipHasher13 h(kK0, kK1);
      h.write(all.substr(0, cut));
      h.write(all.substr(cut));
      EXPECT_EQ(h.finish(), whole) << len << " cut " << cut;
    }
  }
  // Different lengths of the same prefix differ.
  EXPECT_NE(platform::siphash13(platform::SipKey{}, std::string_view("\0", 1)), platform::siphash13(platform::SipKey{}, ""));
}

}  // namespace
