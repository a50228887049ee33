/*
 * Builds small trees through RcDom calls and checks them two ways: by reading the nodes directly,
 * and by turning the whole document back into HTML text. The html and attr helpers shorten names,
 * and serialize gives most tests one string to compare. Parents own their children through Handle,
 * while a child's link back is weak, so several tests check both directions after a move. The
 * later tests cover the errors raised on misuse, the release of a very deep tree and the
 * serializer's escaping rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal_error.h"
#include "rcdom/rcdom.h"
#include "rcdom/serialize.h"

namespace vornet {
namespace {

QualName html(std::string local) { return QualName{Namespace::Html, std::move(local), {}}; }
RcAttribute attr(std::string name, std::string value) {
  return RcAttribute{QualName{Namespace::None, std::move(name), {}}, std::move(value)};
}

// ChildrenOnly is required here: with IncludeNode the serializer refuses a Document node, as
// MisuseRaisesInternalErrors checks. EXPECT_TRUE does not stop the helper, so after a failure the
// caller still gets whatever was written so far.
std::string serialize(const RcDom& dom) {
  std::string out;
  HtmlSerializer s(out);
  EXPECT_TRUE(serialize_dom_node(dom.document_node(), s, TraversalScope::ChildrenOnly));
  return out;
}

TEST(RcDom, TextMerging) {
  RcDom dom;
  const Handle p = dom.create_element(html("p"), {}, {});
  dom.append(dom.document_node(), p);
  dom.append(p, std::string("a"));
  dom.append(p, std::string("b"));
  // ASSERT rather than EXPECT, since the next line indexes the list and must not run if it is
  // empty.
  ASSERT_EQ(p->children.size(), 1u);
  EXPECT_EQ(p->children[0]->text()->contents, "ab");

  // Before a first child, even a text one, a new Text node is made.
  dom.append_before_sibling(p->children[0], std::string("x"));
  ASSERT_EQ(p->children.size(), 2u);
  EXPECT_EQ(p->children[0]->text()->contents, "x");

  // Before a sibling that follows a text, the text grows instead.
  const Handle b = dom.create_element(html("b"), {}, {});
  dom.append(p, b);
  // The children are now "x", "ab" and b, so the text just before b takes the "c" and the count
  // stays at three.
  dom.append_before_sibling(b, std::string("c"));
  ASSERT_EQ(p->children.size(), 3u);
  EXPECT_EQ(p->children[1]->text()->contents, "abc");
  EXPECT_EQ(serialize(dom), "<p>xabc<b></b></p>");
}

TEST(RcDom, InsertingMovesANodeFromItsOldParent) {
  RcDom dom;
  const Handle a = dom.create_element(html("div"), {}, {});
  const Handle b = dom.create_element(html("section"), {}, {});
  dom.append(dom.document_node(), a);
  dom.append(dom.document_node(), b);
  const Handle x = dom.create_element(html("i"), {}, {});
  const Handle y = dom.create_element(html("u"), {}, {});
  dom.append(a, x);
  dom.append(a, y);
  const Handle z = dom.create_element(html("em"), {}, {});
  dom.append(b, z);
  // x still belongs to a at this point; the insertion has to unlink it there first, or it would be
  // listed under both parents.
  dom.append_before_sibling(z, x);
  EXPECT_EQ(serialize(dom), "<div><u></u></div><section><i></i><em></em></section>");
  EXPECT_TRUE(RcDom::same_node(x->parent.lock(), b));
  // Moving a node that stood before the sibling in the same list; the
  // handles are references into that list.
  dom.append(b, std::string("t"));
  // The list is i, em, "t". Taking out i shifts "t" from index 2 to 1, so an insertion index
  // computed before the removal would put i after "t".
  dom.append_before_sibling(b->children.back(), b->children.front());
  EXPECT_EQ(serialize(dom), "<div><u></u></div><section><em></em><i></i>t</section>");
  dom.detach_from_parent(y);
  dom.detach_from_parent(y);  // no parent: left alone
  EXPECT_EQ(serialize(dom), "<div></div><section><em></em><i></i>t</section>");
}

TEST(RcDom, ReparentingAppendsAfterExistingChildren) {
  RcDom dom;
  const Handle from = dom.create_element(html("div"), {}, {});
  const Handle to = dom.create_element(html("p"), {}, {});
  dom.append(dom.document_node(), from);
  dom.append(dom.document_node(), to);
  dom.append(to, std::string("0"));
  dom.append(from, std::string("1"));
  dom.append(from, dom.create_element(html("b"), {}, {}));
  dom.reparent_children(from, to);
  EXPECT_TRUE(from->children.empty());
  EXPECT_EQ(serialize(dom), "<div></div><p>01<b></b></p>");
  // The serialized text walks downward only and would look right even with stale parent links, so
  // each link is checked on its own.
  for (const Handle& c : to->children) EXPECT_TRUE(RcDom::same_node(c->parent.lock(), to));
}

TEST(RcDom, AddMissingAttributes) {
  RcDom dom;
  const Handle e = dom.create_element(html("p"), {attr("a", "1")}, {});
  dom.add_missing_attributes(e, {attr("a", "2"), attr("b", "3")});
  ASSERT_EQ(e->element()->attributes.size(), 2u);
  EXPECT_EQ(e->element()->attributes[0].value, "1");
  EXPECT_EQ(e->element()->attributes[1].name.local, "b");
  const Handle f = dom.create_element(html("p"), {}, {});
  // Names are compared with those the element had before the call, not with each other: the
  // element starts with none, so both "c" entries go in.
  dom.add_missing_attributes(f, {attr("c", "1"), attr("c", "2")});
  EXPECT_EQ(f->element()->attributes.size(), 2u);
}

TEST(RcDom, TemplateContentsStandApart) {
  RcDom dom;
  // The first flag, not the tag name, gives an element its separate contents document:
  // DeepTreesAreReleasedWithoutRecursion sets it on a div and gets contents too.
  const Handle t = dom.create_element(html("template"), {}, ElementFlags{true, false});
  dom.append(dom.document_node(), t);
  dom.append(dom.template_contents(t), std::string("x"));
  EXPECT_TRUE(t->children.empty());
  EXPECT_TRUE(dom.template_contents(t)->is_document());
  EXPECT_EQ(serialize(dom), "<template></template>");
}

TEST(RcDom, MisuseRaisesInternalErrors) {
  RcDom dom;
  const Handle text_parent = dom.create_element(html("p"), {}, {});
  dom.append(text_parent, std::string("t"));
  const Handle text = text_parent->children[0];
  const Handle loose = dom.create_element(html("b"), {}, {});
  // Returns the text of the InternalError that f raises, or "(none)" if it raises nothing, so a
  // missing error shows up as a plain string mismatch. An exception of another type passes through
  // and fails the test.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const InternalError& e) {
      return std::string(e.what());
    }
    return std::string("(none)");
  };
  EXPECT_EQ(message([&] { dom.element_name(text); }), "not an element!");
  EXPECT_EQ(message([&] { dom.template_contents(loose); }), "not a template element!");
  EXPECT_EQ(message([&] { dom.add_missing_attributes(text, {}); }), "not an element");
  // loose has never had a parent here; the same call further down meets a parent that existed and
  // was released, which is reported differently.
  EXPECT_EQ(message([&] { dom.append_before_sibling(loose, std::string("x")); }),
            "append_before_sibling called on node without parent");
  {
    const Handle gone = dom.create_element(html("div"), {}, {});
    dom.append(gone, loose);
  }  // the parent is released; the child's link dangles
  EXPECT_EQ(message([&] { dom.append_before_sibling(loose, std::string("x")); }), "dangling weak pointer");
  const Handle a = dom.create_element(html("i"), {}, {});
  const Handle orphan = dom.create_element(html("u"), {}, {});
  a->children.push_back(orphan);  // listed without a parent link
  EXPECT_EQ(message([&] { dom.reparent_children(a, text_parent); }),
            "invariant: child must have a parent during reparenting");
  const Handle stray = dom.create_element(html("s"), {}, {});
  stray->parent = text_parent;  // a link its parent does not list
  EXPECT_EQ(message([&] { dom.detach_from_parent(stray); }), "have parent but couldn't find in parent's children!");
  std::string out;
  HtmlSerializer s(out);
  // This refusal comes back as a result holding an error, not as an InternalError, so the message
  // helper is not used.
  const auto refused = serialize_dom_node(dom.document_node(), s, TraversalScope::IncludeNode);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Can't serialize Document node itself");
}

TEST(RcDom, DeepTreesAreReleasedWithoutRecursion) {
  auto dom = std::make_unique<RcDom>();
  Handle parent = dom->document_node();
  for (int k = 0; k < 100000; ++k) {
    // Every thousandth element, from k = 0, has template contents, and the next element goes
    // inside those. The chain thus runs through 100 contents documents as well as ordinary child
    // lists, and releasing it must cope with both kinds of link.
    Handle child = dom->create_element(html("div"), {}, k % 1000 == 0 ? ElementFlags{true, false} : ElementFlags{});
    dom->append(parent, child);
    parent = (k % 1000 == 0) ? dom->template_contents(child) : child;
  }
  // This handle would keep the deepest node alive past the document, so it goes first. If each
  // node released its children by nested destructor calls, the next reset would go about 100000
  // levels deep and could exhaust the stack.
  parent.reset();
  dom.reset();
  SUCCEED();
}

TEST(HtmlSerializer, EscapesAndVoids) {
  RcDom dom;
  dom.append_doctype("html", "", "");
  // In an attribute value the ampersand, the no-break space (bytes C2 A0) and the double quote are
  // escaped, while < and > stay as they are. The body text below differs: there < and > are
  // escaped too.
  const Handle body = dom.create_element(html("body"), {attr("title", "a&b\xC2\xA0\"<>")}, {});
  dom.append(dom.document_node(), body);
  dom.append(body, std::string("1 < 2 & 3 > 0\xC2\xA0"));
  const Handle script = dom.create_element(html("script"), {}, {});
  dom.append(body, script);
  dom.append(script, std::string("a<b && c"));
  dom.append(body, dom.create_element(html("br"), {}, {}));
  dom.append(body, dom.create_element(html("frame"), {}, {}));
  const Handle svg = dom.create_element(QualName{Namespace::Svg, "svg", {}}, {}, {});
  dom.append(body, svg);
  dom.append(svg,
             dom.create_element(QualName{Namespace::Svg, "use", {}},
                                {RcAttribute{QualName{Namespace::XLink, "href", "xlink"}, "#a"},
                                 RcAttribute{QualName{Namespace::Xmlns, "xmlns", {}}, "u"},
                                 RcAttribute{QualName{Namespace::Xml, "lang", "xml"}, "en"}},
                                {}));
  // Raw text output depends on the namespace as well as the name: the HTML script above keeps
  // "a<b" untouched, but this SVG style has its < escaped.
  const Handle style = dom.create_element(QualName{Namespace::Svg, "style", {}}, {}, {});
  dom.append(svg, style);
  dom.append(style, std::string("a<b"));
  dom.append(body, dom.create_comment(" c "));
  EXPECT_EQ(serialize(dom),
            "<!DOCTYPE html><body title=\"a&amp;b&nbsp;&quot;<>\">1 &lt; 2 &amp; 3 &gt; 0&nbsp;"
            "<script>a<b && c</script><br><frame></frame>"
            "<svg><use xlink:href=\"#a\" xmlns=\"u\" xml:lang=\"en\"></use><style>a&lt;b</style></svg>"
            "<!-- c --></body>");
}

}  // namespace
}  // namespace vornet
