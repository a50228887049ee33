/*
 * Checks how a font's weight, standard family, symbolic flag and italic or monospaced style are
 * derived from its name and descriptor values. The weight tests run through a chain of sources in
 * which the first usable one decides. Other tests cover the name rules, the lowercasing they rest
 * on, and the reading of numbers from PDF objects. Some answers are stored in the FontInfo, so the
 * tests set its fields before asking.
 */
#include "pdf_kolim/fonts/font_classification.h"

#include <gtest/gtest.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_info.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

FontInfo font_named(std::string name) {
  FontInfo f;
  f.base_font = std::move(name);
  return f;
}

TEST(WeightClass, DescriptorFlagsNamesAndStems) {
  // An empty optional stands for a value the descriptor does not give.
  struct Case {
    std::string name;
    std::optional<std::int32_t> weight;
    std::optional<std::uint32_t> flags;
    std::optional<float> stem_v;
    std::uint16_t expected;
  };
  // An explicit weight beats the ForceBold flag (0x40000), and the flag beats the name:
  // "Foo-Light" with it gives 700. Weights go to the nearest hundred with ties downward, so 150
  // gives 100 and 151 gives 200, and -5 is raised to 100. Longer words must win over those inside
  // them, or "SemiBold" would count as Bold. StemV decides for "Foo-Regular": 700 from 120, 500
  // from 80, otherwise 400.
  const Case cases[] = {
      {"Foo", 150, {}, {}, 100},        {"Foo", 151, {}, {}, 200},          {"Foo", 250, {}, {}, 200},
      {"Foo", 251, {}, {}, 300},        {"Foo", 850, {}, {}, 800},          {"Foo", 851, {}, {}, 900},
      {"Foo", -5, {}, {}, 100},         {"Foo-Black", 300, 0x40000, {}, 300}, {"Foo-Light", {}, 0x40000, {}, 700},
      {"ABCDEF+Arial-BoldMT", {}, {}, {}, 700}, {"Foo-SemiBold", {}, {}, {}, 600}, {"Foo-DemiBold", {}, {}, {}, 600},
      {"Foo-Black", {}, {}, {}, 900},   {"Foo-Heavy", {}, {}, {}, 900},     {"Foo-ExtraBold", {}, {}, {}, 800},
      {"Foo-Medium", {}, {}, {}, 500},  {"Foo-ExtraLight", {}, {}, {}, 200}, {"Foo-Light", {}, {}, {}, 300},
      {"Foo-Thin", {}, {}, {}, 100},    {"Foo-Regular", {}, {}, 120.0f, 700}, {"Foo-Regular", {}, {}, 80.0f, 500},
      {"Foo-Regular", {}, {}, 79.9f, 400}, {"Foo-Regular", {}, {}, {}, 400}, {"FOO-BOLD", {}, {}, {}, 700},
  };
  for (const Case& c : cases) {
    FontInfo f = font_named(c.name);
    f.font_weight = c.weight;
    f.flags = c.flags;
    f.stem_v = c.stem_v;
    EXPECT_EQ(f.weight_class(), c.expected) << c.name << " " << c.weight.value_or(0);
  }
}

TEST(WeightClass, LogsItsDecisions) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_EQ(weight_class_of("Foo", {}, 0x40000, {}), 700);
  EXPECT_EQ(weight_class_of("Foo-Regular", {}, {}, 120.0f), 700);
  // A thin stem still logs the StemV message, although the result equals the plain default of 400.
  EXPECT_EQ(weight_class_of("Foo-Regular", {}, {}, 79.9f), 400);
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"Font 'Foo': ForceBold flag set (bit 19) → Bold",
                                                       "Font 'Foo-Regular': Using StemV analysis (StemV=120)",
                                                       "Font 'Foo-Regular': Using StemV analysis (StemV=79.9)"}));
}

TEST(StandardFontClass, ExactStandardNames) {
  const auto helv = classify_standard_font_name("ABCDEF+Helvetica-Oblique");
  ASSERT_TRUE(helv);
  // Oblique sets no italic field here, while is_italic_font_name accepts the same name.
  EXPECT_EQ(*helv, (StandardFontClass{.helvetica = true}));
  EXPECT_EQ(classify_standard_font_name("Times-BoldItalic"),
            (StandardFontClass{.times = true, .bold = true, .bold_italic = true, .italic = true}));
  EXPECT_EQ(classify_standard_font_name("Courier-Bold"), (StandardFontClass{.courier = true, .bold = true}));
  // Only exact, case-sensitive names count once a subset prefix is removed, and Symbol and
  // ZapfDingbats belong to none of the three families.
  for (std::string_view none : {"Helvetica-Narrow", "Times-New-Roman", "Symbol", "ZapfDingbats", "helvetica",
                                "Helvetica+", ""}) {
    EXPECT_FALSE(classify_standard_font_name(none)) << none;
  }
  const FontInfo f = font_named("XYZABC+Times-Bold");
  EXPECT_EQ(classify_standard_font(f), (StandardFontClass{.times = true, .bold = true}));
  // Asking through a const font still fills its stored class.
  EXPECT_NE(f.standard_font_class.get(), nullptr);
}

TEST(FontNames, SymbolicItalicMonospace) {
  FontInfo symbol = font_named("Symbol");
  EXPECT_TRUE(symbol.is_symbolic());
  // Flag 32 marks a font as nonsymbolic and overrides the name. The second answer differs from the
  // first, so the result cannot be stored from the earlier call.
  symbol.flags = 32;
  EXPECT_FALSE(symbol.is_symbolic());
  FontInfo dingbats = font_named("ABCDEF+ZapfDingbats");
  EXPECT_TRUE(dingbats.is_symbolic());
  FontInfo flagged = font_named("Arial");
  flagged.flags = 4;
  EXPECT_TRUE(flagged.is_symbolic());

  EXPECT_FALSE(is_italic_font_name(font_named("Helvetica")));
  EXPECT_TRUE(is_italic_font_name(font_named("ABCDEF+Helvetica-Oblique")));
  EXPECT_TRUE(is_italic_font_name("Foo-ITALIC"));

  for (std::string_view mono : {"Source Code Pro", "CMTT10", "Monotype Corsiva", "Courier", "OCR B", "LMMono10"}) {
    EXPECT_TRUE(is_monospace_font_name(mono)) << mono;
  }
  // The space matters: "OCR B" above is accepted, "OCRB" is not.
  for (std::string_view prop : {"OCRB", "Arial", "Helvetica"}) EXPECT_FALSE(is_monospace_font_name(prop)) << prop;
}

TEST(FontNames, FullUnicodeLowercasing) {
  EXPECT_EQ(lowercase_font_name("ÉTÉ-BOLD"), "été-bold");
  // A capital dotted I lower-cases to two characters, so "İtalic" holds "italic" only
  // after a combining mark; the full mapping is what the keyword tests see.
  EXPECT_EQ(lowercase_font_name("\u0130"), "i\u0307");
  // The letters before the hyphen are Greek, and the weight word after them must still be found.
  EXPECT_EQ(weight_class_of("ΑΒΓ-BOLD", {}, {}, {}), 700);
}

TEST(ReadNumbers, CollectAndResolve) {
  const std::vector<Object> items = {Object(500), Object(), Object(2.5), Object::name("x"), Object(-1)};
  // Integers and reals keep their order, negative ones included, while other objects are dropped.
  // Positions in the result therefore need not match the input: 2.5 moves from index 2 to index 1.
  EXPECT_EQ(collect_numbers(items), (std::vector<float>{500, 2.5f, -1}));
  EXPECT_TRUE(collect_numbers({}).empty());
}

}  // namespace
}  // namespace pdf_kolim
