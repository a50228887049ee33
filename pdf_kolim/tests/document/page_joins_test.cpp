// The Hangul join test and the two-column split test.
#include "pdf_kolim/page_joins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pdf_kolim {
namespace {

TEST(PageJoins, HangulJoin) {
  EXPECT_TRUE(is_hangul_join("", "\uD7A3", "\uAC00x"));
  EXPECT_TRUE(is_hangul_join("ab", "x\uAC01", "\uD7AF"));
  EXPECT_FALSE(is_hangul_join("ab ", "\uD7A3", "\uAC00"));
  EXPECT_FALSE(is_hangul_join("", "\uD7A3", "a"));
  EXPECT_FALSE(is_hangul_join("", "", "\uAC00"));
  EXPECT_FALSE(is_hangul_join("", "\uD7B0", "\uAC00"));  // past the syllables block
}

// `rows` rows at y 700, 680, ...; each with a left span of `left` letters
// (centre 100) and a right span of `right` letters (centre 400).
std::vector<TextSpan> page(std::size_t rows, std::size_t left, std::size_t right) {
  std::vector<TextSpan> spans;
  for (std::size_t r = 0; r < rows; ++r) {
    const float y = 700.0f - 20.0f * static_cast<float>(r);
    TextSpan a;
    a.text = std::string(left, 'a');
    a.bbox = Rect{50, y, 100, 10};
    TextSpan b;
    b.text = std::string(right, 'b');
    b.bbox = Rect{350, y + 2.5f, 100, 10};  // within 3.0 of the row
    spans.push_back(a);
    if (right > 0) spans.push_back(b);
  }
  return spans;
}

TEST(PageJoins, TwoColumnSplit) {
  EXPECT_TRUE(is_two_column_split(page(8, 60, 100), 250));
  EXPECT_FALSE(is_two_column_split(page(8, 40, 100), 250));  // ratio 2.5
  EXPECT_FALSE(is_two_column_split(page(5, 60, 100), 250));  // fewer than 6 rows
  EXPECT_FALSE(is_two_column_split(page(8, 60, 10), 250));   // short right parts
  EXPECT_FALSE(is_two_column_split(page(8, 60, 20), 250));   // right median below 25
  EXPECT_FALSE(is_two_column_split(page(8, 60, 0), 250));    // one-sided
  auto mixed = page(8, 60, 100);
  TextSpan blank;
  blank.text = "   ";
  blank.bbox = Rect{400, 100, 10, 10};
  TextSpan nan_y;
  nan_y.text = "zzz";
  nan_y.bbox = Rect{400, NAN, 10, 10};
  mixed.push_back(blank);
  mixed.push_back(nan_y);
  EXPECT_TRUE(is_two_column_split(mixed, 250));  // a blank span and a NaN row change nothing decisive
}

}  // namespace
}  // namespace pdf_kolim
