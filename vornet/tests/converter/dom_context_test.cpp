/*
 * Parses short documents, builds a DomContext over each and checks what it answers about parents,
 * siblings, tag names and text. The context holds tables by node id, while names and text come
 * from the parsed document, so many queries take both, and the fixture keeps the two together. Ids
 * follow document order with texts and comments counted, which lets the expected numbers be read
 * off the markup. Ids past the end are asked on purpose: they must give an empty answer, not a
 * failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/dom_context.h"
#include "converter/utility/content/inline_text.h"
#include "parser/parse.h"
#include "text/tag_tests.h"

namespace vornet {
namespace {

// The order of the members matters: doc is initialised first because build reads it to make dom.
// The parse result is dereferenced at once, so the fixture is for input that parses.
struct Parsed {
  ParsedDocument doc;
  DomContext dom;
  explicit Parsed(std::string html) : doc(*parse_html(std::move(html))), dom(DomContext::build(doc)) {}
  // The n-th element named `name` in document order.
  NodeId element(std::string_view name, int nth = 0) const {
    // The short-circuit makes nth count down on matching elements alone. With nth = 1 the first
    // match compares 1 with 0 and moves on, and the second compares 0 with 0 and is returned.
    // Names are compared as the document spells them, so "P" and "p" are different here.
    for (NodeId id = 0; id < doc.node_count(); ++id)
      if (doc.is_element(id) && doc.tag_name(id) == name && nth-- == 0) return id;
    ADD_FAILURE() << name;
    return kNoNode;
  }
};

TEST(DomContext, TablesOfABuiltDocument) {
  // The ids are 0 div, 1 p, 2 "a", 3 "b", 4 the comment and 5 "x". So "b" has position 1 under the
  // div, and "x" has position 1 among the roots, which have no parent.
  const Parsed p("<div><p>a</p>b<!--c--></div>x");
  EXPECT_EQ(p.dom.size(), p.doc.node_count());
  EXPECT_EQ(p.dom.parent(1), 0u);
  EXPECT_EQ(p.dom.parent(0), kNoNode);
  EXPECT_EQ(p.dom.sibling_position(3), 1u);
  EXPECT_EQ(p.dom.sibling_position(5), 1u);  // the top-level "x"
  EXPECT_EQ(p.dom.children(0, p.doc).size(), 3u);
  EXPECT_TRUE(p.dom.children(2, p.doc).empty());
  EXPECT_EQ(node_children(0, p.doc, p.dom), (std::vector<NodeId>{1, 3, 4}));
  EXPECT_TRUE(node_children(99, p.doc, p.dom).empty());
}

TEST(DomContext, TagNames) {
  const Parsed p("<P>a</P><p>b</p><DİV>c</DİV><script></script>");
  EXPECT_EQ(p.dom.tag_name(p.element("P"), p.doc), "p");
  EXPECT_EQ(p.dom.tag_name(p.element("p"), p.doc), "p");
  EXPECT_EQ(p.dom.tag_name(p.element("DİV"), p.doc), "dİv");
  EXPECT_EQ(p.dom.tag_name(1, p.doc), std::nullopt);  // a text
  EXPECT_EQ(p.dom.tag_name(999, p.doc), std::nullopt);
  const TagInfo* script = p.dom.tag_info(p.element("script"), p.doc);
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(script->inline_like);
  EXPECT_FALSE(script->block_level);
  EXPECT_TRUE(p.dom.tag_info(p.element("P"), p.doc)->block_level);
}

TEST(DomContext, SiblingScansSkipBlankTextAndComments) {
  // Between the p and the inner div lie a blank text, a comment and a newline. The scans pass over
  // all three in both directions and then judge the div, which is not inline.
  const Parsed p("<div><p>x</p>   <!--c-->\n<div></div></div>");
  const NodeId para = p.element("p");
  EXPECT_EQ(p.dom.next_element_sibling_name(para, p.doc), "div");
  EXPECT_TRUE(p.dom.followed_by_blank_text(para, p.doc));
  EXPECT_FALSE(p.dom.next_sibling_is_inline(para, p.doc));
  EXPECT_EQ(p.dom.previous_element_sibling_name(p.element("div", 1), p.doc), "p");

  // Text that isn't blank ends the scan: the "x" hides each list item from the other, so neither
  // has a named neighbour.
  const Parsed lists("<ul><li>1</li>x<li>2</li></ul>");
  EXPECT_EQ(lists.dom.next_element_sibling_name(lists.element("li"), lists.doc), std::nullopt);
  EXPECT_EQ(lists.dom.previous_element_sibling_name(lists.element("li", 1), lists.doc), std::nullopt);

  const Parsed inl("<b>a</b> <i>b</i>\xC2\xA0<script></script>&nbsp;<em>c</em>");
  EXPECT_TRUE(inl.dom.next_sibling_is_inline(inl.element("b"), inl.doc));
  EXPECT_TRUE(inl.dom.previous_sibling_is_inline(inl.element("i"), inl.doc));
  // U+00A0 is white space; a written &nbsp; is content.
  EXPECT_TRUE(inl.dom.next_sibling_is_inline(inl.element("i"), inl.doc));
  // The scan from script stops at the written reference and never gets to the em.
  EXPECT_FALSE(inl.dom.next_sibling_is_inline(inl.element("script"), inl.doc));
  EXPECT_FALSE(inl.dom.previous_sibling_is_inline(inl.element("b"), inl.doc));

  // A comment may stand between an element and the blank text after it, as with b. The i is
  // followed directly by br, and u has nothing after it, so both say no.
  const Parsed follow("<p><b>a</b><!--c-->   <i>b</i><br><u>c</u></p>");
  EXPECT_TRUE(follow.dom.followed_by_blank_text(follow.element("b"), follow.doc));
  EXPECT_FALSE(follow.dom.followed_by_blank_text(follow.element("i"), follow.doc));
  EXPECT_FALSE(follow.dom.followed_by_blank_text(follow.element("u"), follow.doc));
  // kNoNode is asked as well as 999, so a caller may pass on the result of a failed lookup without
  // testing it first.
  for (NodeId past : {NodeId{999}, kNoNode}) {
    EXPECT_FALSE(follow.dom.followed_by_blank_text(past, follow.doc));
    EXPECT_FALSE(follow.dom.next_sibling_is_inline(past, follow.doc));
    EXPECT_EQ(follow.dom.next_element_sibling_name(past, follow.doc), std::nullopt);
    EXPECT_EQ(follow.dom.previous_element_sibling_name(past, follow.doc), std::nullopt);
  }
}

TEST(DomContext, TableFiguresMemo) {
  const Parsed p("<table></table>");
  EXPECT_EQ(p.dom.table_stats_of(0), std::nullopt);
  // Storing works through a const context, so the figures can be remembered while the document is
  // only being read. A second store for the same node replaces the first: the count read back is
  // 4, not 3.
  p.dom.store_table_stats(0, TableFigures{3, true, false, false});
  p.dom.store_table_stats(0, TableFigures{4, false, true, false});
  const auto got = p.dom.table_stats_of(0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->link_count, 4u);
  EXPECT_TRUE(got->has_header_cell);
}

TEST(DomContext, EnsureCapacityGrowsEveryTable) {
  DomContext dom;
  // The argument is the highest id that must fit, not a count: 9 gives ten slots, for ids 0 to 9.
  // A smaller request never shrinks the tables, and a slot added this way does not count as
  // reached.
  dom.ensure_capacity(9);
  EXPECT_EQ(dom.size(), 10u);
  dom.ensure_capacity(3);
  EXPECT_EQ(dom.size(), 10u);
  EXPECT_FALSE(dom.reached(5));
}

// The sibling answers are tabled at their first question, up to the last
// node and after a growth; past the end there is no answer.
TEST(DomContext, SiblingAnswersFromTheFirstQuestion) {
  // This fixture is not const because the tables grow below. The ids run from 0 for the b to 6 for
  // the text "z", so last is 6.
  Parsed p("<b>x</b> <i>y</i><p>z</p>");
  const NodeId b = p.element("b"), i = p.element("i");
  const NodeId last = static_cast<NodeId>(p.doc.node_count() - 1);
  EXPECT_TRUE(p.dom.followed_by_blank_text(b, p.doc));
  EXPECT_EQ(p.dom.next_element_sibling_name(b, p.doc), std::optional<std::string_view>("i"));
  EXPECT_TRUE(p.dom.next_sibling_is_inline(b, p.doc));
  EXPECT_TRUE(p.dom.previous_sibling_is_inline(i, p.doc));
  EXPECT_FALSE(p.dom.next_sibling_is_inline(i, p.doc));
  EXPECT_EQ(p.dom.next_element_sibling_name(last, p.doc), std::nullopt);
  EXPECT_FALSE(p.dom.followed_by_blank_text(last, p.doc));
  EXPECT_EQ(p.dom.next_element_sibling_name(last + 1, p.doc), std::nullopt);
  EXPECT_FALSE(p.dom.previous_sibling_is_inline(last + 1, p.doc));
  // Growing to id 11 makes id 10 valid for the tables although the document ends at 6. Such a slot
  // must answer like an id past the end, and the answer already given for b must survive the
  // growth.
  p.dom.ensure_capacity(last + 5);
  EXPECT_FALSE(p.dom.previous_sibling_is_inline(last + 4, p.doc));
  EXPECT_FALSE(p.dom.followed_by_blank_text(last + 4, p.doc));
  EXPECT_EQ(p.dom.next_element_sibling_name(last + 4, p.doc), std::nullopt);
  EXPECT_TRUE(p.dom.next_sibling_is_inline(b, p.doc));
}

TEST(CollectTextContent, DecodesReferencesAndDropsComments) {
  // The stray byte after the paragraph is a text node of its own, the last one. It isn't valid
  // UTF-8 and reads back as U+FFFD, three bytes long.
  const Parsed p("<p>a<b>&amp;b</b><!-- x -->c</p>\xFF");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, p.element("p")), "a&bc");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, static_cast<NodeId>(p.doc.node_count() - 1)), "\xEF\xBF\xBD");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, 999), "");
}

// A subtree's texts in document order, stopping where the subtree does,
// however deep they lie.
TEST(CollectTextContent, ReadsTheWholeSubtreeAndNothingPastIt) {
  const Parsed p("<div><p>a<i>b<b>c</b></i>d</p>e<!--x--></div>f");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, p.element("div")), "abcde");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, p.element("i")), "bc");
  EXPECT_EQ(collect_text_content(p.doc, p.dom, p.element("b")), "c");
  // The last node is the text "f", so the comment is the one before it. Its own words are never
  // text, even when the comment itself is asked for.
  const NodeId comment = static_cast<NodeId>(p.doc.node_count() - 2);
  ASSERT_TRUE(p.doc.is_comment(comment));
  EXPECT_EQ(collect_text_content(p.doc, p.dom, comment), "");
  std::string deep;
  // No span is closed, so each one nests in the one before and adds one digit: 5000 levels give
  // 5000 bytes.
  for (int k = 0; k < 5000; ++k) deep += "<span>" + std::to_string(k % 10);
  const Parsed q(deep);
  EXPECT_EQ(collect_text_content(q.doc, q.dom, 0).size(), 5000u);
}

TEST(CollectInlineText, StopsAtBlockElements) {
  const Parsed p("x<div>y</div>z<em>b &amp; c<!--n--></em><section>s</section>");
  const std::vector<NodeId> nodes(p.doc.roots().begin(), p.doc.roots().end());
  // The first three roots are "x", the div and "z". The "y" stays out of the text, and the div is
  // handed back in block_nodes for the caller to deal with.
  const LinkLabelParts parts = collect_inline_text(std::span(nodes).first(3), p.doc, p.dom);
  EXPECT_EQ(parts.text, "xz");
  EXPECT_EQ(parts.block_nodes, (std::vector<NodeId>{p.element("div")}));
  EXPECT_TRUE(parts.has_block);
  const LinkLabelParts all = collect_inline_text(nodes, p.doc, p.dom);
  EXPECT_EQ(all.text, "xzb & c");
  EXPECT_EQ(all.block_nodes.size(), 2u);
  // An id past the end is skipped and the nodes after it are still read.
  const std::vector<NodeId> past{999, p.element("em")};
  const LinkLabelParts em = collect_inline_text(past, p.doc, p.dom);
  EXPECT_EQ(em.text, "b & c");
  EXPECT_FALSE(em.has_block);
}

TEST(FirstSourceSrc, FirstSourceChildDecides) {
  // The first source child settles the answer even when it has no src, so "a.mp4" is not tried. A
  // track is passed over, and an upper-case SOURCE does not match.
  const Parsed p(
      "<video>t<source><source src='a.mp4'></video>"
      "<video><track src=t><source src=\"b.webm\"></video>"
      "<video><SOURCE src=c></video>");
  EXPECT_EQ(first_source_src(p.doc.children(p.element("video", 0)), p.doc), std::nullopt);
  EXPECT_EQ(first_source_src(p.doc.children(p.element("video", 1)), p.doc), "b.webm");
  EXPECT_EQ(first_source_src(p.doc.children(p.element("video", 2)), p.doc), std::nullopt);
  const std::vector<NodeId> past{999};
  EXPECT_EQ(first_source_src(past, p.doc), std::nullopt);
}

TEST(DomContext, DeepDocumentsBuildWithoutRecursion) {
  std::string html;
  for (int k = 0; k < 200000; ++k) html += "<b>";
  html += "x";
  const Parsed p(html);
  // With nothing closed, the element at depth k has id k, so each parent is one less than its
  // child.
  EXPECT_EQ(p.dom.parent(199999), 199998u);
  EXPECT_EQ(collect_text_content(p.doc, p.dom, 0), "x");
  EXPECT_EQ(collect_inline_text(p.doc.roots(), p.doc, p.dom).text, "x");
}

}  // namespace
}  // namespace vornet
