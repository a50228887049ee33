#include "pdf_kolim/page_predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf_kolim/cjk_break.h"
#include "pdf_kolim/decode_array.h"
#include "pdf_kolim/script_digits.h"
#include "pdf_kolim/token_bag.h"

namespace pdf_kolim {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TextSpan span(std::string text, float x, float y, float w = 10, float h = 10) {
  TextSpan s;
  s.text = std::move(text);
  s.bbox = {x, y, w, h};
  return s;
}

std::vector<std::vector<std::string>> grid(std::vector<std::string> cells, std::size_t columns = 3) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < cells.size(); i += columns)
    rows.emplace_back(cells.begin() + i, cells.begin() + std::min(cells.size(), i + columns));
  return rows;
}

TEST(LooksLikeProse, Thresholds) {
  std::vector<std::string> cells(12, "Value");
  for (int i = 0; i < 4; ++i) cells[i] = "Item,";
  EXPECT_TRUE(looks_like_prose(grid(cells)));  // 4 > 0.12 x 12
  cells.assign(12, "Value");
  cells[0] = "Item;";
  EXPECT_FALSE(looks_like_prose(grid(cells)));  // 1 < 1.44
  for (int i = 0; i < 4; ++i) cells[i] = "lower";
  EXPECT_TRUE(looks_like_prose(grid(cells)));  // 4 > 3
  cells.assign(12, "Value");
  cells[0] = cells[1] = ". . .";
  EXPECT_TRUE(looks_like_prose(grid(cells)));  // 2 > 1.2
  // Nine non-empty cells never count, whatever they hold; blank cells are
  // ignored.
  std::vector<std::string> nine(9, "and,");
  nine.insert(nine.end(), {"", "  ", "\u3000"});
  EXPECT_FALSE(looks_like_prose(grid(nine)));
}

TEST(CjkBreakRule, Table) {
  struct Case {
    char32_t previous, next;
    BoundaryDecision expected;
  };
  const Case cases[] = {
      {U'漢', U'か', BoundaryDecision::NoBoundary},  // kanji, hiragana
      {U'か', U'한', BoundaryDecision::Undecided},   // hiragana, Hangul
      {U'A', U'漢', BoundaryDecision::Boundary},     // Latin, kanji
      {U'漢', U'\u3063', BoundaryDecision::NoBoundary},  // small tsu
      {U'A', U'\u3063', BoundaryDecision::NoBoundary},
      {U'A', U'B', BoundaryDecision::Undecided},
      {U'漢', U'A', BoundaryDecision::Boundary},
      {U'か', U'き', BoundaryDecision::Undecided},  // same class
      {U'漢', U'\u3400', BoundaryDecision::Undecided},  // two Han classes
      {U'\U00020000', U'カ', BoundaryDecision::NoBoundary},
      {U'ｶ', U'か', BoundaryDecision::NoBoundary},
      {U'\u3190', U'漢', BoundaryDecision::Undecided},  // Kanbun
  };
  for (const auto& c : cases)
    EXPECT_EQ(cjk_break_class_rule(c.next, cjk_script_class(c.previous), cjk_script_class(c.next)), c.expected)
        << std::hex << static_cast<std::uint32_t>(c.previous) << " " << static_cast<std::uint32_t>(c.next);
}

TEST(TokenBag, CoversWords) {
  {
    TokenBag bag{{"hello world", 1}};
    const std::vector<WordCount> words{{"world", 1}};
    EXPECT_FALSE(bag_covers_words(bag, words, false));
    EXPECT_EQ(bag, (TokenBag{{"hello world", 1}}));
    EXPECT_TRUE(bag_covers_words(bag, words, true));
    EXPECT_EQ(bag, (TokenBag{{"hello ", 1}}));
  }
  {
    TokenBag bag{{"a", 2}, {"b", 1}};
    EXPECT_TRUE(bag_covers_words(bag, std::vector<WordCount>{{"a", 2}}, false));
    EXPECT_EQ(bag, (TokenBag{{"b", 1}}));
    EXPECT_FALSE(bag_covers_words(bag, std::vector<WordCount>{{"b", 1}, {"c", 1}}, true));
    EXPECT_EQ(bag, (TokenBag{{"b", 1}}));  // unchanged on failure
  }
  {
    // Spelt from pieces, and a huge count ends as soon as the bag runs dry.
    TokenBag bag{{"ab", 1}, {"c", 1}};
    EXPECT_TRUE(bag_covers_words(bag, std::vector<WordCount>{{"abc", 1}}, true));
    EXPECT_TRUE(bag.empty());
    TokenBag small{{"x", 3}};
    EXPECT_FALSE(bag_covers_words(small, std::vector<WordCount>{{"x", SIZE_MAX}}, true));
    EXPECT_TRUE(bag_covers_words(small, std::vector<WordCount>{{"", SIZE_MAX}}, true));
  }
}

TEST(TokenBag, ComposeBacktracks) {
  TokenBag bag{{"ab", 1}, {"a", 1}, {"bc", 1}};
  std::vector<std::string> used;
  EXPECT_TRUE(compose_from_bag(bag, "abc", used));
  EXPECT_EQ(used, (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(bag, (TokenBag{{"ab", 1}, {"a", 0}, {"bc", 0}}));
  used.clear();
  EXPECT_TRUE(compose_from_bag(bag, "", used));
  EXPECT_FALSE(compose_from_bag(bag, "abab", used));
  EXPECT_TRUE(used.empty());
  EXPECT_EQ(bag, (TokenBag{{"ab", 1}, {"a", 0}, {"bc", 0}}));
}

TEST(TokenBag, ComposeGivesUpAfterItsBudget) {
  TokenBag bag;
  for (int n = 1; n <= 40; ++n) bag[std::string(n, 'a')] = 1;
  const TokenBag before = bag;
  std::vector<std::string> used;
  EXPECT_FALSE(compose_from_bag(bag, std::string(60, 'a') + "b", used));
  EXPECT_TRUE(used.empty());
  EXPECT_EQ(bag, before);
}

TEST(ScriptDigits, Maps) {
  EXPECT_EQ(to_subscript_char('0'), U'\u2080');
  EXPECT_EQ(to_subscript_char('9'), U'\u2089');
  EXPECT_EQ(to_subscript_char('('), U'\u208D');
  EXPECT_EQ(to_subscript_char('='), U'\u208C');
  EXPECT_EQ(to_superscript_char('1'), U'\u00B9');
  EXPECT_EQ(to_superscript_char('2'), U'\u00B2');
  EXPECT_EQ(to_superscript_char('3'), U'\u00B3');
  EXPECT_EQ(to_superscript_char('4'), U'\u2074');
  EXPECT_EQ(to_superscript_char('0'), U'\u2070');
  EXPECT_EQ(to_superscript_char('-'), U'\u207B');
  EXPECT_FALSE(to_subscript_char('a'));
  EXPECT_FALSE(to_superscript_char(U'\u2070'));
}

TEST(NumberedMarker, Table) {
  const std::vector<std::string> words{"12.", "3)Intro", "1234.", "12", ".5", "7.x", "123)"};
  const bool expected[] = {true, true, false, false, false, true, true};
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(is_numbered_marker(words, i), expected[i]) << words[i];
  EXPECT_FALSE(is_numbered_marker(words, 99));
}

TEST(SpanTests, OpenBand) {
  const std::vector<TextSpan> spans{span("a", 0, 30), span("b", 0, 100), span("c", 0, 31.6f), span("d", 0, kNaN)};
  EXPECT_TRUE(span_in_open_band(spans, 0, 50, {}, {}, 0));
  EXPECT_FALSE(span_in_open_band(spans, 0, 100, {}, {}, 1));   // on the limit
  EXPECT_FALSE(span_in_open_band(spans, 0, 50, {10}, {}, 0));  // row 30 / 3 = 10
  EXPECT_FALSE(span_in_open_band(spans, 0, 50, {11}, {}, 2));  // 31.6 / 3 rounds to 11
  EXPECT_TRUE(span_in_open_band(spans, 0, 50, {10}, {}, 2));
  EXPECT_FALSE(span_in_open_band(spans, 0, 50, {}, {0}, 0));
  EXPECT_FALSE(span_in_open_band(spans, 0, 50, {}, {}, 3));
  EXPECT_FALSE(span_in_open_band(spans, 0, 50, {}, {}, 9));
}

TEST(SpanTests, RepeatedMarginText) {
  const std::unordered_set<std::string> repeated{"page of"};
  EXPECT_TRUE(is_repeated_margin_text(1000, repeated, "Page 3 of 9", {0, 900, 10, 10}));
  EXPECT_TRUE(is_repeated_margin_text(1000, repeated, "PAGE  4 of 9", {0, 100, 10, 10}));
  EXPECT_FALSE(is_repeated_margin_text(1000, repeated, "Page 3 of 9", {0, 500, 10, 10}));
  EXPECT_FALSE(is_repeated_margin_text(1000, repeated, "Chapter", {0, 900, 10, 10}));
}

TEST(SpanTests, OutsideTableRegions) {
  const std::vector<TableRegion> regions{{{100, 100, 50, 50}, true}, {{300, 300, 50, 50}, false}};
  EXPECT_FALSE(span_outside_table_regions(regions, span("x", 110, 110)));
  EXPECT_FALSE(span_outside_table_regions(regions, span("x", 100, 150 + 14 - 5)));  // within the 14 above
  EXPECT_TRUE(span_outside_table_regions(regions, span("x", 100, 150 + 14 - 4)));
  EXPECT_TRUE(span_outside_table_regions(regions, span("x", 310, 310)));  // not a table region
  EXPECT_FALSE(span_outside_table_regions(regions, span("  ", 500, 500)));
  EXPECT_FALSE(span_outside_table_regions(regions, span("x", 500, 500, 0)));
  EXPECT_FALSE(span_outside_table_regions(regions, span("x", kNaN, 500)));
  EXPECT_FALSE(span_outside_table_regions(regions, span("x", 500, 500, INFINITY)));
}

TEST(SpanTests, Counts) {
  const std::vector<TextSpan> spans{span("a", 0, 0), span("b", 290, 0), span("c", 400, 0), span("d", -9000, 0)};
  EXPECT_EQ(count_spans_left_of(spans, 0, 300), 2u);  // centres 5 and 295; -8995 is too far
  const std::vector<std::string> texts{"foo", "", "bar", "baz"};
  EXPECT_EQ(count_contained_texts(texts, "foo bar"), 3u);
}

TEST(IdentityDecode, Table) {
  using D = DecodeArray;
  EXPECT_FALSE(is_identity_decode(D{{0, 1}, {0, 1}, {0, 1}}));
  EXPECT_EQ(is_identity_decode(D{{1, 0}}), (D{{1, 0}}));
  EXPECT_FALSE(is_identity_decode(D{{-0.0f, 1}}));
  EXPECT_EQ(is_identity_decode(D{{kNaN, 1}})->size(), 1u);
  EXPECT_FALSE(is_identity_decode(D{}));
  EXPECT_EQ(is_identity_decode(D{{0, 1}, {0, 0.5f}}), (D{{0, 1}, {0, 0.5f}}));
  EXPECT_FALSE(is_identity_decode(std::nullopt));
}

}  // namespace
}  // namespace pdf_kolim
