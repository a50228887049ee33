#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "text/byte_search.h"

namespace vornet {
namespace {

// find_near reads the first bytes inline and the rest with the library's
// search: it must agree with find for every start, end and hit position,
// across the inline window's edge and in texts shorter than one block.
TEST(ByteSearch, FindNearAgreesWithFind) {
  for (const std::size_t size : {0u, 1u, 5u, 15u, 16u, 17u, 40u, 63u, 64u, 65u, 80u, 200u}) {
    for (const std::size_t hit : {0u, 1u, 14u, 15u, 16u, 31u, 63u, 64u, 65u, 79u, 150u, 199u, 10000u}) {
      std::string text(size, 'x');
      if (hit < size) text[hit] = '<';
      if (size > 3) text[size / 3] = (hit % 2 == 0) ? '<' : 'y';
      for (std::size_t from = 0; from <= size + 1; ++from) {
        for (const std::size_t to : {std::size_t{0}, from, from + 1, from + 15, from + 16, from + 64, from + 70,
                                     size, bytes::npos}) {
          EXPECT_EQ(bytes::find_near(text, '<', from, to), bytes::find(text, '<', from, to))
              << size << " " << hit << " " << from << " " << to;
        }
      }
    }
  }
}

// find_pair reads 16 positions a step: it must agree with a plain search for
// every start, with the pair inside a block, across two and at the end,
// among first bytes that are not followed by the second.
TEST(ByteSearch, FindPairAgreesWithFind) {
  for (const std::size_t size : {0u, 1u, 2u, 15u, 16u, 17u, 18u, 33u, 100u}) {
    for (const std::size_t hit : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 98u, 1000u}) {
      std::string text(size, '/');
      if (size > 4) text[size / 2] = 'x';
      if (hit + 1 < size) text[hit + 1] = '>';
      for (std::size_t from = 0; from <= size + 1; ++from)
        EXPECT_EQ(bytes::find_pair(text, '/', '>', from), std::string_view(text).find("/>", from))
            << size << " " << hit << " " << from;
    }
  }
}

// find_three reads 32 or 16 positions a step: it must agree with a plain
// search for every start, with the run inside a block, across two and at
// the end, beside pairs that are not runs.
TEST(ByteSearch, FindThreeAgreesWithFind) {
  for (const std::size_t size : {0u, 2u, 3u, 16u, 17u, 18u, 19u, 33u, 34u, 35u, 66u, 67u, 100u}) {
    for (const std::size_t hit : {0u, 1u, 13u, 14u, 15u, 16u, 17u, 30u, 31u, 32u, 33u, 62u, 63u, 64u, 97u, 1000u}) {
      std::string text(size, 'x');
      for (std::size_t k = 0; k + 1 < size; k += 5) text[k] = text[k + 1] = '\n';
      for (std::size_t k = hit; k < hit + 3 && k < size; ++k) text[k] = '\n';
      for (std::size_t from = 0; from <= size + 1; ++from)
        EXPECT_EQ(bytes::find_three(text, '\n', from), std::string_view(text).find("\n\n\n", from))
            << size << " " << hit << " " << from;
    }
  }
}

// count sums its block matches in byte lanes: texts of every kind of
// length, and runs of matches long enough to fill the lanes, agree with a
// plain count.
TEST(ByteSearch, CountAgreesWithAPlainCount) {
  std::string text;
  std::uint32_t seed = 62;
  for (std::size_t size = 0; size < 9000; size += size < 100 ? 1 : 97) {
    text.resize(size);
    for (char& c : text) {
      seed = seed * 1103515245u + 12345u;
      c = (seed >> 16) % 3 == 0 ? '<' : static_cast<char>('a' + (seed >> 20) % 26);
    }
    EXPECT_EQ(bytes::count(text, '<'), static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'))) << size;
  }
  for (const std::size_t size : {4079u, 4080u, 4081u, 4096u, 8161u, 100000u}) {
    const std::string all(size, '<');
    EXPECT_EQ(bytes::count(all, '<'), size);
    EXPECT_EQ(bytes::count(all, 'x'), 0u);
  }
}

}  // namespace
}  // namespace vornet
