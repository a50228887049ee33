/*
 * Holds a fast scan of relationship parts to the result of the full XML tree parser. tree_read
 * builds the reference map from the tree, and expect_agrees compares it with the scan whenever the
 * scan takes a part. The table test also pins which parts the scan must take or decline, since
 * declining alone passes expect_agrees. The byte test then feeds cut and altered copies of one
 * plain part through the same comparison, and the last test reads parts from a zip package to
 * count warnings.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "builders/zip_builder.h"
#include "package/relationships_scan.h"
#include "platform/ascii.h"
#include "platform/log.h"

namespace dovrel {
namespace {

// What the tree parser reads from a part, with its warnings.
struct TreeRead {
  // An empty map means the part parsed but held no usable entry, which is a different result from
  // none.
  std::optional<Relationships> relationships;  // none when the part does not parse
  std::vector<std::string> warnings;
};

TreeRead tree_read(std::string_view part) {
  // The sink has to exist before parse_xml runs, or the parser's messages would not be collected.
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  TreeRead out;
  auto tree = parse_xml(part);
  if (tree) {
    Relationships rels;
    for (const XmlElement& e : tree->descendants_named(kRelationshipsNs, "Relationship")) {
      const auto id = e.attr_unqualified("Id");
      const auto target = e.attr_unqualified("Target");
      // An entry lacking Id or Target is dropped without failing the part, so the table's entry
      // with only Type and Target gives an empty map here.
      if (!id || !target) continue;
      const auto mode = e.attr_unqualified("TargetMode");
      // With a repeated Id the last entry wins. A missing Type is stored from an empty string, and
      // a missing TargetMode means not external.
      rels.insert_or_assign(std::string(*id),
                            Relationship{std::string(*target), strict_to_transitional(e.attr_unqualified("Type").value_or("")),
                                         mode && platform::ascii::iequal(*mode, "External")});
    }
    out.relationships = std::move(rels);
  }
  out.warnings = sink.messages();
  return out;
}

// A part the scan takes must read as the tree reads it, and cleanly.
void expect_agrees(std::string_view part, std::string_view label) {
  const auto scanned = scan_plain_relationships(part);
  // A declined part has nothing to compare, so callers that need the scan to succeed must check
  // that themselves.
  if (!scanned) return;
  const TreeRead tree = tree_read(part);
  ASSERT_TRUE(tree.relationships) << label;
  EXPECT_EQ(*scanned, *tree.relationships) << label;
  // A part that makes the tree parser warn must be declined, because taking it would lose the
  // warning.
  EXPECT_TRUE(tree.warnings.empty()) << label;
}

// Varies what a plain part may vary: quote style, attribute order, a space before the closing
// slash, white space between elements, and a type in the strict namespace.
constexpr std::string_view kPlain =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
    "Target=\"../slideLayouts/slideLayout1.xml\"/>\n "
    "<Relationship Target='https://example.com/?a=1' TargetMode='External' Id='rId2' Type='http://x/link' />"
    "<Relationship Id=\"rId3\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/image\" Target=\"a.png\"/>"
    "</Relationships>\n";

TEST(RelationshipsScan, TakesPlainPartsAndLeavesTheRestToTheTree) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
  const auto root = [&](std::string_view body) { return fmt::format("<Relationships {}>{}</Relationships>", ns, body); };
  const std::string one = "<Relationship Id=\"a\" Type=\"t\" Target=\"x\"/>";
  struct Case {
    std::string part;
    bool plain;
  };
  // White space before the root is plain, but not before a declaration, which XML allows only at
  // the very start.
  const Case cases[] = {
      {std::string(kPlain), true},
      {root(one), true},
      {"\xEF\xBB\xBF" + root(one), true},
      {"<?xml version='1.0'?>" + root(""), true},
      {fmt::format("<Relationships {}/>", ns), true},
      {root("<Relationship Type=\"t\" Target=\"x\"/>"), true},
      {" " + root(one), true},
      {" <?xml version=\"1.0\"?>" + root(one), false},
      {"<?xml version=\"1.1\"?>" + root(one), false},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?>" + root(one), false},
      {root("<Relationship Id=\"a\" Type=\"t\" Target=\"x&amp;y\"/>"), false},
      {root("<Relationship Id=\"a\" Type=\"t\" Target=\"x\ty\"/>"), false},
      {root("<Relationship Id=\"a\" Type=\"t\" Target=\"\xC3\xA9\"/>"), false},
      {root("<Relationship r:Id=\"a\" Type=\"t\" Target=\"x\"/>"), false},
      {root("<Relationship Id=\"a\" Id=\"b\" Type=\"t\" Target=\"x\"/>"), false},
      {root("<Relationship xmlns=\"urn:other\" Id=\"a\" Type=\"t\" Target=\"x\"/>"), false},
      {root("<Relationship Id=\"a\" Type=\"t\" Target=\"x\"></Relationship>"), false},
      {root("<!-- c -->" + one), false},
      {root(one) + "x", false},
      {root("<Relationship Id = \"a\" Type=\"t\" Target=\"x\"/>"), false},
      {"<Relationships xmlns=\"urn:other\">" + one + "</Relationships>", false},
      // A label anywhere in the head goes to the tree parser.
      {root("<Relationship Id=\"a\" Type=\"t\" Target='encoding=\"x\"'/>"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_plain_relationships(c.part).has_value(), c.plain) << c.part;
    expect_agrees(c.part, c.part);
  }
  const auto scanned = scan_plain_relationships(kPlain);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->size(), 3u);
  EXPECT_TRUE(scanned->at("rId2").external);
  // The part spells this type with the purl.oclc.org prefix, so the scan must map strict names to
  // transitional ones as tree_read does.
  EXPECT_EQ(scanned->at("rId3").type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
}

TEST(RelationshipsScan, EveryChangedByteAndCutReadsAsTheTreeReadsIt) {
  const std::string base(kPlain);
  // The bound is inclusive, so the run goes from the empty part to the uncut one.
  for (std::size_t cut = 0; cut <= base.size(); ++cut) expect_agrees(base.substr(0, cut), fmt::format("cut {}", cut));
  // The length is passed because the set contains a null byte, where a view built from the bare
  // literal would end.
  for (std::size_t at = 0; at < base.size(); ++at)
    for (const char c : std::string_view("<>&/=\"' \t\n:xI\x80\x01\0", 17)) {
      std::string part = base;
      part[at] = c;
      expect_agrees(part, fmt::format("byte {} set to {:#x}", at, static_cast<unsigned char>(c)));
    }
}

TEST(RelationshipsScan, PartsLeftToTheTreeWarnOnce) {
  const std::string bytes = testing::ZipBuilder()
                                .add("a/_rels/p.xml.rels", "<Relationships")
                                .add("b/_rels/p.xml.rels", "<!-- c --><Relationships xmlns=\"" +
                                                               std::string(kRelationshipsNs) +
                                                               "\"><Relationship Id=\"i\" Target=\"t\"/></Relationships>")
                                .build();
  auto package = Package::open(bytes);
  ASSERT_TRUE(package);
  // Installed after the package is opened, so only warnings from reading relationships are
  // counted.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  auto broken = read_relationships(*package, "a/_rels/p.xml.rels");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->empty());
  // The scan declines the cut-off part and the tree parser then fails on it; a second message
  // would mean both had reported it.
  EXPECT_EQ(sink.messages().size(), 1u);
  auto commented = read_relationships(*package, "b/_rels/p.xml.rels");
  ASSERT_TRUE(commented);
  EXPECT_EQ(commented->at("i").target, "t");
  // The sink keeps its earlier message, so an unchanged count shows that falling back over a
  // comment is silent.
  EXPECT_EQ(sink.messages().size(), 1u);
}

}  // namespace
}  // namespace dovrel
