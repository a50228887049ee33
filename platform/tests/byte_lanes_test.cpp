// Per-byte word tests mark exactly the bytes the plain test picks, whatever
// the neighbouring bytes hold.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/byte_lanes.h"

namespace {

// Every byte value at every place of a word whose other bytes are `fill`,
// for each of `fills`: check(bytes, word, description).
template <typename Check>
void for_each_probe(std::initializer_list<unsigned char> fills, Check check) {
  for (const unsigned char fill : fills) {
    for (int value = 0; value < 256; ++value) {
      for (std::size_t at = 0; at < 8; ++at) {
        unsigned char bytes[8];
        std::memset(bytes, fill, 8);
        bytes[at] = static_cast<unsigned char>(value);
        std::uint64_t w;
        std::memcpy(&w, bytes, 8);
        check(bytes, w, testing::Message() << value << " at " << at << " fill " << int{fill});
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(ByteLanes, AsciiUpperMarksCapitalsOnly) {
  // Neighbours that could carry into or borrow from the byte under test.
  for_each_probe({0x00, 0x40, 0x41, 0x5A, 0x5B, 0x7F, 0x80, 0xC1, 0xDA, 0xFF},
                 [](const unsigned char* bytes, std::uint64_t w, const testing::Message& where) {
                   const std::uint64_t marks = platform::lanes::bytes_ascii_upper(w);
                   for (std::size_t k = 0; k < 8; ++k) {
                     const bool upper = bytes[k] >= 'A' && bytes[k] <= 'Z';
                     ASSERT_EQ((marks >> (8 * k)) & 0xFF, upper ? 0x80u : 0u) << where;
                   }
                 });
}

// White space marks (0x09 to 0x0D and the space) and the one answer over
// a word, which also counts any byte past 0x7F, for every byte among
// neighbours that could carry or borrow, or stand on either side of a
// range's edge; with SSE2 also the bits of sixteen bytes, the probe's eight
// twice.
TEST(ByteLanes, AsciiWhiteSpaceMarksItAndTheWordTestAlsoHighBytes) {
  for_each_probe({0x00, 0x08, 0x09, 0x0D, 0x0E, 0x1F, 0x20, 0x21, 0x61, 0x7F, 0x80, 0x89, 0xA0, 0xFF},
                 [](const unsigned char* bytes, std::uint64_t w, const testing::Message& where) {
                   const std::uint64_t marks = platform::lanes::bytes_ascii_white_space(w);
                   bool any = false;
#if defined(__SSE2__)
                   char twice[16];
                   std::memcpy(twice, bytes, 8);
                   std::memcpy(twice + 8, bytes, 8);
                   const unsigned bits = platform::lanes::ascii_white_space_bits16(twice);
#endif
                   for (std::size_t k = 0; k < 8; ++k) {
                     const bool white = bytes[k] == ' ' || (bytes[k] >= 0x09 && bytes[k] <= 0x0D);
                     any |= white || bytes[k] >= 0x80;
                     ASSERT_EQ((marks >> (8 * k)) & 0xFF, white ? 0x80u : 0u) << where;
#if defined(__SSE2__)
                     ASSERT_EQ(bits >> k & 1, unsigned{white}) << where;
                     ASSERT_EQ(bits >> (k + 8) & 1, unsigned{white}) << where;
#endif
                   }
                   ASSERT_EQ(platform::lanes::any_ascii_white_space_or_high(w), any) << where;
                 });
}

TEST(ByteLanes, MarksOfEveryPatternCountAndGather) {
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    std::uint64_t marks = 0;
    int expected = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((pattern >> k & 1) == 0) continue;
      marks |= std::uint64_t{0x80} << (8 * k);
      ++expected;
    }
    ASSERT_EQ(platform::lanes::count_marked(marks), expected) << pattern;
    ASSERT_EQ(platform::lanes::marked_bits(marks), pattern);
  }
}

// Every length up to eight lands each byte where load8 puts it, zeros above,
// and reads nothing past the bytes asked for (the buffer ends there).
TEST(ByteLanes, ShortLoadsPutEachByteInPlace) {
  if (std::endian::native != std::endian::little) GTEST_SKIP() << "words load high byte first";
  for (std::size_t n = 0; n <= 8; ++n) {
    for (const unsigned char fill : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<char> bytes(n);
      for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>(fill ^ (k * 0x25 + 1));
      std::uint64_t expected = 0;
      for (std::size_t k = 0; k < n; ++k) expected |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
      ASSERT_EQ(platform::lanes::load_up_to8(bytes.data(), n), expected) << n << " fill " << int{fill};
    }
  }
}

}  // namespace
