/*
 * Stores optional texts by character code in a CodeMemo and reads them back through find, which
 * gives a null pointer for a code that was not stored. The tests cover first-store-wins, the size
 * limit passed to insert, and four threads filling one memo together. Narrow and wide codes are
 * mixed throughout, since they share one size count.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf_kolim/fonts/code_memo.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kNoLimit = 1000;

TEST(CodeMemo, StoresNarrowAndWideCodesOnceAndKeepsTheFirstText) {
  CodeMemo memo;
  EXPECT_EQ(memo.find(0), nullptr);
  EXPECT_EQ(memo.find(0x10000), nullptr);
  struct Insert {
    std::uint32_t code;
    CodeMemo::Text text;
    std::size_t size_after;
    CodeMemo::Text found;
  };
  // The rows run in order on one memo, so size_after accumulates. A stored nullopt differs from a
  // missing code: find(255) returns a pointer to an empty optional, and the later "y" does not
  // replace it.
  const Insert inserts[] = {
      {65, "A", 1, "A"},
      {255, std::nullopt, 2, std::nullopt},
      {256, "\u0100", 3, "\u0100"},
      {0x10000, "x", 4, "x"},
      // A second store of a code changes nothing, narrow or wide.
      {65, "B", 4, "A"},
      {0x10000, std::nullopt, 4, "x"},
      {255, "y", 4, std::nullopt},
      {0, "", 5, ""},
  };
  for (const Insert& i : inserts) {
    memo.insert(i.code, i.text, kNoLimit);
    EXPECT_EQ(memo.size(), i.size_after) << i.code;
    const CodeMemo::Text* found = memo.find(i.code);
    ASSERT_NE(found, nullptr) << i.code;
    EXPECT_EQ(*found, i.found) << i.code;
  }
  EXPECT_EQ(memo.find(66), nullptr);
  EXPECT_EQ(memo.find(257), nullptr);
}

TEST(CodeMemo, StopsAtItsLimitWhateverTheCodeWidth) {
  CodeMemo memo;
  // Codes 1, 300 and 2 fill the three places, so 301 and 3 are dropped, one wide and one narrow.
  for (std::uint32_t code : {1u, 300u, 2u, 301u, 3u}) memo.insert(code, "t", 3);
  EXPECT_EQ(memo.size(), 3u);
  EXPECT_NE(memo.find(1), nullptr);
  EXPECT_NE(memo.find(300), nullptr);
  EXPECT_NE(memo.find(2), nullptr);
  EXPECT_EQ(memo.find(301), nullptr);
  EXPECT_EQ(memo.find(3), nullptr);
}

TEST(CodeMemo, ThreadsStoringTheSameCodesCountEachOnce) {
  CodeMemo memo;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&memo] {
      for (std::uint32_t code = 0; code < 600; ++code) {
        if (const CodeMemo::Text* found = memo.find(code)) {
          if (*found != std::to_string(code)) std::abort();
          continue;
        }
        // Another thread may store the code between the find above and this insert, so several
        // threads can insert the same one; the size must still end at 600.
        memo.insert(code, std::to_string(code), kNoLimit);
      }
    });
  }
  // Join before the checks, so that they see the finished memo.
  for (auto& t : threads) t.join();
  EXPECT_EQ(memo.size(), 600u);
  for (std::uint32_t code = 0; code < 600; ++code) {
    ASSERT_NE(memo.find(code), nullptr) << code;
    EXPECT_EQ(*memo.find(code), std::to_string(code));
  }
}

}  // namespace
}  // namespace pdf_kolim
