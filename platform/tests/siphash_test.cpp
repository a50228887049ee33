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

}  // namespace
