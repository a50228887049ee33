/*
 * Checks CodeMemo, which remembers a text, or the fact that there is none, for each code. Callers
 * look a code up with find and store it with insert, which also takes the limit on how many codes
 * may be held. The tests cover repeated stores, the limit and several threads sharing one memo.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf_kolim/fonts/code_memo.h"

namespace pdf_kolim {
namespace {

// Above the number of codes any test here stores, so the limit never takes effect where it is
// passed.
constexpr std::size_t kNoLimit = 1000;

TEST(CodeMemo, StoresNarrowAndWideCodesOnceAndKeepsTheFirstText) {
  CodeMemo memo;
  EXPECT_EQ(memo.find(0), std::nullopt);
  EXPECT_EQ(memo.find(0x10000), std::nullopt);
  struct Insert {
    std::uint32_t code;
    CodeMemo::Text text;
    std::size_t size_after;
    CodeMemo::Text found;
  };
  // The rows run in order on one memo, so each size_after depends on the rows above it.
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
      // Longer than a slot holds in place.
      {66, "\u0627\u0644\u0644\u0647", 6, "\u0627\u0644\u0644\u0647"},
      {66, "z", 6, "\u0627\u0644\u0644\u0647"},
      {67, "1234567", 7, "1234567"},
  };
  for (const Insert& i : inserts) {
    memo.insert(i.code, i.text, kNoLimit);
    EXPECT_EQ(memo.size(), i.size_after) << i.code;
    // The outer optional says whether the code is stored, the inner one whether it has a text.
    // Code 255 is therefore found and yet holds nullopt, and must not be taken for a miss.
    const std::optional<CodeMemo::Text> found = memo.find(i.code);
    ASSERT_TRUE(found) << i.code;
    EXPECT_EQ(*found, i.found) << i.code;
  }
  EXPECT_EQ(memo.find(68), std::nullopt);
  EXPECT_EQ(memo.find(257), std::nullopt);
}

TEST(CodeMemo, StopsAtItsLimitWhateverTheCodeWidth) {
  CodeMemo memo;
  // Codes 1, 300 and 2 fill the three places, so 301 and 3 are refused: small and large codes
  // share one count.
  for (std::uint32_t code : {1u, 300u, 2u, 301u, 3u}) memo.insert(code, "t", 3);
  EXPECT_EQ(memo.size(), 3u);
  EXPECT_TRUE(memo.find(1));
  EXPECT_TRUE(memo.find(300));
  EXPECT_TRUE(memo.find(2));
  EXPECT_FALSE(memo.find(301));
  EXPECT_FALSE(memo.find(3));
}

TEST(CodeMemo, ThreadsStoringTheSameCodesCountEachOnce) {
  CodeMemo memo;
  std::vector<std::thread> threads;
  // All threads walk the same codes, so several can miss in find and then insert the same one. A
  // size of 600 shows that the losing inserts were not counted.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&memo] {
      for (std::uint32_t code = 0; code < 600; ++code) {
        // Every tenth text is longer than a slot holds in place.
        const std::string text = code % 10 ? std::to_string(code) : "long text " + std::to_string(code);
        if (const auto found = memo.find(code)) {
          // A wrong or half-written text ends the whole test program at once.
          if (*found != text) std::abort();
          continue;
        }
        memo.insert(code, text, kNoLimit);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(memo.size(), 600u);
  for (std::uint32_t code = 0; code < 600; ++code) {
    const auto found = memo.find(code);
    ASSERT_TRUE(found) << code;
    EXPECT_EQ(*found, code % 10 ? std::to_string(code) : "long text " + std::to_string(code));
  }
}

}  // namespace
}  // namespace pdf_kolim
