/*
 * Runs fixed inputs through the text-layer heuristics, the font and script predicates, the enum
 * name lookups and XrefTable's merge and shift operations. Most tests loop over a local table of
 * cases and stream a label or name into the failure message, so one run reports every failing row.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf_kolim/text_layer.h"
#include "pdf_kolim/xref.h"
#include "test_text.h"

namespace pdf_kolim {
namespace {

using testing::repeat;

TEST(TextLayerTest, Assessment) {
  using R = ClassificationReason;
  struct Case {
    const char* label;
    std::string text;
    // std::nullopt means the text is accepted, or is too short to be judged.
    std::optional<R> expected;
  };
  // Neighbouring rows pin thresholds. 7 of 40 alphanumerics (17.5%) is rejected, while 8 of 40
  // (20%) passes. The 15 replacement characters pass because so short a text is not judged, yet 5
  // in 20 are reported. Ten Latin words averaging 1.1 letters are flagged, but two-character Han
  // words are not, since short words are normal there.
  const Case cases[] = {
      {"15 characters", repeat("\xef\xbf\xbd", 15), std::nullopt},
      {"5 of 20 replacement characters", repeat("\xef\xbf\xbd", 5) + "abcdefghijklmno", R::GlyphMappingMissing},
      {"ten short Latin words", "a b c d e f g h i jj", R::GlyphMappingMissing},
      {"ten short Han words", "\xe4\xb8\xad\xe6\x96\x87 \xe4\xb8\xad\xe5\x9b\xbd \xe6\x96\x87\xe5\xad\x97 "
                              "\xe6\xb1\x89\xe5\xad\x97 \xe5\xad\xa6\xe4\xb9\xa0 \xe5\xb7\xa5\xe4\xbd\x9c "
                              "\xe7\x94\x9f\xe6\xb4\xbb \xe6\x97\xb6\xe9\x97\xb4 \xe6\x9c\x8b\xe5\x8f\x8b "
                              "\xe5\xae\xb6\xe5\xba\xad",
       std::nullopt},
      {"four repeats in eight words", "alpha alpha bravo bravo delta delta gamma gamma", R::TextLayerBelowThreshold},
      {"7 of 40 alphanumerics", "abcdefg" + std::string(33, '.'), R::TextLayerBelowThreshold},
      {"8 of 40 alphanumerics", "abcdefgh" + std::string(32, '.'), std::nullopt},
      {"plain prose", "The quick brown fox jumps over the lazy dog near the river bank", std::nullopt},
      {"non-Latin letters count", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80 "
                                  "\xd0\xba\xd0\xb0\xd0\xba \xd0\xb4\xd0\xb5\xd0\xbb\xd0\xb0",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(assess_text_layer(c.text), c.expected) << c.label;
}

TEST(TextLayerTest, CjkAndSymbolicNames) {
  // Spaces are not counted: two of three characters are Han here. Counting the space would give
  // two of four, which the next line shows is not enough.
  EXPECT_TRUE(is_mostly_cjk("\xe4\xb8\xad\xe6\x96\x87 a"));
  EXPECT_FALSE(is_mostly_cjk("\xe4\xb8\xad\xe6\x96\x87 ab"));  // exactly half
  EXPECT_FALSE(is_mostly_cjk("\xe4\xb8\xad ab"));
  // With nothing left to count, the answer must be false.
  EXPECT_FALSE(is_mostly_cjk("   "));
  struct Case {
    const char* name;
    bool symbolic;
  };
  // A prefix up to the plus sign is ignored whatever its length, as the three-letter one shows.
  // The rest must match exactly, including case and without a style suffix.
  const Case cases[] = {{"ABCDEF+Symbol", true}, {"Symbol", true},        {"ABC+ZapfDingbats", true},
                        {"Symbol,Bold", false},  {"symbol", false},       {"SymbolMT", false}};
  for (const auto& c : cases) EXPECT_EQ(is_symbolic_font_name(c.name), c.symbolic) << c.name;
}

TEST(TextLayerTest, ClassificationNames) {
  EXPECT_EQ(classification_reason_name(ClassificationReason::TextLayerBelowThreshold), "text_layer_below_threshold");
  // The numeric values are pinned as well as the names, so inserting an enumerator ahead of these
  // breaks the test.
  EXPECT_EQ(static_cast<int>(ClassificationReason::TextLayerBelowThreshold), 3);
  EXPECT_EQ(static_cast<int>(ClassificationReason::GlyphMappingMissing), 4);
  EXPECT_EQ(classification_reason_from_name("empty"), ClassificationReason::Empty);
  EXPECT_EQ(page_kind_name(PageKind::ImageText), "image_text");
  EXPECT_EQ(page_kind_from_name("scanned"), PageKind::Scanned);
  EXPECT_FALSE(page_kind_from_name("Scanned"));
}

TEST(XrefTableTest, MergeAndShift) {
  XrefTable newer;
  newer.insert(1, {XrefEntryType::Uncompressed, 100, 0, true});
  XrefTable older;
  older.insert(1, {XrefEntryType::Uncompressed, 50, 0, true});
  older.insert(2, {XrefEntryType::Compressed, 9, 3, true});
  older.insert(3, {XrefEntryType::Free, 0, 65535, false});
  older.trailer = Dictionary{{"Size", Object(4)}};
  // Entries already present win, so object 1 stays at 100 while 2 and 3 are added. The older
  // trailer is taken over because newer has none.
  newer.merge(std::move(older));
  ASSERT_EQ(newer.size(), 3u);
  EXPECT_EQ(newer.get(1)->offset, 100u);
  ASSERT_TRUE(newer.trailer);
  // A shift moves file positions: 100 becomes 90. For a compressed entry the same field holds the
  // number of its object stream, so 9 must stay.
  newer.shift_offsets(-10);
  EXPECT_EQ(newer.get(1)->offset, 90u);
  EXPECT_EQ(newer.get(2)->offset, 9u);
  EXPECT_EQ(xref_entry_type_name(XrefEntryType::Compressed), "Compressed");
}

}  // namespace
}  // namespace pdf_kolim
