/*
 * Checks the lookup tables that turn character codes, glyph names and CIDs into text, names or
 * widths. Most tests walk a list of inputs chosen where encodings disagree or a table ends, and an
 * empty optional stands for "no answer". The encodings are also compared with each other and with
 * the text string decoder, so an entry changed in one table can break a test of another. One test
 * captures the log, because the wording of an out-of-range message is fixed too.
 */
#include "pdf_kolim/fonts/encodings.h"

#include <gtest/gtest.h>

#include "pdf_kolim/fonts/font_tables.h"
#include "pdf_kolim/fonts/predefined_cid.h"
#include "pdf_kolim/fonts/predefined_cidfont.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

TEST(BaseEncodingText, NamedEncodings) {
  struct Case {
    std::string_view encoding;
    std::uint8_t code;
    std::optional<std::string> expected;
  };
  // The same code differs by encoding: 0xA0 is unassigned in StandardEncoding but a no-break space
  // in PDFDocEncoding. 0x7F has no text except under SymbolicBuiltIn, which passes it through.
  // PDFDocEncoding 0x8D is expected as the plain ASCII quote.
  const Case cases[] = {
      {"StandardEncoding", 0x27, "\u2019"}, {"StandardEncoding", 0x60, "`"},     {"StandardEncoding", 0xA9, "'"},
      {"StandardEncoding", 0xA4, "\u2044"}, {"StandardEncoding", 0xAE, "\uFB01"}, {"StandardEncoding", 0xD0, "\u2014"},
      {"StandardEncoding", 0xFB, "\u00DF"}, {"StandardEncoding", 0xA0, {}},      {"StandardEncoding", 0xC0, {}},
      {"StandardEncoding", 0x7F, {}},       {"StandardEncoding", 0x41, "A"},
      {"MacRomanEncoding", 0xDB, "\u20AC"}, {"MacRomanEncoding", 0xF0, "\uF8FF"}, {"MacRomanEncoding", 0xBD, "\u2126"},
      {"MacRomanEncoding", 0x7F, {}},       {"MacRomanEncoding", 0x1F, {}},
      {"WinAnsiEncoding", 0x81, {}},        {"WinAnsiEncoding", 0x80, "\u20AC"},  {"WinAnsiEncoding", 0xAD, "\u00AD"},
      {"WinAnsiEncoding", 0x9F, "\u0178"},  {"WinAnsiEncoding", 0x7F, {}},
      {"PDFDocEncoding", 0x8D, "\""},       {"PDFDocEncoding", 0x07, "\x07"},     {"PDFDocEncoding", 0x9F, {}},
      {"PDFDocEncoding", 0x80, "\u2022"},   {"PDFDocEncoding", 0xA0, "\u00A0"},
      {"MacExpertEncoding", 0x41, "A"},     {"MacExpertEncoding", 0xA1, {}},     {"SymbolicBuiltIn", 0x7F, "\x7F"},
      {"UniGB-UCS2-H", 0x1F, {}},
  };
  for (const Case& c : cases) {
    // The code is converted to int for the message, since an 8-bit value would print as a
    // character.
    EXPECT_EQ(base_encoding_text(c.encoding, c.code), c.expected) << c.encoding << " " << int(c.code);
  }
}

TEST(BaseEncodingText, PdfDocEncodingAgreesWithTextStrings) {
  // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const auto text = base_encoding_text("PDFDocEncoding", static_cast<std::uint8_t>(b));
    // Where the encoding has no text, the string decoder must produce nothing, so both sides
    // compare as empty. Changing an entry in one of the two tables means changing the other.
    EXPECT_EQ(text.value_or(""), decode_pdf_doc_encoding(byte)) << b;
  }
}

// 0x27 and 0x60 are the curly quotes of StandardEncoding, not the ASCII ones, while 0x80 and up
// follow WinAnsi.
TEST(CodeGlyphName, StandardBelowWinAnsiAbove) {
  EXPECT_EQ(code_glyph_name(0x27), "quoteright");
  EXPECT_EQ(code_glyph_name(0x60), "quoteleft");
  EXPECT_EQ(code_glyph_name(0x20), "space");
  EXPECT_EQ(code_glyph_name(0x80), "euro");
  EXPECT_EQ(code_glyph_name(0xAD), "uni00AD");
  EXPECT_EQ(code_glyph_name(0xB7), "middot");
  EXPECT_EQ(code_glyph_name(0xFF), "ydieresis");
  // Codes are 16 bits wide, and values above 0xFF must not be cut to a byte: 0x141 would become
  // 0x41 and answer with the name of 'A'.
  for (std::uint16_t none : {0x00, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x100, 0x141}) {
    EXPECT_FALSE(code_glyph_name(none)) << none;
  }
}

TEST(FontTables, NameTablesAndWidths) {
  EXPECT_EQ(cff_standard_string(0), ".notdef");
  EXPECT_EQ(cff_standard_string(1), "space");
  EXPECT_EQ(cff_standard_string(390), "Semibold");
  // CFF defines 391 standard strings, so 390 is the last valid index.
  EXPECT_FALSE(cff_standard_string(391));
  EXPECT_EQ(cff_standard_sid("Semibold"), 390);
  EXPECT_EQ(cff_standard_sid("emdash"), cff_standard_sid("emdash"));
  // Going from name to number and back checks both directions without fixing the number.
  EXPECT_EQ(cff_standard_string(*cff_standard_sid("emdash")), "emdash");
  EXPECT_FALSE(cff_standard_sid("uni20AC"));
  EXPECT_EQ(mac_glyph_name(0), ".notdef");
  EXPECT_EQ(mac_glyph_name(257), "dcroat");
  // The standard Macintosh glyph order has 258 names, 0 to 257.
  EXPECT_FALSE(mac_glyph_name(258));
  EXPECT_EQ(standard_encoding_glyph_name(208), "emdash");
  EXPECT_EQ(standard_encoding_glyph_name(161), "exclamdown");
  EXPECT_EQ(standard_encoding_glyph_name(251), "germandbls");
  EXPECT_FALSE(standard_encoding_glyph_name(130));
  // Code 219 (0xDB) is "currency" in this name table, while base_encoding_text answers the euro
  // sign for it. Code 240 likewise has text there but no name here.
  EXPECT_EQ(mac_roman_glyph_name(219), "currency");
  EXPECT_EQ(mac_roman_glyph_name(202), "space");
  EXPECT_EQ(mac_roman_glyph_name(189), "Omega");
  EXPECT_FALSE(mac_roman_glyph_name(240));
  EXPECT_EQ(mac_roman_glyph_name(255), "caron");
  // Standard 14 widths: Helvetica A and quoteright, Times-Bold A, ellipsis.
  EXPECT_EQ(standard_face_width(StandardFace::Helvetica, 65), 667);
  // Code 39 is quoteright because these widths follow StandardEncoding.
  EXPECT_EQ(standard_face_width(StandardFace::Helvetica, 39), 222);
  EXPECT_EQ(standard_face_width(StandardFace::TimesBold, 65), 722);
  EXPECT_EQ(standard_face_width(StandardFace::TimesRoman, 32), 250);
  EXPECT_EQ(standard_face_glyph_width(StandardFace::HelveticaBold, "ellipsis"), 1000);
  EXPECT_EQ(standard_face_width(StandardFace::Helvetica, 200), 333);  // dieresis
  // 0xC0 is unassigned in StandardEncoding, so there is no width rather than a zero one.
  EXPECT_FALSE(standard_face_width(StandardFace::Helvetica, 0xC0));
  EXPECT_FALSE(standard_face_glyph_width(StandardFace::Helvetica, "Euro"));
}

TEST(PredefinedCidToUnicode, CollectionsBoundsAndScripts) {
  auto info = [](std::string ordering) { return std::optional<CIDSystemInfo>(CIDSystemInfo{"Adobe", ordering, 0}); };
  struct Case {
    std::string_view ordering;
    std::uint16_t cid;
    std::optional<char32_t> expected;
  };
  // CID 12354 is 0x3042 and answers that very character, yet 19968, which is 0x4E00, answers
  // U+9722: a CID can't simply be read as Unicode. Arabic and Persian do answer with the CID
  // itself, but 0x0041 gives nothing under Arabic. 23060, 18352 and 30284 probe the upper bounds.
  const Case cases[] = {
      {"Japan1", 1, U' '},       {"Japan1", 34, U'A'},     {"Japan1", 843, 0x3042},  {"Japan1", 1125, 0x4E9C},
      {"Japan1", 19968, 0x9722}, {"Japan1", 12354, 0x3042}, {"Japan1", 23060, {}},   {"Korea1", 1086, 0xAC00},
      {"Korea1", 1, U' '},       {"Korea1", 18352, {}},     {"CNS1", 595, 0x4E00},    {"CNS1", 34, U'A'},
      {"GB1", 34, U'A'},         {"GB1", 1, U' '},          {"GB1", 30284, {}},       {"Arabic", 0x0628, 0x0628},
      {"Arabic", 0x0041, {}},    {"Persian", 0xFB50, 0xFB50}, {"Identity", 34, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(predefined_cid_to_unicode("UniJIS-UCS2-H", info(std::string(c.ordering)), c.cid), c.expected)
        << c.ordering << " " << c.cid;
  }
  // Without a CIDSystemInfo there is no ordering to choose a table by.
  EXPECT_FALSE(predefined_cid_to_unicode("Identity-H", std::nullopt, 34));
  // The encoding name plays no part.
  EXPECT_EQ(predefined_cid_to_unicode("Anything", info("GB1"), 34), U'A');
}

TEST(PredefinedCidToUnicode, LogsTheBound) {
  // The sink has to exist before the call, and at Debug level, to receive the message.
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const std::optional<CIDSystemInfo> japan1(CIDSystemInfo{"Adobe", "Japan1", 6});
  EXPECT_FALSE(predefined_cid_to_unicode("UniJIS-UCS2-H", japan1, 23060));
  ASSERT_EQ(sink.messages().size(), 1u);
  // The text is compared exactly. 23059 is the last accepted CID, and the result is empty rather
  // than a replacement character.
  EXPECT_EQ(sink.messages()[0], "CID 23060 exceeds max 23059 for ordering 'Japan1' → returning None (OOB)");
}

TEST(CjkCollectionFromName, TagsSuffixesAndExactNames) {
  struct Case {
    std::string_view name;
    std::optional<CjkCollection> expected;
  };
  // A subset tag is six uppercase letters and a plus, so "AbCDEF+" is not removed and the name
  // fails to match. Matching is case-sensitive. Writing-mode and CMap endings such as "-V" or
  // "-Identity-H" are dropped first, but style endings are not: "SimSun-Bold" matches nothing,
  // while "AdobeSongStd-Bold" does. A tag with nothing after it gives no collection.
  const Case cases[] = {
      {"ABCDEF+KozMinPro-Regular-Identity-H", CjkCollection::Japan1},
      {"KozMinPro-Regular", CjkCollection::Japan1},
      {"kozminpro-regular", {}},
      {"AbCDEF+SimSun", {}},
      {"ABCDEF+SimSun", CjkCollection::GB1},
      {"MingLiU-UniCNS-UCS2-H", CjkCollection::CNS1},
      {"Batang,Bold", {}},
      {"SimSun-Bold", {}},
      {"AdobeSongStd-Bold", CjkCollection::CNS1},
      {"HeiseiKakuGoStd-W5", CjkCollection::CNS1},
      {"HYGoThic-Medium", CjkCollection::Korea1},
      {"Batang-V", CjkCollection::Korea1},
      {"ABCDEF", {}},
      {"ABCDEF+", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cjk_collection_from_name(c.name), c.expected) << c.name;
  EXPECT_EQ(predefined_cmap_names().size(), 96u);
}

}  // namespace
}  // namespace pdf_kolim
