/*
 * Checks UTF-8 decoding, validation and encoding on hand-written byte strings, then on random
 * texts. The random test walks each text with sequence_at and expects first_error to report the
 * same place and extent, so the two must change together. The last test encodes code points, reads
 * them back and steps backwards over the result.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct LossyCase {
  std::string input;
  std::string expected;
};

// F4 90 80 80 would lie above U+10FFFF, so the lead fails alone and each byte after it fails
// again: four replacements. F0 9F 98 is a good start cut short, hence one.
TEST(Utf8Lossy, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\x80" "b", "a" + R + "b"},
      // a truncated three-byte sequence is one subpart
      {"\xE2\x82" "A", R + "A"},
      // an invalid second byte: the lead alone is the subpart
      {"\xE0\x80\x80", R + R + R},
      // surrogates encoded in UTF-8 are invalid
      {"\xED\xA0\x80", R + R + R},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xFF\xFE", R + R},
      {std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::utf8::decode_lossy(c.input), c.expected) << c.input;
}

TEST(Utf8Validity, ValidPrefixLength) {
  // Sixteen letters are valid and the lead C3 lacks its continuation byte, so the valid prefix
  // ends at 16.
  EXPECT_EQ(platform::utf8::valid_up_to("abcdefghijklmnop\xC3"), 16u);
  EXPECT_TRUE(platform::utf8::is_valid("long ascii text that crosses the eight byte lanes \xE2\x82\xAC ok"));
  EXPECT_FALSE(platform::utf8::is_valid("\xC0\xAF"));
}

TEST(Utf8Validity, FirstErrorPlaceAndExtent) {
  struct Case {
    std::string input;
    std::size_t valid_up_to;
    // True when the text ends inside a sequence that more bytes could complete. E2 82 at the end
    // is truncated, E2 82 before 'x' is not; error_len is 2 for both.
    bool truncated;
    std::size_t error_len;
  };
  const Case cases[] = {
      {"plain ascii across lanes", 24, false, 0},
      {"ab\xC3\xA9", 4, false, 0},
      {"ab\x80", 2, false, 1},
      {"ab\xE2\x82", 2, true, 2},
      {"ab\xE2\x82x", 2, false, 2},
      {"\xF0\x9F\x98", 0, true, 3},
      {"\xED\xA0\x80", 0, false, 1},  // surrogate: the lead alone
      {"\xC0\xAF", 0, false, 1},
  };
  for (const auto& c : cases) {
    const auto e = platform::utf8::first_error(c.input);
    EXPECT_EQ(e.valid_up_to, c.valid_up_to) << c.input;
    EXPECT_EQ(e.truncated, c.truncated) << c.input;
    EXPECT_EQ(e.error_len, c.error_len) << c.input;
  }
}

// Texts of mostly ASCII with a few multi-byte and broken sequences at every
// place of the 8- and 16-byte blocks, against a reading sequence by sequence.
TEST(Utf8Validity, FirstErrorAgreesWithASequenceBySequenceReading) {
  const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80",
                                "\xC0\xAF", "\xFF", "\xF4\x90\x80\x80"};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(8);
  for (int round = 0; round < 4000; ++round) {
    std::string text(rng() % 70, 'a');
    for (char& c : text) c = static_cast<char>(0x20 + rng() % 0x5F);
    const int inserts = static_cast<int>(rng() % 4);
    for (int k = 0; k < inserts; ++k) {
      // Mostly valid pieces, so that errors come after blocks of valid text.
      const std::string& piece = pieces[rng() % 8 < 6 ? rng() % 3 : rng() % std::size(pieces)];
      // The + 1 lets a piece land at the very end, where a cut sequence counts as truncated. A
      // piece may also split an earlier one.
      text.insert(rng() % (text.size() + 1), piece);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    platform::utf8::FirstError expected{text.size(), false, 0};
    while (i < text.size()) {
      const platform::utf8::Sequence seq = platform::utf8::sequence_at(p + i, text.size() - i);
      if (seq.length == 0) {
        // A truncated sequence reaches to the end of the text: E2 82 at offset 8 of 10 bytes gives
        // {8, true, 2}.
        expected = {i, seq.truncated, seq.truncated ? text.size() - i : seq.subpart};
        break;
      }
      i += seq.length;
    }
    const auto e = platform::utf8::first_error(text);
    ASSERT_EQ(e.valid_up_to, expected.valid_up_to) << text;
    EXPECT_EQ(e.truncated, expected.truncated) << text;
    EXPECT_EQ(e.error_len, expected.error_len) << text;
  }
}

TEST(Utf8Encode, CodePoints) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600'}) platform::utf8::append_code_point(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // next_code_point has to move pos forward, or the loop would not end.
  std::size_t pos = 0;
  std::vector<char32_t> back;
  while (pos < out.size()) back.push_back(platform::utf8::next_code_point(out, pos));
  EXPECT_EQ(back, (std::vector<char32_t>{U'A', U'\u00e9', U'\u20ac', U'\U0001F600'}));
  // The characters take 1, 2, 3 and 4 bytes, so the last starts at 6 of 10; before offset 3 comes
  // the two-byte one at 1.
  EXPECT_EQ(platform::utf8::previous_boundary(out, out.size()), out.size() - 4);
  EXPECT_EQ(platform::utf8::previous_boundary(out, 3), 1u);
}

}  // namespace
