// Structure element types and the parser of /StructTreeRoot.
#include <gtest/gtest.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "structure/elapsed.h"
#include "structure_test_util.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::elem_at;
using testing::mcr_at;
using testing::parse_tagged;
using testing::tagged_with_root;
using testing::TaggedPdf;
using Kind = StructType::Kind;

// This counts messages, not occurrences: a message that holds the text twice still adds one.
std::size_t count_containing(const CaptureSink& sink, std::string_view needle) {
  std::size_t n = 0;
  for (const auto& m : sink.messages()) n += m.find(needle) != std::string::npos;
  return n;
}

// Names are compared whole and with their case. A trailing space, a different capital or a longer
// word such as "Referenced" gives a custom type that keeps the name as written. The debug form
// puts that name in quotes and escapes the quotes and backslashes inside it.
TEST(StructType, NamesMatchExactly) {
  struct Case {
    std::string_view name;
    std::string debug;
    bool custom;
  };
  const Case cases[] = {
      {"H1", "H1", false},           {"TBody", "TBody", false},          {"Reference", "Reference", false},
      {"BibEntry", "BibEntry", false}, {"Form", "Form", false},          {"H7", "Custom(\"H7\")", true},
      {"Heading", "Custom(\"Heading\")", true}, {"Lbody", "Custom(\"Lbody\")", true},
      {"P ", "Custom(\"P \")", true}, {"", "Custom(\"\")", true},      {"Referenced", "Custom(\"Referenced\")", true},
      {"h1", "Custom(\"h1\")", true}, {"Say \"hi\"\\", "Custom(\"Say \\\"hi\\\"\\\\\")", true},
  };
  for (const auto& c : cases) {
    StructType t = StructType::from_name(c.name);
    EXPECT_EQ(t.is_custom(), c.custom) << c.name;
    EXPECT_EQ(t.debug_name(), c.debug) << c.name;
    if (c.custom) {
      EXPECT_EQ(t.custom_name(), c.name);
    }
  }
  // Positions are fixed.
  EXPECT_EQ(static_cast<int>(StructType::from_name("Document").kind()), 0);
  EXPECT_EQ(static_cast<int>(StructType::from_name("TFoot").kind()), 23);
  EXPECT_EQ(static_cast<int>(StructType::from_name("Form").kind()), 35);
  // "Caption" is not one of the built-in names, so from_name gives a custom type equal to one made
  // directly. The next line shows that two custom types are equal only when their names match.
  EXPECT_EQ(StructType::from_name("Caption"), StructType::custom("Caption"));
  EXPECT_NE(StructType::from_name("Caption"), StructType::custom("Figure"));
}

// The unit is the largest one that leaves at least 1 before the point, and trailing zeros are
// dropped: 12,500 ns becomes 12.5 µs, and 3,000,000 ns becomes 3ms rather than 3.000ms.
TEST(StructureParser, ElapsedTimeInLogRecords) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(format_elapsed(nanoseconds(850)), "850ns");
  EXPECT_EQ(format_elapsed(nanoseconds(12'500)), "12.5\u00b5s");
  EXPECT_EQ(format_elapsed(nanoseconds(1'234'000)), "1.234ms");
  EXPECT_EQ(format_elapsed(nanoseconds(3'000'000)), "3ms");
  EXPECT_EQ(format_elapsed(nanoseconds(2'000'001'000)), "2.000001s");
}

// Three cases are kept apart: no root entry gives no tree and no error, a root of the wrong type
// gives no tree and a warning, and a root without /K gives a tree with no elements.
TEST(StructureParser, AbsentOrUnusableRoot) {
  TaggedPdf none;
  auto doc = testing::open_bytes(none.build());
  ASSERT_TRUE(doc);
  auto parsed = parse_structure_tree(*doc, {});
  // The outer value says that the parse succeeded, the inner one whether there is a tree. Callers
  // have to test both before they use it.
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->has_value());

  TaggedPdf integer_root;
  integer_root.catalog_entries = "/StructTreeRoot 5";
  {
    CaptureSink sink(Level::Warn);
    auto tree = parse_tagged(integer_root);
    EXPECT_FALSE(tree);
    EXPECT_EQ(sink.messages(),
              std::vector<std::string>{
                  "StructTreeRoot resolved to Integer (expected dictionary), treating as no structure tree"});
  }

  TaggedPdf no_k;
  no_k.catalog_entries = "/StructTreeRoot 99 0 R";
  no_k.add(99, "<< /Type /StructTreeRoot >>");
  CaptureSink sink(Level::Debug);
  auto tree = parse_tagged(no_k);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->root_elements.empty());
  // The text is matched only up to "in " because the elapsed time that follows changes from run to
  // run.
  EXPECT_EQ(count_containing(sink, "Structure tree parsed: 0 elements, 0 root elements in "), 1u);
}

// A catalog of the wrong type is an error, unlike a root of the wrong type, which counts as no
// tree. The file itself still opens, so the error comes from parse_structure_tree.
TEST(StructureParser, CatalogNotADictionaryFails) {
  testing::PdfFixtureBuilder b;
  b.object(1, "[1 2 3]");
  auto at = b.classic_xref(b.pending_rows_with_free_head(), "/Size 2 /Root 1 0 R");
  b.startxref(at);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  auto parsed = parse_structure_tree(*doc, {});
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().display(), "Invalid PDF: Catalog is not a dictionary");
}

TEST(StructureParser, RoleMapAppliedOnce) {
  auto file = [](std::string role_map) {
    auto f = tagged_with_root("[100 0 R]");
    f.add(99, "<< /Type /StructTreeRoot /K [100 0 R] /RoleMap " + role_map + " >>");
    // The helper's own root is the first object in the list. Erasing it leaves the root added just
    // above, with its /RoleMap, as the one definition of object 99.
    f.objects.erase(f.objects.begin());
    f.add(100, "<< /Type /StructElem /S /Heading1 /K 0 >>");
    return f;
  };
  auto direct = parse_tagged(file("<< /Heading1 /H1 /Other 5 >>"));
  ASSERT_TRUE(direct);
  ASSERT_EQ(direct->root_elements.size(), 1u);
  EXPECT_EQ(direct->root_elements[0].struct_type.kind(), Kind::H1);
  EXPECT_EQ(direct->root_elements[0].source_role, "Heading1");
  // /Other maps to an integer, not a name, so it is left out and only the Heading1 entry counts.
  EXPECT_EQ(direct->role_map.size(), 1u);

  auto chained = parse_tagged(file("<< /Heading1 /MyHead /MyHead /H1 >>"));
  ASSERT_TRUE(chained);
  // Heading1 becomes MyHead and the lookup stops there. The entry from MyHead to H1 is not
  // followed, so the type is custom and not a heading.
  EXPECT_EQ(chained->root_elements[0].struct_type, StructType::custom("MyHead"));
  EXPECT_EQ(chained->root_elements[0].source_role, "Heading1");

  auto unmapped = parse_tagged(file("<< /Other /H1 >>"));
  ASSERT_TRUE(unmapped);
  EXPECT_EQ(unmapped->root_elements[0].struct_type, StructType::custom("Heading1"));
  // The source role is set only when the map replaced the name, so an empty one means that
  // struct_type comes straight from /S.
  EXPECT_FALSE(unmapped->root_elements[0].source_role);
}

TEST(StructureParser, ContentReferencePages) {
  auto f = tagged_with_root("[100 0 R 101 0 R 102 0 R]", 3);
  f.add(100, "<< /S /P /Pg " + TaggedPdf::page_ref(2) + " /K 5 >>");
  f.add(101, "<< /S /P /K 6 >>");
  f.add(102, "<< /S /P /Pg " + TaggedPdf::page_ref(1) + " /K [<< /Type /MCR /MCID 7 >> << /MCID 8 /Pg " +
                 TaggedPdf::page_ref(2) + " >>] >>");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->root_elements.size(), 3u);
  const auto& with_pg = tree->root_elements[0];
  EXPECT_EQ(with_pg.page, 2u);
  // A bare integer in /K takes the page of its element: /Pg names the page with index 2, and both
  // the scope and the page field hold 2.
  EXPECT_EQ(mcr_at(with_pg, 0), (MarkedContentRef{McrScope{McrScope::Page{2}}, 5, 2}));
  EXPECT_FALSE(tree->root_elements[1].page);
  // Without a /Pg the element's page stays empty, but its content reference still needs one and
  // falls back to page 0.
  EXPECT_EQ(mcr_at(tree->root_elements[1], 0), (MarkedContentRef{McrScope{McrScope::Page{0}}, 6, 0}));
  // An MCR dictionary does not take its element's page.
  const auto& dicts = tree->root_elements[2];
  EXPECT_EQ(mcr_at(dicts, 0), (MarkedContentRef{McrScope{McrScope::Page{0}}, 7, 0}));
  // This dictionary has no /Type and is read as a content reference because of its /MCID. Its own
  // /Pg gives page 2, not the element's page 1.
  EXPECT_EQ(mcr_at(dicts, 1), (MarkedContentRef{McrScope{McrScope::Page{2}}, 8, 2}));
}

TEST(StructureParser, StreamScopesAndObjectReferences) {
  auto f = tagged_with_root("[100 0 R]");
  f.add(100, "<< /S /Figure /K [<< /Type /MCR /MCID 1 /Stm 110 0 R >> << /Type /MCR /MCID 2 /Stm 12 >> "
             "<< /Type /MCR /MCID 3 /Stm 111 0 R >> << /Type /MCR /MCID 4 /Stm 112 0 R >> "
             "<< /Type /OBJR /Obj 120 0 R >> << /Type /OBJR /Obj 121 0 R >>] >>");
  f.add(110, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
  // Object 111 has no /Subtype and is known as a pattern by /PatternType. Object 110 is known as a
  // form by its /Subtype, and 112 is neither, so it falls back to the page.
  f.add(111, "<< /PatternType 1 >>");
  f.add(112, "<< /Subtype /Image >>");
  f.add(120, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
  f.add(121, "<< /Type /StructElem /S /Link /K 9 >>");
  CaptureSink sink(Level::Debug);
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  const auto& fig = tree->root_elements.at(0);
  // Six entries go in and five kids come out. Object 120 is an annotation and adds nothing, while
  // 121 is a structure element and becomes a child at index 4, with its own MCID 9.
  ASSERT_EQ(fig.kids.size(), 5u);
  EXPECT_EQ(mcr_at(fig, 0).scope, (McrScope{McrScope::Form{ObjectRef{110, 0}}}));
  // /Stm 12 is a plain number, not a reference, so no stream can be found from it. The MCID is
  // kept with page scope instead of being dropped.
  EXPECT_EQ(mcr_at(fig, 1).scope, (McrScope{McrScope::Page{0}}));
  EXPECT_EQ(mcr_at(fig, 2).scope, (McrScope{McrScope::Pattern{ObjectRef{111, 0}}}));
  EXPECT_EQ(mcr_at(fig, 3).scope, (McrScope{McrScope::Page{0}}));
  EXPECT_EQ(elem_at(fig, 4).struct_type.kind(), Kind::Link);
  EXPECT_EQ(mcr_at(elem_at(fig, 4), 0).mcid, 9u);
  EXPECT_EQ(count_containing(sink, "MCR /Stm is not an indirect reference; defaulting to page scope"), 1u);
  EXPECT_EQ(count_containing(sink, "MCR /Stm 112 0 has unknown subtype/pattern type; defaulting to page scope"), 1u);
}

// The visited objects are remembered for the whole tree, not for each branch, so an element
// belongs to the first parent that reaches it. This also covers a reference repeated inside one
// array, as with object 110.
TEST(StructureParser, SharedChildrenEnteredOnce) {
  auto f = tagged_with_root("[100 0 R 101 0 R 102 0 R]");
  f.add(100, "<< /S /Sect /K [110 0 R 110 0 R] >>");
  f.add(101, "<< /S /Sect /K [102 0 R] >>");
  f.add(102, "<< /S /P /K 1 >>");
  f.add(110, "<< /S /P /K 0 >>");
  CaptureSink sink(Level::Warn);
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  // 102 is reached under the second root first, so the third root skips it.
  ASSERT_EQ(tree->root_elements.size(), 2u);
  EXPECT_EQ(tree->root_elements[0].kids.size(), 1u);
  // The walk goes depth first, so the repeat of 110 under the first root is reported before the
  // root entry 102.
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{
                                 "Cycle in structure tree: object 110 already visited, skipping",
                                 "Cycle in structure tree: root object 102 already visited, skipping"}));
}

TEST(StructureParser, ElementsThatAreDropped) {
  auto f = tagged_with_root("[100 0 R 101 0 R 102 0 R 103 0 R]");
  f.add(100, "<< /Type /StructElem /K 0 >>");        // no /S
  f.add(101, "<< /Type /Annot /S /P /K 1 >>");       // not a structure element
  f.add(102, "<< /S /P /K [2 104 0 R 3] >>");         // a stream kid is ignored
  f.add(103, "<< >>");
  f.add(104, "<< /Length 0 >>\nstream\n\nendstream");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  // Only 102 is left. It has no /Type either, so a missing /Type is accepted when /S is there,
  // while a /Type other than StructElem, as in 101, rules the element out.
  ASSERT_EQ(tree->root_elements.size(), 1u);
  const auto& p = tree->root_elements[0];
  ASSERT_EQ(p.kids.size(), 2u);
  EXPECT_EQ(mcr_at(p, 0).mcid, 2u);
  // The stream between the two numbers takes no slot, so 3 directly follows 2.
  EXPECT_EQ(mcr_at(p, 1).mcid, 3u);
}

TEST(StructureParser, ActualTextDecoded) {
  auto f = tagged_with_root("[100 0 R 101 0 R 102 0 R]");
  f.add(100, "<< /S /Span /ActualText () /K 0 >>");
  f.add(101, "<< /S /Span /ActualText <FEFF0041> /K 1 >>");
  f.add(102, "<< /S /Span /ActualText 103 0 R /K 2 >>");
  f.add(103, "(fi)");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->root_elements[0].actual_text);
  // The leading FEFF marks the text as UTF-16 with the high byte first, so 0041 is the single
  // letter "A".
  EXPECT_EQ(tree->root_elements[1].actual_text, "A");
  // The text is given through a reference, which has to be resolved before it is decoded.
  EXPECT_EQ(tree->root_elements[2].actual_text, "fi");
}

// The limit of 10 is reached in the root's own array of 50 entries, and the whole tree is given
// up, not cut to the first ten. The outcome is still a success without a tree, so callers fall
// back to content order and don't report a failure.
TEST(StructureParser, BudgetExhaustedGivesNoTree) {
  std::string kids;
  auto f = tagged_with_root("[]");
  f.objects.clear();
  for (std::uint32_t i = 0; i < 50; ++i) {
    kids += fmt::format("{} 0 R ", 100 + i);
    f.add(100 + i, "<< /S /P /K 0 >>");
  }
  f.add(99, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  CaptureSink sink(Level::Debug);
  StructParseBudget budget;
  budget.max_elements = 10;
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  auto parsed = parse_structure_tree(*doc, budget);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->has_value());
  EXPECT_TRUE(sink.contains("Structure tree parse budget exceeded, falling back to content order"));

  // The element limit is removed so that only the deadline can stop this parse. It lies one second
  // in the past and has already expired when the parse starts.
  budget.max_elements.reset();
  budget.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  parsed = parse_structure_tree(*doc, budget);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->has_value());

  // The same document is parsed with the normal element budget and no deadline. All 50 roots
  // appear, so the two empty results above came from the budgets and not from the file.
  auto full = parse_structure_tree(*doc, StructParseBudget{limits::kStructTreeElementBudget, std::nullopt});
  ASSERT_TRUE(full.has_value() && full->has_value());
  EXPECT_EQ((*full)->root_elements.size(), 50u);
}

// Here the root array has a single entry, and the limit is reached among the children of that
// element. The tree is kept with a shortened kid list, unlike a limit reached in the root array,
// which gives no tree at all.
TEST(StructureParser, BudgetInsideKidsKeepsWhatWasRead) {
  std::string kids;
  auto f = tagged_with_root("[100 0 R]");
  for (std::uint32_t i = 0; i < 20; ++i) {
    kids += fmt::format("{} 0 R ", 101 + i);
    f.add(101 + i, "<< /S /P /K 0 >>");
  }
  f.add(100, "<< /S /Div /K [" + kids + "] >>");
  StructParseBudget budget;
  budget.max_elements = 5;
  auto tree = parse_tagged(f, budget);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->root_elements.size(), 1u);
  // The Div and five children pass the check (the counter reaches 6); the
  // array stops before its sixth child.
  EXPECT_EQ(tree->root_elements[0].kids.size(), 5u);
}

}  // namespace
}  // namespace pdf_kolim
