/*
 * Checks the PDF text-string encoder against fixed byte sequences, then by decoding random texts
 * back. The expected bytes show one byte per character while every code point fits in Latin-1, and
 * otherwise big-endian UTF-16 after the mark FE FF.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pdf_kolim/text_string.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// Takes numbers rather than a literal so that 0x00 bytes, frequent in UTF-16, do not end the
// string.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(EncodeTextString, Table) {
  struct Case {
    std::string text, expected;
  };
  // U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, giving D800 + 3D and DC00 + 200.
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
    // Drawn once per text: a single wide character would rule out the one-byte form for the whole
    // text.
    const bool wide = rng() % 2 == 0;
    for (int k = 0; k < n; ++k) {
      char32_t c;
      do {
        switch (rng() % 4) {
          case 0: c = rng() % 0x80; break;
          case 1: c = 0xA0 + rng() % 0x60; break;
          // Narrow texts draw only U+00FE or U+00FF here, so openings resembling a byte-order mark
          // come up often; the wide range ends at U+D7FF, just below the surrogates.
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
