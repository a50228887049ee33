#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "platform/unicode_props.h"

namespace platform::unicode {
namespace {

TEST(UnicodePropsTest, WhiteSpaceAlphabeticNumeric) {
  struct Case {
    char32_t c;
    bool space, alpha, numeric;
  };
  const Case cases[] = {
      {U' ', true, false, false},     {U'\t', true, false, false},   {0x00A0, true, false, false},
      {0x3000, true, false, false},   {0x200B, false, false, false},  // zero width space is not White_Space
      {U'a', false, true, false},     {0x00E9, false, true, false},   {0x4E2D, false, true, false},
      {U'7', false, false, true},     {0x0663, false, false, true},   {0x00BD, false, false, true},
      {0x2167, false, true, true},  // Roman numeral eight: letter number, also Alphabetic
      {U'.', false, false, false},    {0xFFFD, false, false, false},  {0xE000, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_white_space(c.c), c.space) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_alphabetic(c.c), c.alpha) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << static_cast<unsigned>(c.c);
  }
}

// The white space set agrees with ICU's White_Space property everywhere.
TEST(UnicodePropsTest, WhiteSpaceMatchesIcuForEveryCodePoint) {
  for (char32_t c = 0; c <= 0x110000; ++c)
    ASSERT_EQ(is_white_space(c), c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE))
        << std::hex << static_cast<unsigned>(c);
}

TEST(UnicodePropsTest, TrimWhiteSpace) {
  struct Case {
    std::string_view input, both, start, end;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      // no-break space and ideographic space are White_Space; zero width space is not
      {"\xC2\xA0x\xE3\x80\x80", "x", "x\xE3\x80\x80", "\xC2\xA0x"},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",
       "\xE2\x80\x8Bx\xE2\x80\x8B"},
      // en spaces (U+2002) and a hair space (U+200A) around a letter; a cut sequence is no space
      {"\xE2\x80\x82\xE2\x80\x8Ax\xE2\x80\x82", "x", "x\xE2\x80\x82", "\xE2\x80\x82\xE2\x80\x8Ax"},
      {"\xE2\x80", "\xE2\x80", "\xE2\x80", "\xE2\x80"},
      {"        \t        y", "y", "y", "        \t        y"},
      // ASCII white space, then a multi-byte one; a control byte is none
      {" \xC2\xA0\t", "", "", ""},
      {" \x01 ", "\x01", "\x01 ", " \x01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_white_space_only(c.input), c.both.empty()) << c.input;
    EXPECT_EQ(trim_white_space(c.input), c.both) << c.input;
    EXPECT_EQ(trim_white_space_start(c.input), c.start) << c.input;
    EXPECT_EQ(trim_white_space_end(c.input), c.end) << c.input;
  }
}

TEST(UnicodePropsTest, CaseProperties) {
  EXPECT_TRUE(is_uppercase(U'Q'));
  EXPECT_TRUE(is_uppercase(0x00C9));   // E with acute
  EXPECT_TRUE(is_uppercase(0x0394));   // Greek capital delta
  EXPECT_FALSE(is_uppercase(U'q'));
  EXPECT_FALSE(is_uppercase(0x4E2D));  // an ideograph has no case
  EXPECT_FALSE(is_uppercase(U'7'));
}

TEST(UnicodePropsTest, FullLowerCase) {
  EXPECT_EQ(to_lowercase("Open Access"), "open access");
  EXPECT_EQ(to_lowercase("\xC3\x89" "DITEUR"), "\xC3\xA9" "diteur");              // ÉDITEUR
  EXPECT_EQ(to_lowercase("\xC4\xB0"), "i\xCC\x87");                        // capital I with dot: two characters
  EXPECT_EQ(to_lowercase(""), "");
}

}  // namespace
}  // namespace platform::unicode
