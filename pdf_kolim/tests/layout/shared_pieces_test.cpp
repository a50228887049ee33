/*
 * Checks small helpers against fixed expected values: font width and code lookups, the dictionary
 * of a sound annotation, row keys of spans, and printed names. The font test draws on a builder
 * that makes one two-byte font and one single-byte font, while the other tests set up their input
 * in place. No state passes between the tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fonts/page_font_metrics.h"
#include "layout/distinct_row_keys.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/pdfx_level.h"
#include "text/display_names.h"
#include "writer/sound_annotation.h"

namespace pdf_kolim {
namespace {

PageFontMap fonts() {
  PageFontMap map;
  auto cid = std::make_shared<FontInfo>();
  cid->subtype = "Type0";
  cid->encoding = font_encoding::Identity{};
  // The only CID width sits at the top of the 16-bit range. Code 70'000 wrapped to 16 bits would
  // be 4464, which has no entry here, so reading 777 tells capping from wrapping.
  cid->cid_widths = std::unordered_map<std::uint16_t, float>{{0xFFFF, 777.0F}};
  map["F0"] = cid;
  auto simple = std::make_shared<FontInfo>();
  simple->subtype = "Type1";
  simple->first_char = 32;
  // Index 0 belongs to first_char, so this single entry is the width of code 32.
  simple->widths = std::vector<float>{278.0F};
  map["F1"] = simple;
  return map;
}

TEST(PageFontMetrics, WidthsCodesAndFontKinds) {
  const PageFontMap map = fonts();
  const PageFontMetrics metrics(map);
  EXPECT_EQ(metrics.glyph_width("F0", 70'000), 777.0F);  // capped at 0xFFFF
  EXPECT_EQ(metrics.glyph_width("F1", 32), 278.0F);
  EXPECT_EQ(metrics.glyph_width("missing", 32), 1000.0F);

  // Bytes pair up high byte first, 01 02 giving 0x0102, and the odd third byte yields no code.
  const auto two = metrics.char_codes("F0", std::string("\x01\x02\x03", 3));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].first, 0x0102u);
  EXPECT_EQ(two[0].second, std::string("\x01\x02", 2));
  EXPECT_EQ(metrics.char_codes("F1", "ab").size(), 2u);

  EXPECT_FALSE(metrics.is_word_space("F0", 32));
  EXPECT_TRUE(metrics.is_word_space("F1", 32));
  EXPECT_FALSE(metrics.is_word_space("F1", 33));
  EXPECT_FALSE(metrics.is_simple_font("F0"));
  EXPECT_TRUE(metrics.is_simple_font("F1"));
  EXPECT_FALSE(metrics.is_simple_font("missing"));
  EXPECT_TRUE(metrics.is_decodable_font("F0"));
  EXPECT_FALSE(metrics.is_decodable_font("missing"));
  // Of these three calls only the Type0 font with true gives false; changing either the flag or
  // the font turns the result to true.
  EXPECT_FALSE(metrics.two_byte_guard("F0", true));
  EXPECT_TRUE(metrics.two_byte_guard("F0", false));
  EXPECT_TRUE(metrics.two_byte_guard("F1", true));
}

TEST(SoundAnnotation, EntriesByWhatIsSet) {
  SoundAnnotation plain;
  plain.rect = {10, 20, 30, 40};
  const Dictionary d = sound_annotation_dict(plain);
  EXPECT_EQ(*d.get("Subtype"), Object::name("Sound"));
  EXPECT_EQ(*d.get("Name"), Object::name("Speaker"));
  // The input holds x, y, width and height, but the entry holds two corners: 10 + 30 = 40 and 20 +
  // 40 = 60.
  EXPECT_EQ(*d.get("Rect"), Object(Array{Object::real(10), Object::real(20), Object::real(40), Object::real(60)}));
  EXPECT_FALSE(d.contains("F"));
  EXPECT_FALSE(d.contains("Contents"));

  SoundAnnotation full = plain;
  full.mic_icon = true;
  full.flags = 4;
  full.contents = "caf\u00e9";
  full.title = "\u4e2d";
  const Dictionary f = sound_annotation_dict(full);
  EXPECT_EQ(*f.get("Name"), Object::name("Mic"));
  EXPECT_EQ(*f.get("F"), Object::integer(4));
  // Text that fits one byte per character is written that way, so the two UTF-8 bytes of the
  // accented e become E9. The title's character does not fit and becomes big-endian UTF-16 after
  // the mark FE FF.
  EXPECT_EQ(*f.get("Contents"), Object::string("caf\xe9"));
  EXPECT_EQ(*f.get("T"), Object::string("\xfe\xff\x4e\x2d"));
  EXPECT_FALSE(f.contains("M"));
}

TEST(DistinctRowKeys, RoundedBandsOnce) {
  std::vector<TextSpan> spans(5);
  const float ys[] = {10.0F, 10.4F, 11.0F, NAN, -4.5F};
  for (std::size_t i = 0; i < 5; ++i) spans[i].bbox.y = ys[i];
  const std::size_t first_three[] = {0, 1, 2};
  // The expected keys match y / 3 rounded to nearest: 3.33 and 3.47 share key 3, and 3.67 gives 4.
  EXPECT_EQ(distinct_row_keys(spans, first_three), (std::vector<std::int32_t>{3, 4}));
  const std::size_t all[] = {4, 3, 2, 9};
  // Keys come out ascending whatever the index order. Here -1.5 rounds to -2, NaN gets key 0, and
  // index 9, past the five spans, adds nothing.
  EXPECT_EQ(distinct_row_keys(spans, all), (std::vector<std::int32_t>{-2, 0, 4}));
}

TEST(DisplayNames, PrintedForms) {
  EXPECT_EQ(artifact_type_debug(ArtifactType::PaginationPageNumber), "Pagination(PageNumber)");
  EXPECT_EQ(artifact_type_debug(ArtifactType::Background), "Background");
  EXPECT_EQ(cjk_collection_name(CjkCollection::CNS1), "AdobeCNS1");
  EXPECT_EQ(mcid_scope_debug(McidScope{McidScope::Page{3}}), "Page(3)");
  EXPECT_EQ(mcid_scope_debug(McidScope{McidScope::Form{{12, 0}}}), "Form(ObjectRef { id: 12, gen: 0 })");
  EXPECT_EQ(pdfx_level_name(PdfXLevel::X1a2001), "PDF/X-1a:2001");
  EXPECT_EQ(pdfx_level_name(PdfXLevel::X5pg), "PDF/X-5pg");
  // Number first, then the printed scope: "Form(...)" < "Page(...)".
  const McidScope page{McidScope::Page{0}}, form{McidScope::Form{{5, 0}}};
  // By scope alone the page key would sort after the form key, so this result shows that the
  // number decides first.
  EXPECT_LT(compare_marked_content_keys(1, page, 2, form), 0);
  EXPECT_GT(compare_marked_content_keys(2, page, 2, form), 0);
  EXPECT_EQ(compare_marked_content_keys(2, page, 2, page), 0);
}

}  // namespace
}  // namespace pdf_kolim
