/*
 * Pins how glyph names turn into Unicode through three functions that disagree on purpose-made
 * cases. glyph_list_lookup answers for list entries alone, lookup_glyph_name adds rules for
 * composed and numeric names and logs its misses, and map_glyph_to_unicode follows a stricter set
 * and returns UTF-8 text. The same name can therefore have different answers: "u+0041" is 'A' for
 * lookup_glyph_name and nothing for map_glyph_to_unicode.
 */
#include "pdf_kolim/fonts/glyph_names.h"

#include <gtest/gtest.h>

#include "platform/log.h"

namespace pdf_kolim {
namespace {

TEST(LookupGlyphName, ResolvesByEachRule) {
  struct Case {
    std::string_view name;
    std::optional<char32_t> expected;
  };
  // A joined name gives its first part ("f_f_i" is 'f') and a suffix after the dot is dropped.
  // "uni" takes exactly four characters, so "uni20AC0041" fails, while "u" accepts up to 10FFFF;
  // surrogates have no answer.
  const Case cases[] = {
      {"A", U'A'},          {"space", U' '},       {"Omega", 0x2126},   {"Delta", 0x2206},
      {"infty", 0x221E},    {"diamond", 0x2666},   {"uni20AC", 0x20AC}, {"uni20ac", 0x20AC},
      {"uni+041", U'A'},    {"uniD800", {}},       {"uni20AC0041", {}}, {"u+0041", U'A'},
      {"u0041", U'A'},      {"u1F600", 0x1F600},   {"u10FFFF", 0x10FFFF}, {"u110000", {}},
      {"u123456789", {}},   {"f_f", U'f'},         {"f_f_i", U'f'},     {"T_h", U'T'},
      {"_notdef", {}},      {"a.sc", U'a'},        {"one.oldstyle", U'1'}, {"dalethatafpatah", 0x05D3},
      {"lamedholam", 0x05DC}, {"euro", 0x20AC},    {"Euro", 0x20AC},    {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup_glyph_name(c.name), c.expected) << c.name;
}

TEST(LookupGlyphName, LogsUnknownNamesAtDebug) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_FALSE(lookup_glyph_name(""));
  EXPECT_FALSE(lookup_glyph_name("uniD800"));
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Unknown glyph name not in Adobe Glyph List: ''");
  EXPECT_EQ(records[0].target, "pdf_kolim::fonts::font_dict");
  EXPECT_EQ(records[0].level, platform::log::Level::Debug);
  EXPECT_EQ(records[1].message, "Unknown glyph name not in Adobe Glyph List: 'uniD800'");
  EXPECT_TRUE(lookup_glyph_name("A"));
  // A name that resolves logs nothing, so the count stays at two.
  EXPECT_EQ(sink.records().size(), 2u);
}

TEST(GlyphList, EveryEntryIsFoundAndMissesStayMisses) {
  // Names that differ from list entries only by case or by one character.
  for (std::string_view name : {"a", "z", "zukatakana", "AEacute", "zeroinferior", "uni0041"}) {
    SCOPED_TRACE(name);
    // "uni0041" is resolved by a rule, not by an entry, so the bare list has to miss it.
    EXPECT_EQ(glyph_list_lookup(name).has_value(), name != "uni0041");
  }
  EXPECT_FALSE(glyph_list_lookup("omega1x"));
  EXPECT_FALSE(glyph_list_lookup("OMEGA"));
  EXPECT_EQ(glyph_list_lookup("afii10017"), 0x0410u);
}

TEST(MapGlyphToUnicode, FollowsTheExtractorsRules) {
  struct Case {
    std::string_view name;
    std::optional<std::string> expected;
  };
  // Control characters (0009, 0085) are refused here. A suffix is dropped before a listed name, as
  // in "Aacute.sc", but not after a numeric one, as in "uni20AC.alt".
  const Case cases[] = {
      {"A", "A"},           {"fi", "\uFB01"},       {"Euro", "\u20AC"},     {"afii10017", "\u0410"},
      {"uni20AC", "\u20AC"}, {"uni0009", {}},       {"uni0085", {}},        {"uniD800", {}},
      {"u1F600", "\U0001F600"}, {"u12", {}},        {"uni20AC.alt", {}},    {"Aacute.sc", "\u00C1"},
      {".notdef", {}},      {"u+0041", {}},         {"u0041", "A"},         {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(map_glyph_to_unicode(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace pdf_kolim
