/*
 * Checks the CSS selector engine against small parsed documents: which selectors parse, which
 * elements they match and in what order. A helper turns each match into a readable label, so one
 * expected list covers both the choice of nodes and their order. The second test skips the labels
 * and runs on a very deep tree, where only the number of matches counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parse.h"
#include "parser/selector.h"

namespace vornet {
namespace {

// Matches as a list of "name#index-of-first-text" labels, in document order.
std::vector<std::string> select(const ParsedDocument& doc, const char* selector) {
  std::vector<std::string> out;
  const auto list = SelectorList::parse(selector);
  // A refused selector gives one marker entry, so it cannot be mistaken for a selector that parses
  // and matches nothing.
  if (!list) return {"(no parse)"};
  for (const NodeId id : select_all(doc, *list)) {
    std::string label(doc.tag_name(id));
    // Only direct text children add to the label: the outer div has its text inside its paragraphs
    // and stays plain "div".
    for (const NodeId c : doc.children(id))
      if (doc.is_text(c)) label += ":" + std::string(doc.text(c));
    out.push_back(label);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(Selectors, MatchTheSupportedForms) {
  const ParsedDocument doc =
      *parse_html("<div id=m><p class=\"a b\">1</p><section><p>2</p></section></div>"
                  "<P data-k=\"x-y z\" lang=en-GB>3</P><input disabled>");
  EXPECT_EQ(select(doc, "#m > p"), (V{"p:1"}));
  EXPECT_EQ(select(doc, "div p"), (V{"p:1", "p:2"}));
  EXPECT_EQ(select(doc, "p.b, section"), (V{"p:1", "section"}));
  EXPECT_EQ(select(doc, "[class~=a]"), (V{"p:1"}));
  EXPECT_EQ(select(doc, "div[").size(), 1u);
  EXPECT_EQ(select(doc, "div["), (V{"(no parse)"}));
  EXPECT_EQ(select(doc, "p:hover"), (V{"(no parse)"}));
  // Labels show the tag name as written, hence P:3, while matching ignores its case.
  EXPECT_EQ(select(doc, "p"), (V{"p:1", "p:2", "P:3"}));
  EXPECT_EQ(select(doc, "DIV > SECTION > p"), (V{"p:2"}));
  EXPECT_EQ(select(doc, "div > p"), (V{"p:1"}));
  EXPECT_EQ(select(doc, "*"), (V{"div", "p:1", "section", "p:2", "P:3", "input"}));
  EXPECT_EQ(select(doc, "p:not(.a)"), (V{"p:2", "P:3"}));
  EXPECT_EQ(select(doc, "[data-k^='x-']"), (V{"P:3"}));
  EXPECT_EQ(select(doc, "[lang$=GB]"), (V{"P:3"}));
  EXPECT_EQ(select(doc, "[data-k*=\"y z\"]"), (V{"P:3"}));
  EXPECT_EQ(select(doc, "[data-k~=z]"), (V{"P:3"}));
  EXPECT_EQ(select(doc, "[data-k~='y z']"), V{});
  EXPECT_EQ(select(doc, "[lang^='']"), V{});
  EXPECT_EQ(select(doc, "[disabled]"), (V{"input"}));
  EXPECT_EQ(select(doc, "[disabled='']"), (V{"input"}));
  EXPECT_EQ(select(doc, "[DATA-K]"), (V{"P:3"}));
  EXPECT_EQ(select(doc, ".A"), V{});  // class values compare exactly
  EXPECT_EQ(select(doc, "#\\6d"), (V{"div"}));
  // Some of these are valid CSS, such as p ~ q, but they are refused outright instead of being
  // matched in part.
  for (const char* bad : {"", ",", "p,", "> p", "p >", "p ~ q", "p + q", "a:first-child", "::before", "[a|=b]",
                          "[a=b i]", ":not(p q)", ":not(:not(p))", "p..a", "#", "[a='b]"})
    EXPECT_EQ(select(doc, bad), (V{"(no parse)"})) << bad;
}

TEST(Selectors, DeepDocumentsStayFast) {
  // Matching carries each node's state down from its parent, so chains of
  // combinators over a deep tree cost nodes times compounds.
  std::string html;
  for (int k = 0; k < 20000; ++k) html += "<div><span>";
  const ParsedDocument doc = *parse_html(html);
  const auto list = SelectorList::parse("section div span div span div span");
  ASSERT_TRUE(list);
  EXPECT_TRUE(select_all(doc, *list).empty());
  const auto child = SelectorList::parse("div > div span");
  ASSERT_TRUE(child);
  EXPECT_TRUE(select_all(doc, *child).empty());
  // Each match needs a div, a span and a div above it. The first span has only a div above, so
  // spans 2 to 20000 remain, which is 19999.
  const auto deep = SelectorList::parse("div span div span");
  ASSERT_TRUE(deep);
  EXPECT_EQ(select_all(doc, *deep).size(), 19999u);
  EXPECT_TRUE(deep->matches(doc, static_cast<NodeId>(doc.node_count() - 1)));
}

}  // namespace
}  // namespace vornet
