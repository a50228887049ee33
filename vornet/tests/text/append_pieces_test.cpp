#include <gtest/gtest.h>

#include <string>

#include "text/append_pieces.h"

namespace vornet {
namespace {

TEST(AppendPieces, EveryPieceLengthAroundTheCopyWidths) {
  // Pieces under sixteen bytes are copied as two overlapping words: each
  // length from empty to past the library's width, after text already in
  // the buffer and before a literal, comes out byte for byte.
  std::string source;
  for (int k = 0; k < 40; ++k) source += static_cast<char>('A' + k % 26 + (k / 26) * 6);
  for (std::size_t n = 0; n <= source.size(); ++n) {
    const std::string_view piece(source.data(), n);
    for (const std::string before : {"", "x", "0123456789abcdefghij"}) {
      std::string out = before;
      append_pieces(out, "[", piece, "](", piece, ")");
      EXPECT_EQ(out, before + "[" + std::string(piece) + "](" + std::string(piece) + ")") << n;
    }
  }
}

TEST(AppendPieces, GrowsTheBuffer) {
  std::string out;
  const std::string long_piece(1000, 'z');
  for (int k = 0; k < 50; ++k) append_pieces(out, "<", long_piece, ">");
  EXPECT_EQ(out.size(), 50u * 1002u);
  EXPECT_EQ(out.substr(0, 2), "<z");
  EXPECT_EQ(out.substr(out.size() - 2), "z>");
}

}  // namespace
}  // namespace vornet
