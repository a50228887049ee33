#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "dovrel/limits.h"
#include "dovrel/xml.h"

namespace dovrel {
namespace {

constexpr std::string_view kA = "urn:a";
constexpr std::string_view kB = "urn:b";

// A parsed part: the document node owns what its elements view into.
struct Parsed {
  XmlElement document;
  const XmlElement& root() const {
    for (const XmlNode& n : document.children)
      if (const XmlElement* e = n.element()) return *e;
    return document;
  }
};

Parsed parsed(std::string_view xml) {
  auto doc = parse_xml(xml);
  EXPECT_TRUE(doc);
  return Parsed{doc ? std::move(*doc) : XmlElement()};
}

// Every length the word compares split on, with one byte changed at each
// place (the first and last words overlap below sixteen bytes).
TEST(XmlElement, SameNameAgreesWithPlainComparison) {
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string a(n, 'x');
    EXPECT_TRUE(same_name(a, std::string(n, 'x'))) << n;
    EXPECT_FALSE(same_name(a, std::string(n + 1, 'x'))) << n;
    for (std::size_t k = 0; k < n; ++k) {
      std::string b = a;
      b[k] = 'y';
      EXPECT_FALSE(same_name(a, b)) << n << " at " << k;
    }
  }
}

TEST(XmlElement, AttributeQueries) {
  const Parsed part = parsed("<e xmlns:a='urn:a' xmlns:b='urn:b' plain='p' b:only_b='ob' x='un' a:x='ns'/>");
  const XmlElement& e = part.root();
  // Unprefixed: found by attr (second try), attr_unqualified and attr_local, never attr_ns.
  EXPECT_EQ(e.attr(kA, "plain"), "p");
  EXPECT_EQ(e.attr_unqualified("plain"), "p");
  EXPECT_EQ(e.attr_local("plain"), "p");
  EXPECT_EQ(e.attr_ns(kA, "plain"), std::nullopt);
  // Another namespace: only attr_local finds it.
  EXPECT_EQ(e.attr(kA, "only_b"), std::nullopt);
  EXPECT_EQ(e.attr_ns(kA, "only_b"), std::nullopt);
  EXPECT_EQ(e.attr_local("only_b"), "ob");
  // Both forms present: attr prefers the namespaced one whatever the order.
  EXPECT_EQ(e.attr(kA, "x"), "ns");
  EXPECT_EQ(e.attr_ns(kA, "x"), "ns");
  EXPECT_EQ(e.attr_unqualified("x"), "un");
  EXPECT_EQ(e.attr_local("x"), "un");
}

TEST(XmlElement, ChildAndDescendantQueries) {
  const Parsed part = parsed(
      "<r xmlns='urn:a' xmlns:b='urn:b'>"
      "<s n='1'><t n='nested'/></s><t n='2'/><b:t n='other'/><t n='3'><u xmlns=''>x</u></t>"
      "</r>");
  const XmlElement& r = part.root();
  EXPECT_EQ(r.child(kA, "t")->attr_local("n"), "2");
  EXPECT_EQ(r.child(kA, "u"), nullptr);             // not a direct child
  EXPECT_EQ(r.find_descendant(kA, "t")->attr_local("n"), "nested");  // the nested match comes first
  EXPECT_EQ(r.find_descendant(kB, "t")->attr_local("n"), "other");
  EXPECT_EQ(r.find_descendant(kA, "r"), nullptr);  // the element itself is not considered
  EXPECT_EQ(r.find_descendant({}, "u"), nullptr);  // no namespace never matches
  std::vector<std::string> order;
  for (const XmlElement& t : r.descendants_named(kA, "t")) order.emplace_back(*t.attr_local("n"));
  EXPECT_EQ(order, (std::vector<std::string>{"nested", "2", "3"}));
  EXPECT_TRUE(XmlElement::name_eq(XmlName{kA, "r"}, r));
  EXPECT_FALSE(XmlElement::name_eq(XmlName{kB, "r"}, r));
}

// Built trees can nest deeper than parsed ones; the search keeps document
// order on both sides of the parser's depth limit.
TEST(XmlElement, FindDescendantInTreesDeeperThanTheParserAllows) {
  const XmlNamespace a("urn:a");
  const auto marked = [&](std::string_view n) {
    XmlElement t("t", a);
    t.attributes.push_back(XmlAttribute{XmlString("n"), XmlString(n), {}});
    return t;
  };
  for (const std::size_t depth : {std::size_t{1}, limits::kMaxXmlDepth.value - 1, limits::kMaxXmlDepth.value,
                                  limits::kMaxXmlDepth.value + 1, 3 * limits::kMaxXmlDepth.value}) {
    // r > c > c > ... > t "deep" (first branch), then t "late" as r's second child.
    XmlElement chain = marked("deep");
    for (std::size_t k = 1; k < depth; ++k) {
      XmlElement c("c", a);
      c.children.emplace_back(std::move(chain));
      chain = std::move(c);
    }
    XmlElement r("r", a);
    r.children.emplace_back(std::move(chain));
    const auto found = [&]() -> std::optional<std::string_view> {
      const XmlElement* t = r.find_descendant("urn:a", "t");
      return t ? t->attr_local("n") : std::nullopt;
    };
    EXPECT_EQ(found(), "deep") << depth;
    EXPECT_EQ(r.find_descendant("urn:a", "none"), nullptr) << depth;
    r.children.emplace_back(marked("late"));
    EXPECT_EQ(found(), "deep") << depth;
  }
}

TEST(XmlElement, TextContentJoinsEveryTextInOrder) {
  const Parsed part = parsed("<r><x>a</x><y>b</y>c <z><w>d</w></z></r>");
  const XmlElement& r = part.root();
  EXPECT_EQ(r.text_content(), "abc d");
  EXPECT_EQ(XmlElement("empty").text_content(), "");
}

TEST(XmlElement, DeepTreesBuiltInCodeAreDestroyedWithoutRecursion) {
  // Far deeper than any parsed part may be: recursion here would overflow
  // the stack.
  XmlNamespace ns("urn:m");
  XmlElement top("oMath", ns);
  XmlElement* cursor = &top;
  for (int i = 0; i < 1'000'000; ++i) {
    cursor->children.emplace_back(XmlElement("e", ns));
    cursor->children.emplace_back(std::string("t"));
    cursor = cursor->children.front().element();
  }
  EXPECT_EQ(top.children.size(), 2u);
  XmlElement moved = std::move(top);
  moved = XmlElement("replaced");  // the old tree goes through move assignment
  EXPECT_TRUE(moved.children.empty());
}

TEST(XmlElement, ParsedDocumentsMoveWithTheirStorageAndTakeNodesBuiltInCode) {
  // Decoded from windows-1252 (past the first 200 bytes), so the tree views
  // into text the storage owns rather than into the input.
  const std::string xml = "<?xml version='1.0' encoding='windows-1252'?><!--" + std::string(200, ' ') +
                          "--><r a='x&amp;y'>t\x93<c/>u&amp;v</r>";
  auto doc = parse_xml(xml);
  ASSERT_TRUE(doc);
  XmlElement document = std::move(*doc);
  doc = XmlElement();  // the old place is reused: nothing may still point into it
  document.children.emplace_back(XmlElement("added"));
  document.children.emplace_back(std::string("tail"));
  ASSERT_EQ(document.children.size(), 3u);
  const XmlElement& r = *document.children[0].element();
  EXPECT_EQ(r.local_name, "r");
  EXPECT_EQ(r.attr_local("a"), "x&y");
  EXPECT_EQ(r.text_content(), "t\u201Cu&v");
  EXPECT_EQ(document.children[1].element()->local_name, "added");
  EXPECT_EQ(*document.children[2].text(), "tail");
  XmlElement other = std::move(document);
  EXPECT_EQ(other.text_content(), "t\u201Cu&vtail");
}

TEST(XmlElement, LargeTreesDoNotSeeMemoryOfEarlierOnes) {
  // Parts of several MB: their text and tree memory is handed on to later
  // parts once a tree dies, while other trees stay alive.
  const auto part = [](char letter, int count) {
    std::string xml = "<r>";
    for (int i = 0; i < count; ++i) xml += fmt::format("<e n='{}{}'>{}</e>", letter, i, std::string(40, letter));
    return xml + "</r>";
  };
  const auto check = [](const Parsed& p, char letter, int count) {
    const XmlElement& r = p.root();
    ASSERT_EQ(r.children.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; i += 997) {
      const XmlElement& e = *r.children[static_cast<std::size_t>(i)].element();
      EXPECT_EQ(e.attr_local("n"), fmt::format("{}{}", letter, i));
      EXPECT_EQ(e.text_content(), std::string(40, letter));
    }
  };
  std::optional<Parsed> a = parsed(part('a', 60'000));
  const Parsed b = parsed(part('b', 50'000));
  a.reset();
  std::optional<Parsed> c = parsed(part('c', 60'000));
  check(b, 'b', 50'000);
  check(*c, 'c', 60'000);
  c.reset();
  const Parsed d = parsed(part('d', 30'000));
  check(b, 'b', 50'000);
  check(d, 'd', 30'000);
}

}  // namespace
}  // namespace dovrel
