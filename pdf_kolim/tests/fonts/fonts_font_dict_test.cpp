// The font loader over generated dictionaries: record fields, encodings,
// descendant CIDFonts, widths, and the code-to-Unicode chain on top.
#include "pdf_kolim/fonts/font_dict.h"

#include <gtest/gtest.h>

#include <random>

#include "font_dict_builder.h"
#include "pdf_kolim/fonts/limits.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;
using Level = platform::log::Level;

// Loads object 10 of a document made of `objects`.
FontInfo load(const std::vector<FixtureObject>& objects) {
  // The font under test is object 10 by convention; the others are whatever it refers to. The
  // document is destroyed on return, so each FontInfo the tests use outlives the document it came
  // from.
  auto doc = document_with(objects);
  if (!doc) return {};
  auto object = doc->load_object(ObjectRef(10, 0));
  EXPECT_TRUE(object);
  auto font = load_font_from_dict(*object, *doc);
  EXPECT_TRUE(font) << font.error().display();
  return font ? std::move(*font) : FontInfo{};
}

FontInfo load(std::string dict) { return load({{10, std::move(dict)}}); }

// Counts messages, not occurrences: one message with the text in it twice still adds 1.
std::size_t count_containing(const platform::log::CaptureSink& sink, std::string_view needle) {
  std::size_t n = 0;
  for (const auto& m : sink.messages()) n += m.find(needle) != std::string::npos;
  return n;
}

// The marker keeps "no answer" apart from an empty string in comparisons.
std::string text(const FontInfo& font, std::uint32_t code) { return font.char_to_unicode(code).value_or("<none>"); }

TEST(FontDict, NonDictionaryFailsAndBareDictionaryDefaults) {
  auto doc = document_with({});
  ASSERT_TRUE(doc);
  // An integer object stands in for anything that is not a dictionary. Loading it is an error,
  // whereas a dictionary with hardly any entries loads with defaults.
  auto failed = load_font_from_dict(Object(7), *doc);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "Failed to parse object at byte 0: Font object is not a dictionary");

  const FontInfo font = load("<< /Type /Font >>");
  EXPECT_EQ(font.base_font, "Unknown");
  EXPECT_EQ(font.subtype, "Unknown");
  EXPECT_EQ(font.encoding, FontEncoding(font_encoding::Standard{"StandardEncoding"}));
  EXPECT_FLOAT_EQ(font.default_width, 550.0f);
  EXPECT_FLOAT_EQ(font.ascent, 0.95f);
  EXPECT_FLOAT_EQ(font.descent, -0.35f);
  // 255 means no CJK collection was recognised; a Japan1 font gets 1, as checked further down.
  EXPECT_EQ(font.cjk_collection, 255);

  // A stream font object loads like its dictionary.
  const FontInfo stream = load({{10, "/Type /Font /Subtype /Type1 /BaseFont /Courier", std::string("x")}});
  EXPECT_EQ(stream.base_font, "Courier");
}

TEST(FontDict, DescriptorFlagsWidthsAndType3Matrix) {
  // Puts the descriptor in an object of its own, since the loader follows it only through a
  // reference.
  const auto with_flags = [](int flags) {
    return load({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor 11 0 R >>"},
                 {11, fmt::format("<< /Type /FontDescriptor /Flags {} /Descent 200 >>", flags)}});
  };
  // 33 is 32 + 1, and the fixed-pitch bit raises the default width to 600. With 32 alone it is
  // 500, and without a usable descriptor 550.
  EXPECT_FLOAT_EQ(with_flags(33).default_width, 600.0f);
  const FontInfo f32 = with_flags(32);
  EXPECT_FLOAT_EQ(f32.default_width, 500.0f);
  // The descriptor's positive 200 is scaled to the em and made negative, so descent points below
  // the baseline whichever sign the file used.
  EXPECT_FLOAT_EQ(f32.descent, -0.2f);

  // A direct descriptor is ignored.
  EXPECT_FLOAT_EQ(load("<< /Subtype /TrueType /FontDescriptor << /Flags 33 >> >>").default_width, 550.0f);

  const FontInfo widths = load("<< /Subtype /Type1 /BaseFont /F /FirstChar 32 /Widths [500 null 600] >>");
  ASSERT_TRUE(widths.widths);
  // The null is dropped, not kept as a gap, so later widths move down one code: 600 belongs to
  // code 33, not 34.
  EXPECT_EQ(*widths.widths, (std::vector<float>{500, 600}));
  EXPECT_FLOAT_EQ(widths.glyph_width(33), 600.0f);

  const FontInfo type3 = load("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] >>");
  EXPECT_FLOAT_EQ(type3.font_matrix_scale, 0.01f);
  // The default follows the font matrix: 55 units at 0.01 are the same 0.55 em as 550 units at
  // 0.001.
  EXPECT_FLOAT_EQ(type3.default_width, 55.0f);
  // A zero matrix doesn't yield a zero scale but the usual 0.001.
  EXPECT_FLOAT_EQ(load("<< /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] >>").font_matrix_scale, 0.001f);
}

TEST(FontDict, AscentTableAndCjkSubstitution) {
  const FontInfo helvetica = load("<< /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold >>");
  // The metrics come from a table keyed by the name without its subset tag. Arial is not matched
  // and keeps the general default of 0.95.
  EXPECT_FLOAT_EQ(helvetica.ascent, 0.718f);
  EXPECT_FLOAT_EQ(helvetica.descent, -0.207f);
  EXPECT_FLOAT_EQ(load("<< /Subtype /TrueType /BaseFont /Arial >>").ascent, 0.95f);

  // Created after the Helvetica and Arial loads, so only the next font's messages are captured.
  platform::log::CaptureSink sink(Level::Info);
  const FontInfo koz = load({{10, "<< /Subtype /Type0 /BaseFont /KozMinProVI-Medium /Encoding /Identity-H "
                                  "/DescendantFonts [11 0 R] >>"},
                             {11, "<< /Subtype /CIDFontType0 /BaseFont /KozMinProVI-Medium "
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"}});
  // The font name wins over the declared ordering: the result is Japan1 (1) even though the
  // descendant says GB1, and the conflict is logged once.
  EXPECT_EQ(koz.cjk_collection, 1);
  EXPECT_EQ(count_containing(sink, "base name implies collection Japan1 but /CIDSystemInfo Ordering says GB1"), 1u);
}

TEST(FontDict, DifferencesArrays) {
  const FontInfo bc = load("<< /Subtype /Type1 /Encoding << /Differences [65 /B /C] >> >>");
  const auto* custom = std::get_if<font_encoding::Custom>(&bc.encoding);
  ASSERT_TRUE(custom);
  // /Differences starts at 65 and counts up for each name, so 'A' shows B and 'B' shows C. Code 67
  // isn't listed and keeps C from the base encoding.
  EXPECT_EQ(custom->map.at(65), U'B');
  EXPECT_EQ(custom->map.at(66), U'C');
  EXPECT_EQ(custom->map.at(67), U'C');  // StandardEncoding base
  // Holds just the overridden codes, with the glyph names as written.
  EXPECT_EQ(bc.differences_names, (std::unordered_map<std::uint8_t, std::string>{{65, "B"}, {66, "C"}}));

  // The second name would fall on code 256. It is dropped instead of wrapping round to code 0.
  const FontInfo high = load("<< /Subtype /Type1 /Encoding << /Differences [255 /a /b] >> >>");
  EXPECT_EQ(std::get<font_encoding::Custom>(high.encoding).map.at(255), U'a');
  EXPECT_EQ(high.differences_names.size(), 1u);

  platform::log::CaptureSink sink(Level::Warn);
  const FontInfo real = load("<< /Subtype /Type1 /Encoding << /Differences [10 3.5 /A] >> >>");
  // The stray real number is skipped with a warning and uses up no code, so /A still lands on 10.
  EXPECT_EQ(std::get<font_encoding::Custom>(real.encoding).map.at(10), U'A');
  EXPECT_EQ(count_containing(sink, "Unexpected item in /Differences array"), 1u);

  // Ligature names expand; compound names go to the multi-character map.
  const FontInfo lig = load("<< /Subtype /Type1 /Encoding << /Differences [32 /fi /uni0041_uni0042] >> >>");
  // The result is the two letters f and i, not the single ligature character U+FB01.
  EXPECT_EQ(text(lig, 32), "fi");
  EXPECT_EQ(text(lig, 33), "AB");

  // Names and vertical writing from /Encoding names.
  EXPECT_EQ(load("<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>").encoding,
            FontEncoding(font_encoding::Standard{"WinAnsiEncoding"}));
  const FontInfo v = load("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [] >>");
  // Identity-V decodes exactly like Identity-H; only the vertical flag sets them apart.
  EXPECT_EQ(v.encoding, FontEncoding(font_encoding::Identity{}));
  EXPECT_TRUE(v.vertical);
  EXPECT_EQ(load("<< /Subtype /Type1 /Flags 4 /BaseFont /ZapfDingbats >>").encoding,
            FontEncoding(font_encoding::Standard{"SymbolicBuiltIn"}));
}

TEST(FontDict, IndirectEncodingToAMissingObjectReadsAsNull) {
  // Object 12 is never defined. The reference reads as null, and the font ends up as if it had no
  // /Encoding at all.
  auto missing = document_with({{10, "<< /Subtype /Type1 /Encoding 12 0 R >>"}});
  ASSERT_TRUE(missing);
  auto font = load_font_from_dict(*missing->load_object(ObjectRef(10, 0)), *missing);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->encoding, FontEncoding(font_encoding::Standard{"StandardEncoding"}));
}

TEST(FontDict, CidWidthArrays) {
  struct Case {
    std::string_view w;
    std::vector<std::pair<std::uint16_t, float>> expected;
    std::size_t size;
  };
  // Two forms are mixed: "1 [500 600]" lists widths from CID 1 on, and "10 12 250" gives one width
  // to 10, 11 and 12. A non-number inside a list still uses up its CID, so 600 goes to CID 3. CIDs
  // stop at 65535, where the second width overwrites the first. A range whose width is not a
  // number is abandoned, and reading resumes at the next number, 7.
  const Case cases[] = {
      {"[1 [500 600] 10 12 250]", {{1, 500}, {2, 600}, {10, 250}, {11, 250}, {12, 250}}, 5},
      {"[1 [500 /x 600]]", {{1, 500}, {3, 600}}, 2},
      {"[65535 [100 200]]", {{65535, 200}}, 1},
      {"[/x 1 [400]]", {{1, 400}}, 1},
      {"[1 2 /x 7 [300]]", {{7, 300}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    auto doc = document_with({});
    auto dict = Dictionary();
    auto parsed = parse_pdf_object(fmt::format("<< /W {} >>", c.w));
    ASSERT_TRUE(parsed);
    auto widths = parse_cid_widths(*parsed->object.dict(), "F");
    ASSERT_TRUE(widths);
    // The size reveals surplus entries, which the lookups below would not notice.
    EXPECT_EQ(widths->size(), c.size);
    for (const auto& [cid, w] : c.expected) EXPECT_FLOAT_EQ(widths->at(cid), w) << cid;
  }
  auto none = parse_pdf_object("<< /W [5 3 250] >>");
  // A range that runs backwards assigns nothing, and an empty table is reported as no table.
  EXPECT_FALSE(parse_cid_widths(*none->object.dict(), "F"));
}

// Each range covers all 65536 CIDs, so 100,000 of them would mean over six billion assignments.
// The limit of 1048576 equals 16 full ranges; after that, work stops with a single warning and the
// widths set so far are kept.
TEST(FontDict, HostileWidthRangesStopAtTheLimit) {
  std::string w = "<< /W [";
  for (int i = 0; i < 100'000; ++i) w += "0 65535 500 ";
  w += "] >>";
  auto parsed = parse_pdf_object(w);
  ASSERT_TRUE(parsed);
  // Created after parsing the long array, so that only messages from reading the widths are
  // captured.
  platform::log::CaptureSink sink(Level::Warn);
  auto widths = parse_cid_widths(*parsed->object.dict(), "F");
  ASSERT_TRUE(widths);
  EXPECT_EQ(widths->size(), 65536u);
  EXPECT_EQ(count_containing(sink, "assigns more than 1048576 CIDs"), 1u);
}

TEST(FontDict, DescendantVerticalMetricsAndCidToGidMaps) {
  const std::string type0 = "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [11 0 R] >>";
  const FontInfo w2 = load({{10, type0},
                            {11, "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> "
                                 "/W2 [1 [10 /x 30 40 50 60]] /CIDToGIDMap 12 0 R /DW 0 >>"},
                            {12, "", std::string("\x00\x03\x01\x02", 4)}});
  // The first triple, for CID 1, contains a name and is thrown away whole. It still uses up its
  // CID, so 40 50 60 belongs to CID 2.
  ASSERT_EQ(w2.vertical_metrics.size(), 1u);
  EXPECT_EQ(w2.vertical_metrics.at(2), (VerticalMetrics{40, 50, 60}));
  // The stream holds big-endian pairs indexed by CID: 00 03 gives glyph 3 for CID 0, and 01 02
  // gives 258 for CID 1. Its length is passed explicitly because the data starts with a zero byte.
  EXPECT_EQ(w2.cid_to_gid_map, CIDToGIDMap(cid_to_gid::Explicit{{3, 258}}));
  EXPECT_TRUE(w2.has_explicit_dw);
  // An explicit /DW of 0 is honoured; treating zero as absent would bring back a default width.
  EXPECT_FLOAT_EQ(w2.glyph_width(7), 0.0f);

  platform::log::CaptureSink sink(Level::Warn);
  const FontInfo odd = load({{10, type0},
                             {11, "<< /Subtype /CIDFontType2 /CIDToGIDMap 12 0 R >>"},
                             {12, "", std::string("\x00\x03\x01\x02\x05", 5)}});
  // With an odd length the whole map is discarded, including the two complete pairs before the
  // stray byte.
  EXPECT_EQ(odd.cid_to_gid_map, CIDToGIDMap(cid_to_gid::Identity{}));
  EXPECT_EQ(count_containing(sink, "CIDToGIDMap stream has odd length 5"), 1u);

  const FontInfo bad = load({{10, type0}, {11, "<< /Subtype /CIDFontType1 >>"}});
  EXPECT_EQ(bad.cid_to_gid_map, CIDToGIDMap(cid_to_gid::Identity{}));
  // An unknown descendant subtype leaves the type unset with a warning, but the font itself still
  // loads.
  EXPECT_FALSE(bad.cid_font_type);
  EXPECT_EQ(count_containing(sink, "Invalid CIDFontType 'CIDFontType1'"), 1u);
}

TEST(CharToUnicode, LegacyCmapsAndJisRows) {
  const FontInfo rksj = load("<< /Subtype /Type0 /BaseFont /F /Encoding /90ms-RKSJ-H /DescendantFonts [] >>");
  // 0x82A0 is the Shift-JIS code of hiragana A. The encoding name is enough to decode it, as the
  // font has neither descendants nor a ToUnicode map.
  EXPECT_EQ(text(rksj, 0x82A0), "\u3042");
  EXPECT_EQ(text(rksj, 0x41), "A");

  const FontInfo jis = load({{10, "<< /Subtype /Type0 /BaseFont /F /Encoding /H /DescendantFonts [11 0 R] >>"},
                             {11, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>"}});
  // The /H CMap uses JIS row and cell numbers, each offset by 0x20: 0x2422 is row 4, cell 2, the
  // same hiragana A.
  EXPECT_EQ(text(jis, 0x2422), "\u3042");
  EXPECT_EQ(text(jis, 0x0041), "A");

  const FontInfo ucs2 = load("<< /Subtype /Type0 /BaseFont /F /Encoding /UniJIS-UCS2-H /DescendantFonts [] >>");
  // Under a UCS2 CMap the code is already the character.
  EXPECT_EQ(text(ucs2, 0x3042), "\u3042");
}

TEST(CharToUnicode, SymbolTablesAndBareIdentityFonts) {
  const FontInfo symbol = load("<< /Subtype /Type1 /BaseFont /ABCDEF+Symbol >>");
  // Symbol uses its own table, in which 0x61 is alpha and not 'a'; the subset tag doesn't get in
  // the way of recognising the font.
  EXPECT_EQ(text(symbol, 0x61), "\u03B1");
  EXPECT_EQ(text(symbol, 0xB5), "\u221E");

  const FontInfo bare = load("<< /Subtype /Type0 /BaseFont /Bare /Encoding /Identity-H /DescendantFonts [] >>");
  // With no map of any kind, the code itself is taken as Unicode. That is refused for a control
  // code such as 3, which becomes U+FFFD with a warning.
  EXPECT_EQ(text(bare, 0x4E00), "\u4E00");
  platform::log::CaptureSink sink(Level::Warn);
  EXPECT_EQ(text(bare, 0x0003), "\uFFFD");
  EXPECT_EQ(sink.messages(),
            std::vector<std::string>{"Type0 font 'Bare' using Identity encoding: CID 0x0003 could not be mapped to "
                                     "Unicode. Embedded font: 0 bytes."});
}

TEST(CharToUnicode, ToUnicodeAnswersAndInterceptions) {
  const FontInfo control = load({{10, "<< /Subtype /TrueType /BaseFont /F /ToUnicode 11 0 R >>"},
                                 {11, "", to_unicode_cmap("<00> <FF>", "<41> <0007>\n<42> <0009>")}});
  // A control character in ToUnicode is replaced by U+FFFD, but a tab is kept.
  EXPECT_EQ(text(control, 0x41), "\uFFFD");
  EXPECT_EQ(text(control, 0x42), "\t");

  // Both fonts map 0x41 to the plus-minus sign in ToUnicode and differ only in the glyph name. The
  // name "minus" overrides that answer; "plusminus" agrees with it, so it stands.
  const auto minus_font = [](std::string_view name) {
    return load({{10, fmt::format("<< /Subtype /Type1 /BaseFont /F /ToUnicode 11 0 R /Encoding << /Differences [65 /{}] >> >>",
                                  name)},
                 {11, "", to_unicode_cmap("<00> <FF>", "<41> <00B1>")}});
  };
  EXPECT_EQ(text(minus_font("minus"), 0x41), "\u2212");
  EXPECT_EQ(text(minus_font("plusminus"), 0x41), "\u00B1");

  const FontInfo ucs2 = load({{10, "<< /Subtype /Type0 /BaseFont /F /Encoding /UniGB-UCS2-H /ToUnicode 11 0 R "
                                   "/DescendantFonts [] >>"},
                              {11, "", to_unicode_cmap("<0000> <FFFF>", "<0041> <0041>")}});
  // Once a ToUnicode map is present, a code it lacks gives U+FFFD. The UCS2 font without such a
  // map, tested above, answers with the code itself.
  EXPECT_EQ(text(ucs2, 0x0042), "\uFFFD");

  // An Identity font whose ToUnicode misses: U+FFFD, except a space under
  // the Identity ordering.
  const std::string identity = "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode 11 0 R /DescendantFonts [12 0 R] >>";
  const FontInfo plain = load({{10, identity},
                               {11, "", to_unicode_cmap("<0000> <FFFF>", "<0041> <0041>")},
                               {12, "<< /Subtype /CIDFontType0 >>"}});
  EXPECT_EQ(text(plain, 0x4E00), "\uFFFD");
  const FontInfo ordering = load({{10, identity},
                                  {11, "", to_unicode_cmap("<0000> <FFFF>", "<0041> <0041>")},
                                  {12, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>"}});
  EXPECT_EQ(text(ordering, 0x20), " ");
  // Provenance describes the font as a whole, not one answer: the space just checked is not in the
  // ToUnicode map.
  EXPECT_EQ(ordering.text_provenance(), TextProvenance::ToUnicode);
}


// A stray symbol is one non-alphabetic character of U+00A1..U+00BF or
// U+2190..U+2BFF; the range edges and the alphabetic characters inside
// the ranges decide.
TEST(CharToUnicode, NonSensibleSymbolRanges) {
  // U+00AA, U+00B5 and U+00BA are letters inside the first range, and the circled letters U+24B6
  // and U+24D0 lie inside the second. The strings are UTF-8, so a single character may take three
  // bytes and the byte length can't be used to spot one.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"\u00A0", false}, {"\u00A1", true},  {"\u00B1", true},  {"\u00BF", true},  {"\u00C0", false},
      {"\u00AA", false}, {"\u00B5", false}, {"\u00BA", false}, {"\u218F", false}, {"\u2190", true},
      {"\u2212", true},  {"\u2BFF", true},  {"\u2C00", false}, {"\u24B6", false}, {"\u24D0", false},
      {"", false},       {"A", false},      {"7", false},      {"#", false},      {"\u00B1\u00B1", false},
      {"\u00B1A", false}, {"A\u00B1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_non_sensible_symbol(c.text), c.expected) << c.text;
}
TEST(UnicodeDecode, CharCodesByEncoding) {
  const auto codes = [](std::string_view bytes, const FontInfo& font) {
    std::vector<std::uint32_t> out;
    for (CharCode c : char_codes(bytes, &font)) out.push_back(c.code);
    return out;
  };
  const FontInfo identity = load("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>");
  // Pairs are read high byte first, and an odd last byte becomes a code of its own: 0x0041, then
  // 0x42.
  EXPECT_EQ(codes(std::string("\x00\x41\x42", 3), identity), (std::vector<std::uint32_t>{0x0041, 0x42}));
  const FontInfo rksj = load("<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [] >>");
  // 0x81 is a lead byte and takes 0x40 with it; 0x41 and 0xA0 stand alone. The final 0x81 has no
  // second byte left and is returned as it is rather than lost.
  EXPECT_EQ(codes("\x81\x40\x41\xA0\x81", rksj), (std::vector<std::uint32_t>{0x8140, 0x41, 0xA0, 0x81}));
  // The two-byte encoding name has no effect here, because the subtype is not Type0.
  const FontInfo type1 = load("<< /Subtype /Type1 /Encoding /Identity-H >>");
  EXPECT_EQ(codes("AB", type1), (std::vector<std::uint32_t>{0x41, 0x42}));

  // A name that merely contains "Identity" doesn't imply two-byte codes.
  const struct {
    std::string_view name;
    CodeWidthMode mode;
  } modes[] = {{"UniGB-UCS2-H", CodeWidthMode::TwoByte}, {"B5pc-H", CodeWidthMode::TwoByte},
               {"OneByteIdentityH", CodeWidthMode::OneByte}, {"WinAnsiEncoding", CodeWidthMode::OneByte}};
  for (const auto& m : modes) {
    FontInfo font;
    font.subtype = "Type0";
    font.encoding = font_encoding::Standard{std::string(m.name)};
    EXPECT_EQ(code_width_mode(&font), m.mode) << m.name;
  }
}

TEST(UnicodeDecode, NoFontUtf8CmapsAndControls) {
  {
    platform::log::CaptureSink sink(Level::Warn);
    // Without a font each byte is taken as Latin-1, so 0xE9 becomes U+00E9, with one warning for
    // the whole string.
    EXPECT_EQ(decode_text_bytes("A\xE9", nullptr, false), "A\u00E9");
    EXPECT_EQ(sink.messages(), std::vector<std::string>{
                                   "\u26A0\uFE0F  No font provided for 2 bytes, using Latin-1 fallback (PDF spec compliant)"});
  }
  const FontInfo utf8 = load("<< /Subtype /Type0 /Encoding /UniJIS-UTF8-H /DescendantFonts [] >>");
  // The two UTF-8 bytes C3 A9 are joined into the code 0xC3A9, which is then used as the
  // character; they are not decoded to U+00E9.
  EXPECT_EQ(decode_text_bytes("A\xC3\xA9", &utf8, false), "A\uC3A9");

  platform::log::CaptureSink sink(Level::Warn);
  // A lone surrogate can't be written as UTF-8, so it becomes a question mark with a warning.
  // Private-use values pass through unchanged.
  EXPECT_EQ(decode_unicode_code(0xD800), "?");
  EXPECT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(decode_unicode_code(0xE001), "\uE001");
}

TEST(FontWidths, StandardFontsAndSpaces) {
  const FontInfo helvetica = load("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_FLOAT_EQ(helvetica.glyph_width(65), 667.0f);
  EXPECT_FLOAT_EQ(helvetica.glyph_width(39), 222.0f);
  // Code 200 gets the default here, although the standard width table itself lists 333 for it
  // under Helvetica.
  EXPECT_FLOAT_EQ(helvetica.glyph_width(200), 550.0f);
  EXPECT_FLOAT_EQ(helvetica.simple_width(65), 667.0f);
  EXPECT_FLOAT_EQ(helvetica.simple_width(200), 550.0f);
  // Courier is monospaced, so even this code gets 600 instead of the default.
  EXPECT_FLOAT_EQ(load("<< /Subtype /Type1 /BaseFont /Courier-Bold >>").glyph_width(200), 600.0f);
  EXPECT_FLOAT_EQ(load("<< /Subtype /Type1 /BaseFont /ABCDEF+Times-Bold >>").glyph_width(65), 722.0f);
  // The file's own /Widths take precedence over the built-in 667.
  EXPECT_FLOAT_EQ(load("<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [100] >>").glyph_width(65), 100.0f);
  // A zero width for the space is replaced by 250; a caller measuring gaps in units of the space
  // width would otherwise work with zero.
  EXPECT_FLOAT_EQ(load("<< /Subtype /TrueType /BaseFont /F /FirstChar 32 /Widths [0] >>").space_width(), 250.0f);

  const FontInfo table = load("<< /Subtype /TrueType /BaseFont /F /FirstChar 250 /Widths [1 2 3 4 5 6 7 8] >>");
  // 255 is the sixth code from 250, hence 6. The array runs on to 257, past the last one-byte
  // code, and codes below 250 get the default.
  EXPECT_FLOAT_EQ(table.simple_width(255), 6.0f);
  EXPECT_FLOAT_EQ(table.simple_width(10), 550.0f);
}

TEST(FontCharMap, RadicalsUtf8OperandsAndUnmappedGlyphs) {
  const FontInfo radical = load({{10, "<< /Subtype /TrueType /BaseFont /F /ToUnicode 11 0 R >>"},
                                 {11, "", to_unicode_cmap("<00> <FF>", "<41> <2F08>\n<42> <FFFD>")}});
  // A Kangxi radical from ToUnicode is replaced by the ordinary ideograph it looks like, U+2F08 by
  // U+4EBA, so the text can be searched.
  EXPECT_EQ(font_char_map(radical, 0x41), "\u4EBA");

  auto shared = std::make_shared<const FontInfo>(load("<< /Subtype /TrueType /BaseFont /F >>"));
  std::string out;
  // The font is a simple one without ToUnicode, yet the six bytes form valid UTF-8 and are read as
  // two characters instead of six separate codes.
  ASSERT_TRUE(decode_glyph_codes(out, shared, "\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_EQ(out, "\u65E5\u672C");

  auto unmapped = std::make_shared<const FontInfo>(load({{10, "<< /Subtype /TrueType /BaseFont /F /ToUnicode 11 0 R >>"},
                                                         {11, "", to_unicode_cmap("<00> <FF>", "<42> <FFFD>")}}));
  out.clear();
  ASSERT_TRUE(decode_glyph_codes(out, unmapped, "B"));
  EXPECT_EQ(out, "");
  // The switch is shared state outside the font. Its previous value is kept and put back at the
  // end, where the call must also report that it was on. With it off, an unmapped glyph leaves no
  // trace in the text.
  const bool before = set_preserve_unmapped_glyphs(true);
  out.clear();
  ASSERT_TRUE(decode_glyph_codes(out, unmapped, "B"));
  EXPECT_EQ(out, "\uFFFD");
  // This decoder takes the choice as an argument.
  EXPECT_EQ(decode_text_bytes("B", unmapped.get(), true), "\uFFFD");
  EXPECT_TRUE(set_preserve_unmapped_glyphs(before));
}

// The one-code decoding of cached composite fonts against the string
// decoding of that code's bytes, each on a fresh font (so both meet the
// memo empty), over odd ToUnicode answers, missing maps and random codes.
TEST(UnicodeDecode, CompositeCodeMatchesStringDecoding) {
  // Each entry is an awkward answer: control characters, U+FFFD, two letters, a lone surrogate, a
  // radical, embedded zeros, an empty string. The text also ends the bfchar block to add a
  // bfrange, then opens a new bfchar block for the closing line that the builder appends.
  const std::string cmap = to_unicode_cmap(
      "<0000> <FFFF>",
      "<0041> <0041>\n<0042> <0007>\n<0043> <FFFD>\n<0044> <0066006C>\n<0045> <2212>\n<0046> <00B7>\n"
      "<0047> <0009>\n<0048> <D800>\n<0049> <2F08>\n<004A> <0041000700420000>\n<0020> <0020>\n<00FF> <00E9>\n"
      "<4E00> <4E00>\n<0050> <>\nendbfchar\n1 beginbfrange\n<0100> <03FF> <0061>\nendbfrange\n1 beginbfchar");
  struct Case {
    const char* name;
    std::vector<FixtureObject> objects;
  };
  const std::string identity_h =
      "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode 11 0 R /DescendantFonts [12 0 R] >>";
  const std::vector<Case> cases = {
      {"to_unicode", {{10, identity_h}, {11, "", cmap}, {12, "<< /Subtype /CIDFontType0 >>"}}},
      {"identity_ordering",
       {{10, identity_h},
        {11, "", cmap},
        {12, "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>"}}},
      {"no_to_unicode",
       {{10, "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [12 0 R] >>"},
        {12, "<< /Subtype /CIDFontType0 >>"}}},
      {"one_byte_cmap_vertical",
       {{10, "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-V /ToUnicode 11 0 R /DescendantFonts [] >>"},
        {11, "", to_unicode_cmap("<00> <FF>", "<41> <0042>\n<42> <0001>\n<43> <FFFD>")}}},
      {"empty_to_unicode", {{10, identity_h}, {11, "", std::string()}, {12, "<< /Subtype /CIDFontType0 >>"}}},
  };
  std::vector<std::uint32_t> codes;
  // Runs past 0x3FF, where the range in the map ends, so unmapped codes are covered as well.
  for (std::uint32_t c = 0; c < 0x500; ++c) codes.push_back(c);
  // The edges of the surrogate and private-use areas, and the last values that fit in two bytes.
  for (std::uint32_t c : {0x4E00u, 0xD7FFu, 0xD800u, 0xDFFFu, 0xE000u, 0xF8FFu, 0xFFFDu, 0xFFFEu, 0xFFFFu}) codes.push_back(c);
  // A fixed seed gives the same codes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 1500; ++i) codes.push_back(rng() & 0xFFFFu);
  for (const Case& c : cases) {
    for (const bool preserve : {false, true}) {
      // One font for each of the three functions, since a shared memo would let one of them answer
      // from what another had stored.
      const FontInfo by_string = load(c.objects);
      const FontInfo by_code = load(c.objects);
      const FontInfo by_map = load(c.objects);
      for (const std::uint32_t code : codes) {
        // Two bytes always; a lone last byte for the one-byte values.
        for (const std::size_t length : {std::size_t{2}, std::size_t{1}}) {
          // A single byte can't hold a larger code. 0x41 is tried as 00 41 and again as a lone 41,
          // and both have to match the same one-code result.
          if (length == 1 && code > 0xFF) continue;
          std::string bytes;
          if (length == 2) bytes.push_back(static_cast<char>(code >> 8));
          bytes.push_back(static_cast<char>(code & 0xFF));
          bool mapped = false;
          const std::string one = decode_composite_code(by_code, code, preserve, mapped);
          EXPECT_EQ(one, decode_text_bytes(bytes, &by_string, preserve)) << c.name << " code " << code << " " << preserve;
          // The flag tells whether the character map had an answer, which the decoded text alone
          // doesn't show.
          EXPECT_EQ(mapped, font_char_map(by_map, code).has_value()) << c.name << " code " << code;
        }
      }
    }
  }
}

TEST(FontCharMap, MemoStopsGrowingAtItsLimit) {
  const FontInfo font = load("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>");
  // Asks for 100 more distinct codes than the memo may hold.
  for (std::uint32_t code = 0; code < limits::kMaxCharCacheEntries + 100; ++code) (void)font_char_map(font, code + 0x10000);
  EXPECT_EQ(font.char_cache->size(), limits::kMaxCharCacheEntries);
  // This code came after the memo was full, so it isn't stored but must still be answered. The
  // literal fixes the limit at 65536: 0x10000 + 0x10000 + 50 is 0x20032.
  EXPECT_EQ(font_char_map(font, 0x10000 + limits::kMaxCharCacheEntries + 50), "\U00020032");
}

TEST(FontDict, Type0IsTheExactSubtype) {
  // Near misses in case, length, prefix and trailing space must all be refused, because the
  // subtype decides whether codes are read in pairs.
  const std::pair<std::string_view, bool> cases[] = {{"Type0", true},  {"Type1", false}, {"Type3", false},
                                                     {"type0", false}, {"Type0 ", false}, {"Type", false},
                                                     {"", false},      {"XType0", false}, {"Type00", false}};
  for (const auto& [subtype, type0] : cases) {
    FontInfo font;
    font.subtype = std::string(subtype);
    EXPECT_EQ(font.is_type0(), type0) << subtype;
  }
}

}  // namespace
}  // namespace pdf_kolim
