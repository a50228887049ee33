/*
 * Text strings pass through the decoder and the encoder here, with raw bytes on one side and UTF-8
 * on the other. Fixed tables pin down how PDFDocEncoding and marked UTF-16 are read, then when the
 * encoder writes one byte per character and when UTF-16. A seeded random test joins both
 * directions and expects the starting text back.
 */
#include "pdf_kolim/text_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/utf8.h"
#include "test_text.h"

namespace pdf_kolim {
namespace {

using testing::bytes;

TEST(TextString, PdfDocEncoding) {
  struct Case {
    std::string in;
    std::string out;
  };
  // 0x9F stands for no character and vanishes, so 41 9F 42 gives AB. Bytes just above ASCII differ
  // from their code points (0x84 is U+2014), while 0xA0, 0xAD, 0xE9 and 0xFF keep their number.
  const Case cases[] = {
      {"", ""},
      {"plain ASCII (1) /x", "plain ASCII (1) /x"},
      {bytes({0x80, 0x41}), "\u2022A"},
      {bytes({0x8D, 0x48, 0x8E}), "\"H\""},
      {bytes({0x9F}), ""},
      {bytes({0x41, 0x9F, 0x42}), "AB"},
      {bytes({0xA0}), "\u00A0"},
      {bytes({0xAD}), "\u00AD"},
      {bytes({0xE9, 0xFF}), "\u00E9\u00FF"},
      {bytes({0x93, 0x94}), "\uFB01\uFB02"},
      {bytes({0x84, 0x85, 0x8A, 0x92, 0x9E}), "\u2014\u2013\u2212\u2122\u017E"},
      {bytes({0x18, 0x1F, 0x7F, 0x00}), bytes({0x18, 0x1F, 0x7F, 0x00})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_pdf_doc_encoding(c.in), c.out);
    // Without a marker a text string is read the same way.
    EXPECT_EQ(decode_text_string(c.in), c.out);
  }
}

TEST(TextString, Utf16WithMarker) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // A surrogate without its partner makes the decoder read the whole string, marker included, as
  // UTF-8. FE FF D8 00 thus gives three U+FFFD, one per invalid byte, then the zero byte. The
  // literal with a zero in its middle needs the explicit length 3+3+1+3+1+1 = 12, or it would be
  // cut there.
  const Case cases[] = {
      {"big-endian", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}), "AB"},
      {"little-endian", bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}), "AB"},
      {"odd last byte dropped", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A"},
      {"marker alone", bytes({0xFE, 0xFF}), ""},
      {"marker and one byte", bytes({0xFF, 0xFE, 0x41}), ""},
      {"surrogate pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x21}), "\U0001F600!"},
      {"little-endian pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\U0001F600"},
      {"non-Latin text", bytes({0xFE, 0xFF, 0x04, 0x1F, 0x00, 0x20, 0x65, 0xE5}), "\u041F \u65E5"},
      {"lone high surrogate", bytes({0xFE, 0xFF, 0xD8, 0x00}), std::string("\uFFFD\uFFFD\uFFFD") + '\0'},
      {"lone low surrogate falls back to UTF-8", bytes({0xFE, 0xFF, 0xDC, 0x00, 0x00, 0x41}),
       std::string("\uFFFD\uFFFD\uFFFD") + '\0' + '\0' + 'A'},
      {"high surrogate before a plain unit", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}),
       std::string("\uFFFD\uFFFD\0\uFFFDA\0", 12)},
      {"a single FE byte is PDFDocEncoding", bytes({0xFE}), "\u00FE"},
      {"reversed marker halves are PDFDocEncoding", bytes({0xFE, 0xFE}), "\u00FE\u00FE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_text_string(c.in), c.out);
  }
}

TEST(EncodeTextString, Table) {
  struct Case {
    std::string text, expected;
  };
  // One character above U+00FF moves the whole text to big-endian UTF-16 behind FE FF, so even the
  // A before the euro sign takes two bytes.
  const Case cases[] = {
      {"", ""},
      {"Caf\u00E9", bytes({0x43, 0x61, 0x66, 0xE9})},
      {"A\u20AC", bytes({0xFE, 0xFF, 0x00, 0x41, 0x20, 0xAC})},
      {"\U0001F600", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
      {"\u0085", bytes({0x85})},
      {"\u0080\u009F", bytes({0x80, 0x9F})},
      // Latin-1 texts that would begin with a byte-order mark.
      {"\u00FE\u00FFa", bytes({0xFE, 0xFF, 0x00, 0xFE, 0x00, 0xFF, 0x00, 0x61})},
      {"\u00FF\u00FE", bytes({0xFE, 0xFF, 0x00, 0xFF, 0x00, 0xFE})},
      {"\u00FE", bytes({0xFE})},
      {"a\u00FE\u00FF", bytes({0x61, 0xFE, 0xFF})},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_pdf_text_string(c.text), c.expected) << c.text;
  EXPECT_EQ(text_to_latin1_bytes("\u00E9\u00FFx"), bytes({0xE9, 0xFF, 0x78}));
}

TEST(EncodeTextString, RandomTextsDecodeBack) {
  std::mt19937 rng(160);
  for (int i = 0; i < 20'000; ++i) {
    std::string text;
    const int n = static_cast<int>(rng() % 8);
    // Narrow texts stay within U+00FF and draw FE and FF often, which hits the marker clash at the
    // start of a text. Wide texts add U+0100..U+D7FF and U+10000..U+10FFFF. The ranges leave out
    // U+0080..U+009F, which cannot round-trip: U+0085 is written as 0x85, and that byte reads back
    // as U+2013.
    const bool wide = rng() % 2 == 0;
    for (int k = 0; k < n; ++k) {
      char32_t c;
      do {
        switch (rng() % 4) {
          case 0: c = rng() % 0x80; break;
          case 1: c = 0xA0 + rng() % 0x60; break;
          case 2: c = wide ? 0x100 + rng() % 0xD700 : 0xFE + rng() % 2; break;
          default: c = wide ? 0x10000 + rng() % 0x100000 : 0x41; break;
        }
      } while ((c >= 0x80 && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF));
      platform::utf8::append_code_point(text, c);
    }
    ASSERT_EQ(decode_text_string(encode_pdf_text_string(text)), text);
  }
}

}  // namespace
}  // namespace pdf_kolim
