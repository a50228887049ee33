/*
 * Runs PullReader over small documents and compares what it reports with expected lines. The
 * tokens helper calls next() until the end or the first error and renders each token as text, so
 * most tests compare whole lists. The reader is stateful: name, text, attributes and faults are
 * read for the token that next() has just returned, before the next call. Tests of prefix lookup,
 * the attribute limit and long input drive a reader directly.
 */
#include "platform/xml/pull_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::xml {
namespace {

// Every token as a short line, or "error: <message>" at the end.
std::vector<std::string> tokens(std::string_view input, Options options = {}) {
  PullReader reader(input, options);
  std::vector<std::string> out;
  for (;;) {
    auto t = reader.next();
    // An error is the last line, and the tokens read before it stay in the list, which is why some
    // tests look only at back().
    if (!t) {
      out.push_back("error: " + t.error().message);
      return out;
    }
    switch (*t) {
      // An empty tag is a single token with no EndTag after it, so <d/> adds one line while
      // <r></r> adds two.
      case Token::StartTag:
      case Token::EmptyTag: {
        std::string line = (*t == Token::StartTag ? "start " : "empty ") + std::string(reader.name());
        const std::uint32_t ns = reader.element_namespace();
        // The "no namespace" id is tested first and shown as "-", so it is never passed to
        // namespace_uri.
        line += " {" + std::string(ns == kNoNamespace ? "-" : reader.namespace_uri(ns)) + "}";
        for (const Attribute& a : reader.attributes()) {
          // Attributes show their local name and resolved URI, whereas elements keep their prefix:
          // p:x='1' becomes x=1{u1}, but the element stays p:a.
          line += " " + std::string(a.local_name) + "=" + std::string(a.raw_value);
          if (a.ns != kNoNamespace) line += "{" + std::string(reader.namespace_uri(a.ns)) + "}";
        }
        // Faults follow all the readable attributes, wherever they stood in the tag.
        for (const AttributeFault& f : reader.attribute_faults()) line += " !" + f.describe();
        out.push_back(line);
        break;
      }
      case Token::EndTag: out.push_back("end " + std::string(reader.name())); break;
      case Token::Text: out.push_back("text " + std::string(reader.text())); break;
      case Token::CData: out.push_back("cdata " + std::string(reader.text())); break;
      case Token::Reference: out.push_back("ref " + std::string(reader.name())); break;
      case Token::End: return out;
    }
  }
}

using Lines = std::vector<std::string>;

TEST(PullReader, TokensAndSkippedMarkup) {
  // The declaration, DOCTYPE and comment give no token, and the '>' inside the quoted entity value
  // does not close the DOCTYPE. A reference splits the text around it and is reported by name, not
  // decoded.
  EXPECT_EQ(tokens("<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'a>b'>]><r>a&amp;b<!--c--><![CDATA[<x>]]></r>"),
            (Lines{"start r {-}", "text a", "ref amp", "text b", "cdata <x>", "end r"}));
  EXPECT_EQ(tokens("<a b='1' c=\"x>y\"/>\n<d/>"),
            (Lines{"empty a {-} b=1 c=x>y", "text \n", "empty d {-}"}));
  EXPECT_EQ(tokens("<r></r  >"), (Lines{"start r {-}", "end r"}));
}

TEST(PullReader, NamespaceScopes) {
  // The default namespace reaches the element b but not its unprefixed attribute y, and xml:
  // resolves without a declaration. A binding made on an empty tag ends with that tag: p is u2 for
  // p:c, then u1 again for p:d.
  EXPECT_EQ(tokens("<p:a xmlns:p='u1' xmlns='d'><b p:x='1' y='2' xml:z='3'/><p:c xmlns:p='u2'/><p:d/></p:a><e/>"),
            (Lines{"start p:a {u1}",
                   "empty b {d} x=1{u1} y=2 z=3{http://www.w3.org/XML/1998/namespace}",
                   "empty p:c {u2}",
                   "empty p:d {u1}",
                   "end p:a",
                   "empty e {-}"}));
  // Two prefixes taking turns, one of them rebound and restored between.
  EXPECT_EQ(tokens("<a:r xmlns:a='u1' xmlns:b='u2'><b:x/><a:y/><b:z xmlns:a='u3'><a:w/><b:v/></b:z><a:q/><b:s/></a:r>"),
            (Lines{"start a:r {u1}", "empty b:x {u2}", "empty a:y {u1}", "start b:z {u2}", "empty a:w {u3}",
                   "empty b:v {u2}", "end b:z", "empty a:q {u1}", "empty b:s {u2}", "end a:r"}));
  // Unbinding, and a prefix nobody declared.
  EXPECT_EQ(tokens("<a xmlns='d'><b xmlns=''/><q:c/></a>"),
            (Lines{"start a {d}", "empty b {-}", "empty q:c {-}", "end a"}));
  // Equal URIs share one id.
  PullReader reader("<a xmlns:x='u' xmlns:y='u'/>");
  // The bindings come from the tag, so next() has to run before any lookup; they are still in
  // force after an empty tag is returned.
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.lookup_prefix("x"), reader.lookup_prefix("y"));
  EXPECT_EQ(reader.namespace_count(), 3u);
}

TEST(PullReader, ManyNamespacesResolveThroughTheIndex) {
  // Past the short-table size, prefixes and URIs are found by hashing; the
  // scope rules must not change.
  std::string outer = "<r";
  for (int i = 0; i < 40; ++i) outer += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "'";
  // p3 is rebound to a new URI and p39 to one already known, u0. After </p3:a> both must return to
  // u3 and u39.
  const std::string input = outer + "><p3:a xmlns:p3='inner' xmlns:p39='u0'><p39:b/></p3:a><p3:c/><p39:d/></r>";
  EXPECT_EQ(tokens(input), (Lines{"start r {-}", "start p3:a {inner}", "empty p39:b {u0}", "end p3:a",
                                  "empty p3:c {u3}", "empty p39:d {u39}", "end r"}));
}

TEST(PullReader, UnreadableAttributesAreSetAside) {
  // The quote opened at f= is never closed, so it takes in the final "/>" and the tag has no end.
  // The whole tag fails, and none of its earlier faults are listed.
  const Lines lines = tokens("<a b c=d e='1' e='2' ='x' f=\"open/>");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "error: unexpected end of input inside a tag opened at byte 0");
  // Each fault gives the byte where its attribute starts, or the '=' when there is no name.
  // Reading goes on after a fault, and of two equal names the first is kept: e=1 stays and the e
  // at byte 15 is reported.
  EXPECT_EQ(tokens("<a b c=d e='1' e='2' ='x'/>"),
            (Lines{"empty a {-} e=1 !attribute b at byte 3 has no value"
                   " !value of attribute c at byte 5 is not quoted"
                   " !attribute e at byte 15 repeats an earlier one"
                   " !attribute at byte 21 has no name"}));
}

TEST(PullReader, NamesAcrossOddBytes) {
  // A lone '/' stays in a name, a quote makes the tag's run step over the
  // quoted stretch, a leading colon is no prefix, and a declaration written
  // after the attribute it serves still applies to it.
  EXPECT_EQ(tokens("<a/b c/d='1'/>"), (Lines{"empty a/b {-} c/d=1"}));
  // The space inside the quotes does not end the name, so the element is called a"x y"z.
  EXPECT_EQ(tokens("<a\"x y\"z w='2'/>"), (Lines{"empty a\"x y\"z {-} w=2"}));
  EXPECT_EQ(tokens("<:a :b='1' p:c='2' xmlns:p='u'/>"), (Lines{"empty :a {-} :b=1 c=2{u}"}));
  EXPECT_EQ(tokens("<averyveryverylongprefix:averyveryverylongname xmlns:averyveryverylongprefix='u'"
                   " averyveryverylongprefix:averyveryverylongattribute='v'/>"),
            (Lines{"empty averyveryverylongprefix:averyveryverylongname {u} averyveryverylongattribute=v{u}"}));
}

TEST(PullReader, Errors) {
  struct Case {
    const char* input;
    const char* message;
  };
  // Offsets count from the start of the input, and an unfinished construct is reported where it
  // opened, not where the input ran out: "<r></r" gives byte 3.
  const Case cases[] = {
      {"</a>", "end tag </a> at byte 0 closes no open element"},
      {"<a/></a>", "end tag </a> at byte 4 closes no open element"},
      {"<r>a & b</r>", "'&' at byte 5 does not start a complete reference"},
      {"<r>&;</r>", "'&' at byte 3 does not start a complete reference"},
      {"<r>&amp", "'&' at byte 3 does not start a complete reference"},
      {"<r><!-- x", "unexpected end of input inside a comment opened at byte 3"},
      {"<r></r", "unexpected end of input inside an end tag opened at byte 3"},
      {"< r/>", "tag without a name at byte 0"},
      {"<!ELEMENT r>", "unknown markup declaration at byte 0"},
  };
  for (const Case& c : cases) {
    const Lines lines = tokens(c.input);
    EXPECT_EQ(lines.back(), std::string("error: ") + c.message) << c.input;
  }
}

TEST(PullReader, AttributeBudgetCountsEveryAttribute) {
  // The budget spans the whole document and includes namespace declarations: xmlns, b and d use
  // exactly 3. Adding e below makes a fourth, so the second tag fails although it holds only two.
  EXPECT_EQ(tokens("<a xmlns='d' b='1'/><c d='2'/>", Options{3}).back(), "empty c {-} d=2");
  PullReader reader("<a xmlns='d' b='1'/><c d='2' e='3'/>", Options{3});
  ASSERT_TRUE(reader.next());
  auto t = reader.next();
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, Error::Kind::AttributeLimit);
}

TEST(PullReader, LongTextCutByManyReferencesIsLinear) {
  // Each text token must not search the rest of the input again.
  std::string input = "<r>";
  // Each round adds one text and one reference token, so 2,000,000 rounds plus the start and end
  // tags give 4,000,002. The loop below also stops on an error, which the exact count would
  // reveal.
  for (int i = 0; i < 2'000'000; ++i) input += "x&a;";
  input += "</r>";
  PullReader reader(input);
  std::size_t count = 0;
  for (auto t = reader.next(); t && *t != Token::End; t = reader.next()) ++count;
  EXPECT_EQ(count, 4'000'002u);
}

}  // namespace
}  // namespace platform::xml
