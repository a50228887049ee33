#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/utility/preprocessing/preprocess_html.h"
#include "parser/parse.h"
#include "parser/tokenizer.h"
#include "platform/log.h"
#include "tree_dump.h"
#include "vornet/limits.h"

namespace vornet {
namespace {

ParsedDocument parse_ok(std::string html) {
  auto doc = parse_html(std::move(html));
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : ParsedDocument();
}

std::string tree(std::string html) { return testing::dump(parse_ok(std::move(html))); }

TEST(LightweightParser, KeepsTheNestingTheSourceShows) {
  const std::pair<const char*, const char*> cases[] = {
      {"<span><div>x</div></span>", "span(div('x'))"},
      {"<b><i>x</b>y</i>", "b(i('x')),'y'"},
      {"<p>a<p>b", "p('a',p('b'))"},
      {"<td>x</td>", "td('x')"},
      {"<x-card/>y", "x-card,'y'"},
      {"<script>if (a<b) f()</script>", "script('if (a<b) f()')"},
      {"<SCRIPT>a</b></ScRiPt >c", "SCRIPT('a</b>'),'c'"},
      {"<style>x</style", "style('x</style')"},
      {"<textarea><p>x</textarea>", "textarea('<p>x')"},
      {"<script></script>", "script"},
      {"<script/>x", "script,'x'"},
      {"<div><br><img src=a>x</div>", "div(br,img,'x')"},
      {"<br>x</br>", "br,'x'"},
      {"<DIV>a</div>b", "DIV('a'),'b'"},
      // Names on both sides of the seven bytes looked up as one integer.
      {"<abcdefg><ABCDEFGH>x</abcdefgh>y</ABCDEFG>z", "abcdefg(ABCDEFGH('x'),'y'),'z'"},
      {"<abcdefg>x</abcdefgh>y", "abcdefg('x','y')"},
      // End tags that repeat the innermost name and those that do not.
      {"<b>x</b >y", "b('x'),'y'"},
      {"<b>x</bb>y</b>z", "b('x','y'),'z'"},
      {"<i><b>x</i>y", "i(b('x')),'y'"},
      {"</p>a</x>", "'a'"},
      {"<ul><li>a<li>b</ul>c", "ul(li('a',li('b'))),'c'"},
      {"a < b <3 <", "'a < b <3 <'"},
      {"a</", "'a</'"},
      {"a<!DOCTYPE html>b<?xml x?>c</ >d</>e", "'a','b','c','d','e'"},
      {"a<!-- x -->b", "'a',!{<!-- x -->},'b'"},
      {"a<!-- b", "'a',!{}"},
      {"<!---->", "!{<!---->}"},
      {"<p>a<b c=\"x", "p('a')"},
      {"<a href=x/>y</a>", "a('y')"},
      {"<p title='a>b'>c</p>", "p('c')"},
      // Child counts on both sides of the short copy, closed by their own
      // end tag, by an outer one and by the end of the text.
      {"<p></p><p>a</p><p>a<b></b></p><p>a<b></b>c</p><p>a<b></b>c<i></i></p>",
       "p,p('a'),p('a',b),p('a',b,'c'),p('a',b,'c',i)"},
      {"<div><p>a<b></b></div><div><p>a<b></b>c</div>x", "div(p('a',b)),div(p('a',b,'c')),'x'"},
      {"<div><p>a<b></b>c<i></i>", "div(p('a',b,'c',i))"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(tree(html), expected) << html;
}

// The inline scan of a bare start tag answers as the full scan does, for
// every tag cut at every length: where the name ends, where the tag ends,
// and the attributes it leaves.
TEST(LightweightParser, BareStartTagScanAgreesWithTheFullScan) {
  const char* tags[] = {"<li>",       "<LI>x",     "<l>",       "<li/>",        "<li />",  "<li\t>", "<li\n>",
                        "<li\f>",    "<li\r>",   "<li\v>",   "<li\x01>",    "<li\xc3\xa9>", "<a href=x>",
                        "<a href='>'>", "<br/>", "<x-y-z>",  "<abcdefghij>"};
  for (const std::string tag : tags) {
    for (std::size_t len = 2; len <= tag.size(); ++len) {
      const std::string src = tag.substr(0, len);
      kept::Vector<Attribute> fast_attrs, full_attrs;
      const tokenizer::TagScan fast = tokenizer::scan_start_tag(src, 1, &fast_attrs);
      const tokenizer::TagScan full = tokenizer::scan_tag(src, 1, &full_attrs);
      EXPECT_EQ(fast.complete, full.complete) << src;
      EXPECT_EQ(fast.name_end, full.name_end) << src;
      EXPECT_EQ(fast.end, full.end) << src;
      EXPECT_EQ(fast.self_closing, full.self_closing) << src;
      ASSERT_EQ(fast_attrs.size(), full_attrs.size()) << src;
      for (std::size_t k = 0; k < fast_attrs.size(); ++k) {
        EXPECT_EQ(fast_attrs[k].name, full_attrs[k].name) << src;
        EXPECT_EQ(fast_attrs[k].value, full_attrs[k].value) << src;
      }
    }
  }
}

TEST(LightweightParser, AttributesKeepTheirBytes) {
  const ParsedDocument doc = parse_ok("<a href=x title>&amp;</a><p id = 'q\"' data-x=\"&lt;\" ID=2 /z=1>");
  const NodeId a = doc.roots()[0];
  ASSERT_TRUE(doc.is_element(a));
  const Attribute* href = doc.find_attribute(a, "href");
  ASSERT_NE(href, nullptr);
  EXPECT_TRUE(href->has_value);
  EXPECT_EQ(href->value, "x");
  const Attribute* title = doc.find_attribute(a, "title");
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->has_value);
  EXPECT_EQ(doc.find_attribute(a, "alt"), nullptr);
  EXPECT_EQ(doc.text(doc.children(a)[0]), "&amp;");

  const NodeId p = doc.roots()[1];
  ASSERT_EQ(doc.attributes(p).size(), 4u);
  EXPECT_EQ(doc.find_attribute(p, "id")->value, "q\"");
  EXPECT_EQ(doc.find_attribute(p, "data-x")->value, "&lt;");
  EXPECT_EQ(doc.find_attribute(p, "ID")->value, "2");  // lookup is by exact name
  EXPECT_EQ(doc.find_attribute(p, "z")->value, "1");
}

// A node's attributes run up to the first attribute of the node after it,
// whatever kind that node is; names and texts are read back from the
// source at their own offsets, case kept.
TEST(LightweightParser, EveryNodeReadsBackItsOwnBytes) {
  struct Case {
    const char* html;
    std::vector<std::pair<std::string, std::size_t>> nodes;  // name or text, attribute count
  };
  const Case cases[] = {
      {"<a x=1 y=2><B>t</B></a>", {{"a", 2}, {"B", 0}, {"t", 0}}},
      {"<p q>t<i r s>u</i></p>", {{"p", 1}, {"t", 0}, {"i", 2}, {"u", 0}}},
      {"<br c=1><!--k--><Img SRC=x ALT=y>", {{"br", 1}, {"<!--k-->", 0}, {"Img", 2}}},
      {"<div a=1></div><DIV>", {{"div", 1}, {"DIV", 0}}},
      {"<SCRIPT type=m>a<b</SCRIPT><hr z>", {{"SCRIPT", 1}, {"a<b", 0}, {"hr", 1}}},
      {"<x-long-name-of-a-custom-element a b c>v", {{"x-long-name-of-a-custom-element", 3}, {"v", 0}}},
      // A tag the input ends inside leaves no attributes behind.
      {"<em e=1>w<b c=\"x", {{"em", 1}, {"w", 0}}},
      {"t<!-- open", {{"t", 0}, {"", 0}}},
  };
  for (const Case& c : cases) {
    const ParsedDocument doc = parse_ok(c.html);
    ASSERT_EQ(doc.node_count(), c.nodes.size()) << c.html;
    for (NodeId i = 0; i < c.nodes.size(); ++i) {
      const std::string_view got = doc.is_element(i) ? doc.tag_name(i) : doc.text(i);
      EXPECT_EQ(got, c.nodes[i].first) << c.html << " node " << i;
      EXPECT_EQ(doc.attributes(i).size(), c.nodes[i].second) << c.html << " node " << i;
    }
  }
  const ParsedDocument doc = parse_ok("<a X=1 y=2>t</a><b z=3>");
  EXPECT_EQ(doc.attributes(0)[0].name, "X");
  EXPECT_EQ(doc.attributes(0)[1].value, "2");
  EXPECT_EQ(doc.attributes(2)[0].value, "3");
  const std::string long_text(70000, 'x');
  const ParsedDocument long_doc = parse_ok("<p>" + long_text + "<b k=v>");
  EXPECT_EQ(long_doc.text(1), long_text);
  EXPECT_EQ(long_doc.attributes(2).size(), 1u);
}

TEST(LightweightParser, NodesAreInDocumentOrderWithParents) {
  const ParsedDocument doc = parse_ok("<div><p>a</p>b</div><!--c-->");
  ASSERT_EQ(doc.node_count(), 5u);
  EXPECT_EQ(doc.tag_name(0), "div");
  EXPECT_EQ(doc.tag_name(1), "p");
  EXPECT_EQ(doc.parent(2), 1u);
  EXPECT_EQ(doc.parent(3), 0u);
  EXPECT_EQ(doc.parent(0), kNoNode);
  EXPECT_TRUE(doc.is_comment(4));
  EXPECT_FALSE(doc.contains(5));
  EXPECT_TRUE(doc.children(5).empty());
  EXPECT_EQ(doc.tag_name(9), "");
  EXPECT_EQ(doc.name_id(0), parse_ok("<DIV>").name_id(0));
  // Where each node stands among its parent's children, or the roots.
  const std::uint32_t positions[] = {0, 0, 0, 1, 1};
  for (NodeId i = 0; i < 5; ++i) EXPECT_EQ(doc.sibling_index(i), positions[i]) << i;
  // Each subtree is the run of the arena up to subtree_end.
  const NodeId ends[] = {4, 3, 3, 4, 5};
  for (NodeId i = 0; i < 5; ++i) EXPECT_EQ(doc.subtree_end(i), ends[i]) << i;
  const ParsedDocument voids = parse_ok("<p><br><img/>x<b>y</p>z");
  EXPECT_EQ(doc.subtree_end(0), 4u);
  EXPECT_EQ(voids.subtree_end(0), 6u);  // the b closes with the p
  EXPECT_EQ(voids.subtree_end(1), 2u);
  EXPECT_EQ(voids.subtree_end(4), 6u);
}

TEST(LightweightParser, BorrowedParseViewsTheCallersText) {
  const std::string html = "<p class=x>a</p><!--c-->";
  auto doc = parse_html_borrowed(html);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(testing::dump(*doc), tree(html));
  const ParsedDocument moved = std::move(*doc);
  EXPECT_EQ(moved.source().data(), html.data());
  EXPECT_EQ(moved.text(1).data(), html.data() + 11);
  EXPECT_EQ(moved.attributes(0)[0].value.data(), html.data() + 9);
  // An owning parse keeps its own copy, also across moves.
  ParsedDocument owned = parse_ok(html);
  const char* copy = owned.source().data();
  EXPECT_NE(copy, html.data());
  const ParsedDocument owned_moved = std::move(owned);
  EXPECT_EQ(owned_moved.source().data(), copy);
  EXPECT_EQ(owned_moved.node_count(), 3u);
  // The nodes go with the move: the document left behind holds none.
  EXPECT_EQ(owned.node_count(), 0u);  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(owned.contains(0));    // NOLINT(bugprone-use-after-move)
}

TEST(LightweightParser, NodeLimitFailsNamingIt) {
  std::string html;
  for (std::size_t k = 0; k < limits::max_html_nodes; ++k) html += "<a>";
  {
    auto doc = parse_html(html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->node_count(), limits::max_html_nodes);
  }
  html += "<a>";
  platform::log::CaptureSink logs(platform::log::Level::Warn);
  const auto doc = parse_html(std::move(html));
  EXPECT_TRUE(logs.contains("max_html_nodes"));
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().limit, "max_html_nodes");
  EXPECT_NE(doc.error().message.find("4000000"), std::string::npos);
}

TEST(LightweightParser, DeepNestingIsIterative) {
  std::string html;
  for (int k = 0; k < 200000; ++k) html += "<div>";
  html += "x";
  const ParsedDocument doc = parse_ok(html);
  EXPECT_EQ(doc.node_count(), 200001u);
  EXPECT_EQ(doc.parent(200000), 199999u);
}

TEST(LightweightParser, UnmatchedEndTagsStayLinear) {
  // An end tag searches the open elements only when one of its name is
  // open, and then closes every element it passed.
  std::string html;
  for (int k = 0; k < 100000; ++k) html += "<div>";
  for (int k = 0; k < 100000; ++k) html += "</span>";
  html += "</div>x";
  const ParsedDocument doc = parse_ok(html);
  EXPECT_EQ(doc.parent(100000), 99998u);
  std::string deep = "<span>";
  for (int k = 0; k < 100000; ++k) deep += "<div>";
  for (int k = 0; k < 100000; ++k) deep += "</span><span>";
  EXPECT_EQ(parse_ok(deep).node_count(), 200001u);
}

TEST(LightweightParser, EveryFixturePageParses) {
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KREL_FIXTURE_ROOT) / "html")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const auto doc = parse_html(std::string(run_preprocessing_chain(ss.str()).view()));
    ASSERT_TRUE(doc.has_value()) << entry.path();
    EXPECT_GT(doc->node_count(), 0u) << entry.path();
    ++pages;
  }
  EXPECT_EQ(pages, 33u);
}

}  // namespace
}  // namespace vornet
