/*
 * Feeds literal XML to parse_xml and parse_xml_pruned and checks the tree, the error text and the
 * log. Small helpers wrap the two outcomes, step from the nameless document node to its first
 * element, and flatten a tree so that two parses can be compared. The tests fix which damage is
 * repaired, dropped or fatal and where the size limits lie. Pruned parsing is held to the results
 * of whole parsing, apart from the subtrees it leaves out.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dovrel/xml.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using namespace std::string_literals;

// Returns the document node, not the root element. A failed parse is recorded and an empty element
// returned, so the test goes on; the fatal ASSERT macros cannot be used in a function that returns
// a value.
XmlElement parse_ok(std::string_view data) {
  auto r = parse_xml(data);
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  return r ? std::move(*r) : XmlElement();
}

std::string parse_error(std::string_view data) {
  auto r = parse_xml(data);
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().display();
}

// The document element: the first element among the top-level nodes.
const XmlElement& root_of(const XmlElement& document) {
  // The result refers into the document, so the caller must keep the document alive; passing a
  // temporary works only within the same full expression.
  for (const XmlNode& n : document.children)
    if (const XmlElement* e = n.element()) return *e;
  static const XmlElement kNone;
  ADD_FAILURE() << "no root element";
  return kNone;
}

std::vector<std::string> child_texts(const XmlElement& e) {
  std::vector<std::string> out;
  for (const XmlNode& n : e.children)
    if (const XmlString* t = n.text()) out.emplace_back(*t);
  return out;
}

TEST(ParseXml, TextReferencesAndCommentsMergeIntoOneNode) {
  struct Case {
    const char* xml;
    const char* text;
  };
  // In numeric references a plus sign and a capital X are accepted, while surrogates and values
  // above 0x10FFFF stay literal. 4294967361 is 2^32 + 65 and would come out as A if the number
  // wrapped at 32 bits. Of the names, &eacute; is known but &Eacute; is not.
  const Case cases[] = {
      {"<r>a&nbsp;b<!--c-->d</r>", "a\u00A0bd"},
      {"<r>&foo;&#x41;&#66;&#xD800;</r>", "&foo;AB&#xD800;"},
      {"<r>&#+65;&#X42;&#x110000;&#;&#x;&#-1;&#4294967361;&#99999999999;</r>",
       "AB&#x110000;&#;&#x;&#-1;&#4294967361;&#99999999999;"},
      {"<r>&lt;&gt;&amp;&apos;&quot;&euro;&mdash;&hellip;&eacute;&Eacute;</r>", "<>&'\"\u20AC\u2014\u2026\u00E9&Eacute;"},
      {"<r>x<?pi y?><![CDATA[<&]]>z</r>", "x<&z"},
  };
  for (const Case& c : cases) {
    XmlElement doc = parse_ok(c.xml);
    EXPECT_EQ(child_texts(root_of(doc)), std::vector<std::string>{c.text}) << c.xml;
  }
}

TEST(ParseXml, WhiteSpaceTextAndTopLevelNodesAreKept) {
  XmlElement doc = parse_ok("<?xml version=\"1.0\"?>\n<r>\n  <a/>\n  <b></b><![CDATA[]]></r>\n");
  EXPECT_TRUE(doc.local_name.empty());
  EXPECT_FALSE(doc.ns.has_value());
  ASSERT_EQ(doc.children.size(), 3u);  // "\n", <r>, "\n"
  EXPECT_EQ(*doc.children[0].text(), "\n");
  const XmlElement& r = root_of(doc);
  ASSERT_EQ(r.children.size(), 5u);
  EXPECT_EQ(*r.children[0].text(), "\n  ");
  EXPECT_EQ(*r.children[2].text(), "\n  ");
  // An empty CDATA section still makes a text node.
  EXPECT_EQ(*r.children[4].text(), "");
}

TEST(ParseXml, AttributeValues) {
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  // Six attributes are written and five kept: the second b is dropped and logged, and the first
  // keeps its value. A value holding &nbsp; or a bare & stays raw, unlike element text, where
  // &nbsp; is decoded and a bare & is fatal.
  XmlElement doc = parse_ok("<r a=\"a&nbsp;b\" b=\"a&amp;b\" b=\"c\" c='&#x41;&lt;' d=\"x & y\" e=\"\t1\n\"/>");
  const XmlElement& r = root_of(doc);
  ASSERT_EQ(r.attributes.size(), 5u);
  EXPECT_EQ(r.attr_local("a"), "a&nbsp;b");
  EXPECT_EQ(r.attr_local("b"), "a&b");
  EXPECT_EQ(r.attr_local("c"), "A<");
  EXPECT_EQ(r.attr_local("d"), "x & y");
  EXPECT_EQ(r.attr_local("e"), "\t1\n");  // no white-space normalisation
  bool dropped = false;
  for (const auto& rec : capture.records())
    if (rec.message.starts_with("dropping undecodable attribute: ") && rec.target == "dovrel::package::xml" &&
        rec.level == platform::log::Level::Debug)
      dropped = true;
  EXPECT_TRUE(dropped);
}

TEST(ParseXml, UnreadableAttributesAreDroppedNotFatal) {
  // The first attribute has no value, the second is unquoted and the fourth lacks a name; after
  // each, reading picks up again at the next attribute.
  XmlElement doc = parse_ok("<r a b=c d=\"1\" ='x' e=\"2\"/>");
  const XmlElement& r = root_of(doc);
  ASSERT_EQ(r.attributes.size(), 2u);
  EXPECT_EQ(r.attr_local("d"), "1");
  EXPECT_EQ(r.attr_local("e"), "2");
}

std::string nested(std::size_t depth, const std::string& inner) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<a>";
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(ParseXml, DepthLimit) {
  // 256 open elements are accepted, and the self-closing b inside them does not count as another
  // level, while a 257th start tag is an error.
  XmlElement doc = parse_ok(nested(256, "<b/>"));
  const XmlElement* deepest = &root_of(doc);
  // An empty namespace matches nothing in child(), so this moves to the first child each time; 255
  // steps lead from the outermost a to the innermost.
  for (int i = 1; i < 256; ++i) deepest = deepest->child({}, "a") ? nullptr : deepest->children[0].element();
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->children[0].element()->local_name, "b");
  EXPECT_EQ(parse_error(nested(257, "")),
            "resource limit exceeded (max_xml_depth): element nesting exceeds 256");
}

std::string repeated(std::size_t n, std::string_view item) {
  std::string s;
  s.reserve(n * item.size() + 8);
  s += "<r>";
  for (std::size_t i = 0; i < n; ++i) s += item;
  s += "</r>";
  return s;
}

TEST(ParseXml, NodeLimitCountsElementsTextsAndReferences) {
  // The root counts as well: 2,000,000 children make 2,000,001 nodes, and 1,999,999 children land
  // exactly on the limit.
  EXPECT_EQ(parse_error(repeated(2'000'000, "<e/>")),
            "resource limit exceeded (max_xml_nodes): part exceeds 2000000 xml nodes");
  XmlElement doc = parse_ok(repeated(1'999'999, "<e/>"));
  EXPECT_EQ(root_of(doc).children.size(), 1'999'999u);
  // Comments, end tags and declarations do not count; text pieces and
  // references do, even when they merge into one node.
  EXPECT_TRUE(parse_xml(repeated(999'999, "<e><!--c--></e>")));
  // Each item is one text piece and one reference, so a million of them plus the root pass the
  // limit although they would merge into a single text node.
  EXPECT_FALSE(parse_xml(repeated(1'000'000, "x&amp;")));
}

TEST(ParseXml, AttributeLimit) {
  // 1,000 elements of 4,000 attributes, then one more attribute.
  std::string attrs;
  // Names differ within an element so that none is dropped as a duplicate. 1,000 times 4,000
  // reaches 4,000,000 exactly, and z is the one too many; the limit is for the whole part, not for
  // one element.
  for (int i = 0; i < 4000; ++i) attrs += " a" + std::to_string(i) + "=''";
  std::string xml = "<r>";
  for (int i = 0; i < 1000; ++i) xml += "<e" + attrs + "/>";
  xml += "<e z=''/></r>";
  EXPECT_EQ(parse_error(xml), "resource limit exceeded (max_xml_attributes): part exceeds 4000000 xml attributes");
}

TEST(ParseXml, UnclosedAndMismatchedElementsAreRepaired) {
  struct Case {
    const char* xml;
    bool warns;
  };
  const Case cases[] = {
      {"<a><b></a>", true},
      {"<a><b>", true},
      {"<a></z>", true},
      {"<p:a xmlns:p='u' xmlns:q='u'></q:a>", false},  // same local name, other prefix
      {"<a></a >", false},
  };
  for (const Case& c : cases) {
    platform::log::CaptureSink capture(platform::log::Level::Warn);
    XmlElement doc = parse_ok(c.xml);
    EXPECT_EQ(capture.contains("recovered malformed xml (unclosed or mismatched elements)"), c.warns) << c.xml;
  }
  XmlElement doc = parse_ok("<a><b></a>");
  const XmlElement& a = root_of(doc);
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].element()->local_name, "b");
}

TEST(ParseXml, UnparseableInput) {
  // None of these is repaired. An end tag with nothing open is fatal, whereas a wrong end tag
  // inside an open element only warns; a bare & or a reference without its semicolon is fatal in
  // text, though an unknown but complete &foo; stays literal.
  const char* cases[] = {"</a>", "<r>a & b</r>", "<r>&amp</r>", "<r>&;</r>", "<r", "<r><!-- x",
                         "<r><![CDATA[x", "<?xml", "<!DOCTYPE r [", "<r>< b</r>", "<r><!ELEMENT x></r>", "<"};
  for (const char* xml : cases) {
    const std::string err = parse_error(xml);
    EXPECT_TRUE(err.starts_with("malformed document: unparseable xml: ")) << xml << " -> " << err;
  }
}

TEST(ParseXml, DoctypeIsSkippedAndItsEntitiesStayLiteral) {
  // Finding the real end of the DOCTYPE means honouring quotes and comments: the value of lol2
  // contains ]> and the comment holds a quote, a bracket and a >. Stopping at one of these would
  // leave the rest to be parsed as content.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY lol \"lol\">\n"
      "<!ENTITY lol2 \"&lol;&lol;&lol;]>\">\n<!-- ' ] > -->\n<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n"
      "<r>&lol2; &ext;</r>";
  XmlElement doc = parse_ok(xml);
  EXPECT_EQ(root_of(doc).text_content(), "&lol2; &ext;");
}

TEST(ParseXml, ByteOrderMarksAndUtf16) {
  const std::string le = "\xFF\xFE"s + std::string("<\0r\0>\0\xE9\0<\0/\0r\0>\0", 16);
  EXPECT_EQ(root_of(parse_ok(le)).text_content(), "\u00E9");
  const std::string be = "\xFE\xFF"s + std::string("\0<\0r\0>\0\xE9\0<\0/\0r\0>", 16);
  EXPECT_EQ(root_of(parse_ok(be)).text_content(), "\u00E9");
  XmlElement empty = parse_ok("\xFF\xFE");
  EXPECT_TRUE(empty.children.empty());
  EXPECT_TRUE(empty.local_name.empty());
  EXPECT_EQ(root_of(parse_ok("\xEF\xBB\xBF<r>x</r>")).text_content(), "x");
}

TEST(ParseXml, DeclaredEncodings) {
  // Moves the test byte past the first 200 bytes, which must be valid UTF-8 for the declaration to
  // be read.
  const std::string filler = "<!--" + std::string(200, '-') + "-->";
  struct Case {
    const char* declaration;
    std::string bytes;
    const char* text;
  };
  // Labels are trimmed and matched without regard to case, and some stand for a wider encoding
  // than they name: ISO-8859-1 is read as windows-1252, so 0x80 is the euro sign, and gbk accepts
  // a four-byte sequence. A byte the encoding leaves unassigned, such as 0xDB in windows-874,
  // becomes U+FFFD.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding = 'windows-1252'?>", "\x93", "\u201C"},
      {"<?xml version=\"1.0\" encoding=\"shift_jis\"?>", "\x82\xA0", "\u3042"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "\x80", "\u0080"},
      {"<?xml version=\"1.0\" encoding=\"euc-kr\"?>", "\x81\x41", "\uAC02"},
      {"<?xml version=\"1.0\" encoding=\"gbk\"?>", "\x81\x30\x81\x30", "\u0080"},
      {"<?xml version=\"1.0\" encoding=\"windows-874\"?>", "\xDB", "\uFFFD"},
      {"<?xml version=\"1.0\" encoding=\" ISO-8859-1 \"?>", "\x80", "\u20AC"},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-16\"?>", "\xAA", "\u0218"},
      {"<?xml version=\"1.0\" encoding=\"x-user-defined\"?>", "\x80", "\uF780"},
      // Unknown labels, UTF-8 and UTF-16 labels, and broken declarations read as UTF-8.
      {"<?xml version=\"1.0\" encoding=\"klingon\"?>", "\x93", "\uFFFD"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "\xC3\xA9", "\u00E9"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "\xC3\xA9", "\u00E9"},
      {"<?xml version=\"1.0\" encoding \"windows-1252\"?>", "\x93", "\uFFFD"},
      {"<?xml version=\"1.0\" encoding=windows-1252?>", "\x93", "\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(c.declaration) + filler + "<r>" + c.bytes + "</r>";
    EXPECT_EQ(root_of(parse_ok(xml)).text_content(), c.text) << c.declaration;
  }
  // The byte inside the first 200 bytes makes them invalid UTF-8: the
  // declaration is not read.
  const std::string early = "<?xml version=\"1.0\" encoding='windows-1252'?><r>\x93</r>" + filler;
  EXPECT_EQ(root_of(parse_ok(early)).text_content(), "\uFFFD");
}

TEST(ParseXml, InvalidUtf8IsReplacedPerToken) {
  XmlElement doc = parse_ok("<r\xFF a\xFE=\"v\xFD\" b=\"&amp;\xFC\">t\xFB</r\xFF>");
  const XmlElement& r = root_of(doc);
  EXPECT_EQ(r.local_name, "r\uFFFD");
  EXPECT_EQ(r.attributes[0].local_name, "a\uFFFD");
  EXPECT_EQ(r.attributes[0].value, "v\uFFFD");
  EXPECT_EQ(r.attributes[1].value, "&amp;\uFFFD");  // not unescaped: not valid UTF-8
  EXPECT_EQ(r.text_content(), "t\uFFFD");
}

TEST(ParseXml, NamespacesResolveNormaliseAndShareText) {
  XmlElement doc = parse_ok(
      "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\" xmlns:x=\"urn:x\">"
      "<w:body w:a=\"1\" x:b=\"2\" c=\"3\" xml:space=\"preserve\"><p xmlns=\"urn:d\"><q xmlns=\"\"/></p>"
      "<u:z/><y xmlns:y=\"http://purl.oclc.org/ooxml/\"/></w:body></w:document>");
  // The Strict namespace comes back in its Transitional form, so wordprocessingml/main becomes
  // wordprocessingml/2006/main and code working on the tree meets one set of names.
  const XmlElement& d = root_of(doc);
  EXPECT_EQ(d.ns.uri(), "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  EXPECT_EQ(d.local_name, "document");
  const XmlElement& body = *d.children[0].element();
  // The element and attribute bound to w share one copy of the namespace text with the root. An
  // attribute without a prefix has no namespace, and xml: is bound without being declared.
  EXPECT_TRUE(body.ns.shares_text_with(d.ns));
  EXPECT_TRUE(body.attributes[0].ns.shares_text_with(d.ns));
  EXPECT_EQ(body.attributes[1].ns.uri(), "urn:x");
  EXPECT_FALSE(body.attributes[2].ns.has_value());
  EXPECT_EQ(body.attributes[3].ns.uri(), "http://www.w3.org/XML/1998/namespace");
  const XmlElement& p = *body.children[0].element();
  EXPECT_EQ(p.ns.uri(), "urn:d");
  EXPECT_FALSE(p.children[0].element()->ns.has_value());  // xmlns="" unbinds
  EXPECT_FALSE(body.children[1].element()->ns.has_value());  // undeclared prefix
  EXPECT_EQ(body.children[1].element()->local_name, "z");
  EXPECT_EQ(strict_to_transitional("http://purl.oclc.org/ooxml/"), "http://purl.oclc.org/ooxml/");
  EXPECT_EQ(strict_to_transitional("http://purl.oclc.org/ooxml/officeDocument/relationships"),
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
}

TEST(ParseXml, AlternateContent) {
  // Parsing rewrites the prefixes in Requires to namespace names, even when the prefix is declared
  // on the Choice itself; the undeclared zz stays, and the double space shrinks to one.
  const std::string xml =
      "<r xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\">"
      "<mc:AlternateContent>"
      "<mc:Choice Requires=\"a14  zz\" n=\"1\"/>"
      "<mc:Choice Requires=\"a14\" n=\"2\"/>"
      "<mc:Fallback n=\"3\"/><mc:Fallback n=\"4\"/>"
      "</mc:AlternateContent>"
      "<mc:AlternateContent><mc:Choice xmlns:v=\"urn:v\" Requires=\"v\" n=\"5\"/></mc:AlternateContent>"
      "<mc:AlternateContent><mc:Choice Requires=\"\" n=\"6\"/></mc:AlternateContent>"
      "</r>";
  XmlElement doc = parse_ok(xml);
  const XmlElement& r = root_of(doc);
  const XmlElement& first = *r.children[0].element();
  EXPECT_EQ(first.children[0].element()->attr_local("Requires"),
            "http://schemas.microsoft.com/office/drawing/2010/main zz");
  const std::array<std::string_view, 1> a14 = {"http://schemas.microsoft.com/office/drawing/2010/main"};
  // Every name in Requires must be understood, so the unknown zz rules out the first Choice and
  // the second wins. With nothing understood the first Fallback is taken, and without a Fallback
  // the result is null. An empty Requires asks for nothing, so its Choice is taken even then.
  EXPECT_EQ(resolve_alternate_content(first, a14)->attr_local("n"), "2");
  EXPECT_EQ(resolve_alternate_content(first, {})->attr_local("n"), "3");
  const XmlElement& second = *r.children[1].element();
  EXPECT_EQ(second.children[0].element()->attr_local("Requires"), "urn:v");
  EXPECT_EQ(resolve_alternate_content(second, a14), nullptr);
  EXPECT_EQ(resolve_alternate_content(*r.children[2].element(), {})->attr_local("n"), "6");
}


// The tree as one line: names with namespace, attributes and texts.
std::string outline(const XmlElement& e) {
  std::string s = "<" + std::string(e.ns.uri()) + ":" + e.local_name;
  for (const XmlAttribute& a : e.attributes) s += " " + a.local_name + "=" + a.value;
  s += ">";
  for (const XmlNode& n : e.children) s += n.text() ? std::string(*n.text()) : outline(*n.element());
  return s + "</>";
}

// An element named here is left out with all it contains, unless a kWanted element lies inside:
// then pruning gives up and the caller must parse whole.
constexpr XmlName kSkip[] = {{"u", "skip"}, {"u", "also"}};
constexpr XmlName kWanted[] = {{"u", "want"}};
constexpr XmlPruning kPruning{kSkip, kWanted};

TEST(ParseXmlPruned, LeavesOutSkippedSubtreesOnly) {
  struct Case {
    const char* xml;
    const char* same_as;  // the whole parse of this; null: nothing (parse whole)
  };
  const Case cases[] = {
      {"<r xmlns='u'><skip a='1'>t<x/><y>&amp;</y></skip><k b='2'>x</k><also/></r>", "<r xmlns='u'><k b='2'>x</k></r>"},
      {"<r xmlns='u' xmlns:v='v'><v:skip><z/></v:skip><want/></r>", "<r xmlns='u' xmlns:v='v'><v:skip><z/></v:skip><want/></r>"},
      {"<r xmlns='u'><skip><x><want/></x></skip></r>", nullptr},
      {"<r xmlns='u'><skip><want></want></skip></r>", nullptr},
      {"<r xmlns='u'><k><skip><skip/></skip></k></r>", "<r xmlns='u'><k/></r>"},
  };
  for (const Case& c : cases) {
    auto pruned = parse_xml_pruned(c.xml, kPruning);
    ASSERT_TRUE(pruned) << c.xml;
    // The result has two layers: an outer error as from parse_xml, and an inner value that is
    // empty when a wanted element was met inside a skipped subtree.
    if (!c.same_as) {
      EXPECT_FALSE(*pruned) << c.xml;
      continue;
    }
    ASSERT_TRUE(*pruned) << c.xml;
    EXPECT_EQ(outline(**pruned), outline(parse_ok(c.same_as))) << c.xml;
  }
}

// Long name lists, some names sharing a hash slot, and lists past what the
// name index chains (walked whole): every listed name is left out, every
// other kept, and a listed name of another namespace kept.
TEST(ParseXmlPruned, LongNameLists) {
  for (const std::size_t count : {2u, 200u, 300u}) {
    std::vector<std::string> locals;
    for (std::size_t i = 0; i < count; ++i) locals.push_back("n" + std::to_string(i));
    std::vector<XmlName> names;
    for (const std::string& l : locals) names.push_back({"u", l});
    const XmlPruning pruning{names, kWanted};
    std::string xml = "<r xmlns='u' xmlns:v='v'>", kept = "<r xmlns='u' xmlns:v='v'>";
    // The last 20 names are not on the list: with count 2, n0 and n1 go while n2 to n21 stay,
    // though n10 begins like n1.
    for (std::size_t i = 0; i < count + 20; ++i) {
      const std::string element = "<n" + std::to_string(i) + "/>";
      xml += element;
      if (i >= count) kept += element;
    }
    xml += "<m1/><v:n0/></r>";
    kept += "<m1/><v:n0/></r>";
    auto pruned = parse_xml_pruned(xml, pruning);
    ASSERT_TRUE(pruned && *pruned) << count;
    EXPECT_EQ(outline(**pruned), outline(parse_ok(kept))) << count;
  }
}

TEST(ParseXmlPruned, SkippedTextIsCheckedCountedAndRepairedAsWhole) {
  // Skipped content counts towards the limits as if it were kept. Here skip plus 256 nested
  // elements make 257 levels, one too many; in the next string r, skip, the inner r and 1,999,999
  // children make 2,000,002 nodes.
  const std::string deep = "<skip xmlns='u'>" + nested(256, "") + "</skip>";
  const std::string many = "<r xmlns='u'><skip>" + repeated(1'999'999, "<e/>") + "</skip></r>";
  const std::string cases[] = {"<r xmlns='u'><skip>a & b</skip></r>", "<r xmlns='u'><skip><!-- x", deep, many};
  for (const std::string& xml : cases) {
    auto pruned = parse_xml_pruned(xml, kPruning);
    ASSERT_FALSE(pruned) << xml.substr(0, 60);
    EXPECT_EQ(pruned.error().display(), parse_error(xml));
  }
  // The damage lies within the skipped subtree or at its end and must still bring the repair
  // warning.
  for (const char* xml : {"<r xmlns='u'><skip><b></skip></r>", "<r xmlns='u'><skip>", "<r xmlns='u'><skip></z></r>"}) {
    platform::log::CaptureSink capture(platform::log::Level::Warn);
    auto pruned = parse_xml_pruned(xml, kPruning);
    ASSERT_TRUE(pruned && *pruned) << xml;
    EXPECT_TRUE(capture.contains("recovered malformed xml (unclosed or mismatched elements)")) << xml;
  }
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  ASSERT_TRUE(parse_xml_pruned("<r xmlns='u'><skip><b></b></skip></r>", kPruning));
  EXPECT_FALSE(capture.contains("recovered malformed xml (unclosed or mismatched elements)"));
}

}  // namespace
}  // namespace dovrel
