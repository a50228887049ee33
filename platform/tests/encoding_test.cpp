/*
 * Checks label lookup, decoding of bytes to UTF-8, and the handling of broken UTF-16. The first
 * two tests walk tables of independent rows and name a failing row by its label or encoding. The
 * last one sets the replacing UTF-16 reader beside the strict one, which returns an error with a
 * byte range instead of text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding/encoding.h"
#include "platform/encoding/utf16.h"

namespace platform::encoding {
namespace {

// Case and surrounding white space do not matter, inner white space does: "utf8 " is found, "latin
// 1" is not. An unknown or empty label gives nullopt.
TEST(Encoding, Labels) {
  struct Case {
    const char* label;
    std::optional<Encoding> encoding;
  };
  const Case cases[] = {
      {"utf-8", Encoding::Utf8},
      {" \tUnicode-1-1-UTF-8\n", Encoding::Utf8},
      {"latin1", Encoding::Windows1252},
      {"US-ASCII", Encoding::Windows1252},
      {"iso-8859-9", Encoding::Windows1254},
      {"tis-620", Encoding::Windows874},
      {"gb2312", Encoding::Gbk},
      {"ks_c_5601-1987", Encoding::EucKr},
      {"ms932", Encoding::ShiftJis},
      {"iso-2022-kr", Encoding::Replacement},
      {"utf-16", Encoding::Utf16Le},
      {"unicodefffe", Encoding::Utf16Be},
      {"x-user-defined", Encoding::XUserDefined},
      {"utf8 ", Encoding::Utf8},
      {"utf-7", std::nullopt},
      {"", std::nullopt},
      {"latin 1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
  EXPECT_EQ(encoding_name(Encoding::ShiftJis), "Shift_JIS");
  EXPECT_EQ(encoding_name(Encoding::Iso8859_8I), "ISO-8859-8-I");
}

// An undefined byte costs one U+FFFD and decoding goes on: windows-874 DB A1 gives U+FFFD, then
// U+0E01. Replacement yields a single U+FFFD for the whole of "abc", but nothing for empty input.
TEST(Encoding, DecodersReplaceWhatTheyCannotMap) {
  struct Case {
    Encoding encoding;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {Encoding::Windows1252, "a\x93\x81", "a\u201C\u0081"},
      {Encoding::Windows874, "\xDB\xA1", "\uFFFD\u0E01"},
      {Encoding::Koi8U, "\xAE\xBE\xC1", "\u045E\u040E\u0430"},
      {Encoding::Iso8859_16, "\xAA\xFE\x85", "\u0218\u021B\u0085"},
      {Encoding::Iso8859_8I, "\xE0", "\u05D0"},
      {Encoding::Macintosh, "\x80", "\u00C4"},
      {Encoding::ShiftJis, "\x82\xA0\x80\xFF", "\u3042\u0080\uFFFD"},
      {Encoding::EucKr, "\x81\x41\xB0\xA1", "\uAC02\uAC00"},
      {Encoding::Gbk, "\x81\x30\x81\x30\xC4\xE3", "\u0080\u4F60"},
      {Encoding::Gb18030, "\x81", "\uFFFD"},
      {Encoding::Big5, "\xA4\x40", "\u4E00"},
      {Encoding::EucJp, "\xA4\xA2", "\u3042"},
      {Encoding::Iso2022Jp, "\x1B$B$\"\x1B(Bx", "\u3042x"},
      {Encoding::XUserDefined, "a\x80\xFF", "a\uF780\uF7FF"},
      {Encoding::Replacement, "abc", "\uFFFD"},
      {Encoding::Replacement, "", ""},
      {Encoding::Utf8, "a\xC3", "a\uFFFD"},
      {Encoding::Utf16Le, std::string("A\0\x00\xD8", 4), "A\uFFFD"},
      {Encoding::Utf16Be, std::string("\0A", 2), "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_to_utf8(c.encoding, c.bytes), c.text) << encoding_name(c.encoding);
}

TEST(Encoding, Utf16Faults) {
  using O = Utf16ByteOrder;
  // The byte order mark is consumed, not decoded. The literal is split because A is a hex digit
  // and would join the escape before it.
  EXPECT_EQ(decode_utf16_replace(std::string("\xFF\xFE" "A\0", 4), O::native), "A");
  // Only the unpaired surrogate's two bytes are replaced; the unit after it is still read as A.
  EXPECT_EQ(decode_utf16_replace(std::string("\x00\xD8" "A\0", 4), O::little), "\uFFFDA");
  EXPECT_EQ(decode_utf16_replace(std::string("\x00\xDC", 2), O::little), "\uFFFD");
  // A high surrogate and the odd byte after it give one U+FFFD together, not two.
  EXPECT_EQ(decode_utf16_replace(std::string("\x00\xD8\x41", 3), O::little), "\uFFFD");
  auto strict = decode_utf16_core(std::string("\x00\xD8" "A\0", 4), O::little);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().start, 0u);
  EXPECT_EQ(strict.error().end, 2u);
  EXPECT_STREQ(utf16_reason_text(strict.error().reason), "illegal UTF-16 surrogate");
}

}  // namespace
}  // namespace platform::encoding
