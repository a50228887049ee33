/*
 * Checks apply_predictor, which undoes the TIFF (2) and PNG (10 to 15) row predictors after
 * decompression. Tables pair parameters and input with either the expected bytes or the exact
 * error text. Row size follows from colors, columns and bits per component, and a PNG row has one
 * more byte in front, its filter tag.
 */
#include <gtest/gtest.h>

#include <string>

#include "filters_test_util.h"
#include "pdf_kolim/filters.h"

namespace pdf_kolim {
namespace {

using test::Bytes;

// The defaults of one 8-bit color make a row exactly as many bytes long as it has columns.
DecodeParams params(std::int64_t predictor, std::int64_t columns, std::int64_t colors = 1, std::int64_t bpc = 8) {
  DecodeParams p;
  p.predictor = predictor;
  p.columns = columns;
  p.colors = colors;
  p.bits_per_component = bpc;
  return p;
}

TEST(PredictorTest, DecodesRows) {
  struct Case {
    const char* label;
    DecodeParams p;
    Bytes in;
    Bytes out;
  };
  // With PNG predictors the tag of each row picks the filter, so predictor 12 appears with tags 0
  // to 4. Sums wrap at 256: 200 + 100 gives 44. The average is taken before wrapping: (127 + 255)
  // / 2 is 191, where a wrapped sum would give 63. With two 8-bit colors the left neighbour is two
  // bytes back, so 3 and 4 become 3 + 1 and 4 + 2.
  const Case cases[] = {
      {"predictor 1 copies", params(1, 3), {1, 2, 3}, {1, 2, 3}},
      {"tiff colors 3", params(2, 2, 3), {10, 20, 30, 1, 2, 3}, {10, 20, 30, 11, 22, 33}},
      {"tiff wraps", params(2, 2), {200, 100}, {200, 44}},
      {"tiff one-byte row of 1-bit pixels", params(2, 1, 3, 1), {0x55, 0x66}, {0x55, 0x66}},
      {"tiff columns 0, empty data", params(2, 0), {}, {}},
      {"png none and sub", params(12, 3), {0, 1, 2, 3, 1, 1, 1, 1}, {1, 2, 3, 1, 2, 3}},
      {"png up", params(12, 2), {2, 5, 6, 2, 1, 1}, {5, 6, 6, 7}},
      {"png average", params(12, 2), {0, 10, 20, 3, 1, 1}, {10, 20, 6, 14}},  // 1+10/2, 1+(6+20)/2
      {"png average without wrapping the sum", params(12, 2), {0, 255, 255, 3, 0, 0}, {255, 255, 127, 191}},
      {"png paeth", params(12, 2), {0, 10, 20, 4, 1, 1}, {10, 20, 11, 21}},
      {"png first row up copies", params(15, 2), {2, 7, 8}, {7, 8}},
      {"png first row paeth is sub", params(10, 3), {4, 1, 1, 1}, {1, 2, 3}},
      {"png colors 2 distance", params(11, 2, 2), {1, 1, 2, 3, 4}, {1, 2, 4, 6}},
      {"png tag-only rows", params(12, 0), {0, 0}, {}},
  };
  for (const auto& c : cases) {
    auto r = apply_predictor(c.in, c.p);
    ASSERT_TRUE(r) << c.label << ": " << r.error().display();
    EXPECT_EQ(*r, c.out) << c.label;
  }
}

TEST(PredictorTest, Failures) {
  struct Case {
    const char* label;
    DecodeParams p;
    Bytes in;
    std::string text;
  };
  // A PNG row of 5 columns takes 6 bytes, and 13 is not a multiple of 6. A row size of 0 is
  // refused only when there is data to split. A bad tag fails the whole call, even after a good
  // row, and an unknown predictor fails even on empty input.
  const Case cases[] = {
      {"png length", params(12, 5), Bytes(13, 0), "Data length 13 is not a multiple of row size 6"},
      {"tiff length", params(2, 4), Bytes(6, 0), "Data length 6 is not a multiple of row size 4"},
      {"tiff row size 0", params(2, 0), Bytes(3, 0), "Data length 3 is not a multiple of row size 0"},
      {"png tag 5 after a good row", params(12, 1), {0, 1, 5, 1}, "Invalid PNG predictor tag: 5"},
      {"predictor 3", params(3, 1), {}, "Unsupported predictor: 3"},
      {"predictor 0", params(0, 1), {1}, "Unsupported predictor: 0"},
      {"negative colors", params(2, 2, -1), {1, 2}, "Invalid predictor parameters: Colors -1, Columns 2, BitsPerComponent 8"},
      {"negative columns", params(12, -3), {0, 1}, "Invalid predictor parameters: Colors 1, Columns -3, BitsPerComponent 8"},
      {"overflowing row", params(12, INT64_MAX, 4, 8), {0, 1},
       "Invalid predictor parameters: row of Colors 4 x Columns 9223372036854775807 x BitsPerComponent 8 overflows 64 "
       "bits"},
  };
  for (const auto& c : cases) {
    auto r = apply_predictor(c.in, c.p);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error().kind(), PdfError::Kind::Decode) << c.label;
    EXPECT_EQ(r.error().display(), "Stream decoding error: " + c.text) << c.label;
  }
}

TEST(PredictorTest, DistanceBeyondTheRowReachesNoEarlierByte) {
  // Three 1-bit colours make a one-byte row; the left neighbour is always 0.
  auto png = apply_predictor(Bytes{1, 5, 4, 7}, params(12, 1, 3, 1));
  ASSERT_TRUE(png);
  // Sub adds 0 to 5. Paeth sees left 0, above 5 and upper left 0, picks 5, and 7 + 5 is 12.
  EXPECT_EQ(*png, (Bytes{5, 12}));
}

}  // namespace
}  // namespace pdf_kolim
