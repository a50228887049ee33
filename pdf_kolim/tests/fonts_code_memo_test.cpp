#include <gtest/gtest.h>

#include "pdf_kolim/fonts/code_memo.h"

namespace pdf_kolim {
namespace {

TEST(CodeMemo, StoresNarrowAndWideCodesAndCountsEachOnce) {
  CodeMemo memo;
  EXPECT_EQ(memo.find(0), nullptr);
  EXPECT_EQ(memo.find(0x10000), nullptr);
  struct Insert {
    std::uint32_t code;
    CodeMemo::Text text;
    std::size_t size_after;
  };
  const Insert inserts[] = {
      {65, "A", 1},          {255, std::nullopt, 2}, {256, "\u0100", 3}, {0x10000, "x", 4},
      {65, "B", 4},          {0x10000, std::nullopt, 4}, {0, "", 5},
  };
  for (const Insert& i : inserts) {
    memo.insert(i.code, i.text);
    EXPECT_EQ(memo.size(), i.size_after) << i.code;
    const CodeMemo::Text* found = memo.find(i.code);
    ASSERT_NE(found, nullptr) << i.code;
    EXPECT_EQ(*found, i.text) << i.code;
  }
  EXPECT_EQ(memo.find(66), nullptr);
  EXPECT_EQ(memo.find(257), nullptr);
  EXPECT_EQ(*memo.find(65), "B");
}

}  // namespace
}  // namespace pdf_kolim
