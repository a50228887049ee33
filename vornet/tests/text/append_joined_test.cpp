#include <gtest/gtest.h>

#include <string>

#include "text/append_joined.h"

namespace vornet {
namespace {

TEST(AppendJoined, EveryPieceLengthAroundTheCopyWidths) {
  // Texts under sixteen bytes are copied as two overlapping words: each
  // length from empty to past the library's width, after text already in
  // the buffer and before a literal, comes out byte for byte.
  std::string source;
  for (int k = 0; k < 40; ++k) source += static_cast<char>('A' + k % 26 + (k / 26) * 6);
  for (std::size_t n = 0; n <= source.size(); ++n) {
    const std::string_view text(source.data(), n);
    for (const std::string before : {"", "x", "0123456789abcdefghij"}) {
      std::string out = before;
      append_joined(out, "[", text, "](", text, ")");
      EXPECT_EQ(out, before + "[" + std::string(text) + "](" + std::string(text) + ")") << n;
    }
  }
}

TEST(AppendJoined, GrowsTheBuffer) {
  std::string out;
  const std::string long_text(1000, 'z');
  for (int k = 0; k < 50; ++k) append_joined(out, "<", long_text, ">");
  EXPECT_EQ(out.size(), 50u * 1002u);
  EXPECT_EQ(out.substr(0, 2), "<z");
  EXPECT_EQ(out.substr(out.size() - 2), "z>");
}

}  // namespace
}  // namespace vornet
