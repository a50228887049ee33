/*
 * Feeds small stylesheets and style attributes through the CSS reader and checks the rules, flags
 * and cascade that come out. parse_css_stylesheet appends to a RuleSet, whose resolve combines the
 * stored rules with an optional style attribute; parse_inline_style_flags reads declarations on
 * their own. Rule order matters throughout, because it settles ties between equal priorities.
 */
#include <gtest/gtest.h>

#include "shared/html/css.h"

namespace dovrel::html {
namespace {

std::vector<StyleRule> rules_of(std::string_view css) {
  RuleSet set;
  parse_css_stylesheet(set, css);
  return set.rules();
}

TEST(CssRules, CommentsAndSelectorForms) {
  EXPECT_TRUE(rules_of("/* only a comment */").empty());
  EXPECT_TRUE(rules_of("/* unclosed p { font-weight: bold }").empty());
  EXPECT_EQ(rules_of("/*/ still comment */ p { font-weight: bold }").size(), 1u);
  const auto three = rules_of("P, .Note, em.x { font-style: italic }");
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].element, "p");
  // An element adds 1 and a class adds 10, so em.x scores 11. Element names are lower-cased, class
  // names keep their case.
  EXPECT_EQ(three[0].priority, 1u);
  EXPECT_EQ(three[1].cls, "Note");
  EXPECT_EQ(three[1].priority, 10u);
  EXPECT_EQ(three[2].priority, 11u);
  EXPECT_TRUE(rules_of("div p, a:hover, a[href] { font-weight: bold }").empty());
  EXPECT_TRUE(rules_of("p { color: red; margin: 0 }").empty());
  const auto both = rules_of("p { font-weight: bold !important; font-style: italic }");
  ASSERT_EQ(both.size(), 2u);
  // An important declaration adds 1000000 to the element's 1. It lands at index 1 although it is
  // written first: the block's normal rule is stored ahead of its important one.
  EXPECT_EQ(both[1].priority, 1000001u);
}

TEST(CssRules, DeclarationValues) {
  struct Case {
    std::string_view text;
    DeclaredStyle normal, important;
  };
  const Tri U = Tri::Unset, N = Tri::Off, Y = Tri::On;
  // Flags run bold, italic, strikethrough, then one that stays Unset here; the last value is
  // display, On for none. Numeric weights turn bold at 600, so 599 gives Off.
  const Case cases[] = {
      {"font-weight: 700 ! important", {}, {{Y, U, U, U}, U}},
      {"font-weight: 700 !loud", {{Y, U, U, U}, U}, {}},
      {"font-weight: bold; font-weight: normal", {{N, U, U, U}, U}, {}},
      {"font-weight: 599", {{N, U, U, U}, U}, {}},
      {"font-weight: +600", {{Y, U, U, U}, U}, {}},
      {"font-weight: 700px", {{N, U, U, U}, U}, {}},
      {"text-decoration: underline", {}, {}},
      {"text-decoration: underline line-through", {{U, U, Y, U}, U}, {}},
      {"text-decoration-line: none", {{U, U, N, U}, U}, {}},
      {"FONT-STYLE: Oblique; display: NONE", {{U, Y, U, U}, Y}, {}},
      {"display: block", {{U, U, U, U}, N}, {}},
  };
  for (const Case& c : cases) {
    const InlineStyle got = parse_inline_style_flags(c.text);
    EXPECT_EQ(got.normal, c.normal) << c.text;
    EXPECT_EQ(got.important, c.important) << c.text;
  }
}

TEST(CssRules, Cascade) {
  RuleSet set;
  parse_css_stylesheet(set, "p { font-weight: normal !important } .x { font-style: italic } "
                            ".y { font-style: normal } .Z { text-decoration: line-through } em { font-weight: normal }");
  // Important rule beats the style attribute's normal bold.
  EXPECT_EQ(set.resolve("p", "", "font-weight: bold").flags.bold, Tri::Off);
  // The style attribute beats a normal rule.
  EXPECT_EQ(set.resolve("em", "", "font-weight: bold").flags.bold, Tri::On);
  // Equal priority: the later rule wins whatever the class order.
  EXPECT_EQ(set.resolve("span", "y x", std::nullopt).flags.italic, Tri::Off);
  // Classes are case-sensitive.
  EXPECT_EQ(set.resolve("span", "z", std::nullopt).flags.strikethrough, Tri::Unset);
  EXPECT_EQ(set.resolve("span", "Z", std::nullopt).flags.strikethrough, Tri::On);
  // A later sheet wins ties over an earlier one.
  parse_css_stylesheet(set, ".x { font-style: normal }");
  EXPECT_EQ(set.resolve("span", "x", std::nullopt).flags.italic, Tri::Off);
}

TEST(CssRules, RuleSetKeepsTheFirstHundredThousandRules) {
  std::string css;
  // Classes run from c0 to c100004: c99999 is the last rule kept and c100000 the first of the five
  // dropped.
  for (int i = 0; i < 100005; ++i) css += ".c" + std::to_string(i) + "{font-weight:bold}";
  RuleSet set;
  parse_css_stylesheet(set, css);
  EXPECT_EQ(set.size(), RuleSet::kMaxRules);
  EXPECT_EQ(set.dropped(), 5u);
  EXPECT_EQ(set.resolve("p", "c99999", std::nullopt).flags.bold, Tri::On);
  EXPECT_EQ(set.resolve("p", "c100000", std::nullopt).flags.bold, Tri::Unset);
}

}  // namespace
}  // namespace dovrel::html
