// The content map and the ActualText index walked out of parsed trees, and
// the document's cached tree and per-page structure order.
#include <gtest/gtest.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "structure_test_util.h"

namespace pdf_kolim {
namespace {

using testing::parse_tagged;
using testing::tagged_with_root;
using testing::TaggedPdf;

// A page key starts with 0, followed by the page index, a zero and the MCID. Keys for content in a
// form start with 1 and hold the form's object number and generation instead, as in McidKey{1, 40,
// 2, 3} further down.
McidKey page_key(std::uint32_t page, std::uint32_t mcid) { return McidKey{0, page, 0, mcid}; }

// Entries of one page as (type name, mcid or -1) pairs.
std::vector<std::pair<std::string, long>> outline_of(const StructureContentMap& map, std::uint32_t page) {
  // A page the map doesn't hold gives an empty outline. Entries without an MCID show as -1, which
  // no unsigned MCID can be mistaken for.
  std::vector<std::pair<std::string, long>> out;
  auto it = map.find(page);
  if (it == map.end()) return out;
  for (const auto& e : it->second) out.emplace_back(e.type_name, e.mcid ? static_cast<long>(*e.mcid) : -1);
  return out;
}

TEST(StructureContentMap, SectionsHeadingsAndGroups) {
  // The argument becomes the root's /K array; the elements are added afterwards under the object
  // numbers it lists.
  auto f = tagged_with_root("[100 0 R]");
  f.add(100, "<< /S /Document /K [101 0 R] >>");
  f.add(101, "<< /S /Sect /K [102 0 R 103 0 R] >>");
  f.add(102, "<< /S /H1 /Pg 3 0 R /K 0 >>");
  f.add(103, "<< /S /P /Pg 3 0 R /K [1 2] >>");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  auto map = build_structure_content_map(*tree);
  ASSERT_EQ(map.size(), 1u);
  const auto& entries = map.at(0);
  // Document and Sect hold no marked content themselves, so the three entries come from the H1 and
  // the two MCIDs of the P.
  ASSERT_EQ(entries.size(), 3u);
  const auto& h1 = entries[0];
  EXPECT_EQ(h1.type_name, "H1");
  EXPECT_EQ(h1.mcid, 0u);
  EXPECT_TRUE(h1.is_heading && h1.in_heading);
  EXPECT_EQ(h1.heading_level, 1);
  // Group ids start at 1, and one is already taken above the H1, so the heading gets 2 and the P
  // after it gets 3.
  EXPECT_EQ(h1.group_id, 2u);
  EXPECT_EQ(h1.section, 1u);
  EXPECT_TRUE(h1.is_block);
  EXPECT_EQ(h1.scope, (McrScope{McrScope::Page{0}}));
  // Here i serves as both entry index and expected MCID, as the H1 took index 0 and MCID 0.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(entries[i].type_name, "P");
    EXPECT_EQ(entries[i].mcid, i);
    EXPECT_FALSE(entries[i].is_heading || entries[i].in_heading);
    // Both MCIDs of the P share its group.
    EXPECT_EQ(entries[i].group_id, 3u);
    EXPECT_EQ(entries[i].section, 1u);
    // 255 stands for content outside any list.
    EXPECT_EQ(entries[i].list_role, 255);
  }
  // The keys follow the order of the tree, one for each entry with an MCID.
  EXPECT_EQ(structure_order_keys(map, 0), (std::vector<McidKey>{page_key(0, 0), page_key(0, 1), page_key(0, 2)}));
  EXPECT_TRUE(structure_order_keys(map, 1).empty());
}

TEST(StructureContentMap, HeadingListTableAndCodeContext) {
  // Four roots: a heading, a list, a table and a paragraph. No element names a page, and all the
  // content ends up under page 0.
  auto f = tagged_with_root("[100 0 R 110 0 R 120 0 R 130 0 R]");
  f.add(100, "<< /S /H2 /K [0 101 0 R] >>");
  f.add(101, "<< /S /H /K 1 >>");
  f.add(110, "<< /S /L /K [111 0 R] >>");
  f.add(111, "<< /S /LI /K [112 0 R 113 0 R] >>");
  f.add(112, "<< /S /Lbl /K 2 >>");
  f.add(113, "<< /S /LBody /K [3 114 0 R] >>");
  f.add(114, "<< /S /L /K [115 0 R] >>");
  f.add(115, "<< /S /LI /K 4 >>");
  f.add(120, "<< /S /Table /K [121 0 R] >>");
  f.add(121, "<< /S /TR /K [122 0 R] >>");
  f.add(122, "<< /S /TD /K [5 123 0 R] >>");
  f.add(123, "<< /S /Code /K 6 >>");
  f.add(130, "<< /S /P /K [7 131 0 R] >>");
  f.add(131, "<< /S /Span /K 8 >>");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  auto map = build_structure_content_map(*tree);
  const auto& e = map.at(0);
  // MCIDs were numbered in tree order from 0 to 8, so e[i] is the entry of MCID i in the checks
  // below.
  ASSERT_EQ(e.size(), 9u);
  EXPECT_EQ(e[0].heading_level, 2);
  EXPECT_EQ(e[1].type_name, "H");
  EXPECT_EQ(e[1].heading_level, 2);  // H inside H2
  EXPECT_EQ(e[2].list_role, 1);      // Lbl
  EXPECT_EQ(e[3].list_role, 2);      // LBody
  EXPECT_EQ(e[4].list_role, 2);      // LI of a nested list keeps the body's role
  // The TD is two levels below the Table, so the flag is inherited from an ancestor.
  EXPECT_TRUE(e[5].in_table);
  EXPECT_FALSE(e[5].in_code);
  // Code inside a cell adds its own flag and keeps the one from the table.
  EXPECT_TRUE(e[6].in_table && e[6].in_code);
  EXPECT_FALSE(e[5].is_block);  // TD is no block type
  EXPECT_EQ(e[8].type_name, "Span");
  EXPECT_EQ(e[8].group_id, e[7].group_id);  // a Span shares its P's group
}

TEST(StructureContentMap, WordBreakEntriesAndGroupsAcrossRoots) {
  auto f = tagged_with_root("[100 0 R 110 0 R]", 4);
  f.add(100, "<< /S /P /K [102 0 R] >>");
  f.add(102, "<< /S /WB /K [101 0 R] >>");
  // The Span's content goes from page 3 to page 1 and back to 3, so one element has to yield
  // entries under two pages.
  f.add(101, "<< /S /Span /K [<< /MCID 0 /Pg " + TaggedPdf::page_ref(3) + " >> << /MCID 1 /Pg " +
                 TaggedPdf::page_ref(1) + " >> << /MCID 2 /Pg " + TaggedPdf::page_ref(3) + " >>] >>");
  f.add(110, "<< /S /P /Pg " + TaggedPdf::page_ref(1) + " /K 9 >>");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  auto map = build_structure_content_map(*tree);
  // The WB has no page, but its content does. It gets an entry on each page its content touches,
  // placed ahead of that content.
  EXPECT_EQ(outline_of(map, 1), (std::vector<std::pair<std::string, long>>{{"WB", -1}, {"Span", 1}, {"P", 9}}));
  EXPECT_TRUE(map.at(1)[0].whole_element);
  EXPECT_EQ(outline_of(map, 3), (std::vector<std::pair<std::string, long>>{{"WB", -1}, {"Span", 0}, {"Span", 2}}));
  const auto& wb = map.at(1)[0];
  EXPECT_TRUE(wb.whole_element);
  EXPECT_FALSE(wb.scope || wb.is_block || wb.is_heading);
  // Without an MCID there is nothing to build a key from, so key() is empty.
  EXPECT_FALSE(wb.key());
  // WB and Span start no group of their own: they keep the first root's
  // P group, and the second root's P continues the count.
  EXPECT_EQ(wb.group_id, 1u);
  EXPECT_EQ(map.at(1)[1].group_id, 1u);
  EXPECT_EQ(map.at(1)[2].group_id, 2u);
  // The WB entry has no key and drops out of the order, leaving MCIDs 1 and 9.
  EXPECT_EQ(structure_order_keys(map, 1), (std::vector<McidKey>{page_key(1, 1), page_key(1, 9)}));
}

TEST(StructureContentMap, CustomTypesAndFormContent) {
  StructTree tree;
  StructElem caption;
  caption.struct_type = StructType::custom("Caption");
  // MCID 3 belongs to the form in object 40, generation 2, and is filed under page 5.
  caption.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Form{ObjectRef{40, 2}}}, 3, 5});
  // An object reference with no known page can't be filed under one and gives no entry, while the
  // paged one after it does.
  caption.kids.emplace_back(UnresolvedObjectRef{ObjectRef{7, 0}});
  caption.kids.emplace_back(PagedObjectRef{ObjectRef{8, 0}, 5});
  tree.root_elements.push_back(std::move(caption));
  auto map = build_structure_content_map(tree);
  const auto& e = map.at(5);
  // Three kids give two entries: the form content and the paged object reference, which has no
  // MCID.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type_name, "Custom(\"Caption\")");
  EXPECT_EQ(e[0].key(), (McidKey{1, 40, 2, 3}));
  EXPECT_FALSE(e[1].mcid);
  EXPECT_EQ(structure_order_keys(map, 5), (std::vector<McidKey>{McidKey{1, 40, 2, 3}}));
}

TEST(ActualTextIndex, ScopesByFirstPage) {
  auto f = tagged_with_root("[100 0 R 110 0 R 120 0 R]", 6);
  // The element with text X starts on page 4, goes on to page 5, and has MCID 2 inside the form in
  // object 130. Its last kid is a nested element with a text of its own.
  f.add(100, "<< /S /Span /ActualText (X) /K [<< /MCID 0 /Pg " + TaggedPdf::page_ref(4) + " >> << /MCID 1 /Pg " +
                 TaggedPdf::page_ref(5) + " >> << /MCID 2 /Pg " + TaggedPdf::page_ref(4) +
                 " /Stm 130 0 R >> 101 0 R] >>");
  f.add(101, "<< /S /Span /ActualText (Y) /Pg " + TaggedPdf::page_ref(5) + " /K 7 >>");
  // This element has ActualText but no marked content anywhere below it, so it adds nothing to the
  // index.
  f.add(110, "<< /S /Figure /ActualText (nothing) /K [111 0 R] >>");
  f.add(111, "<< /S /Div >>");
  f.add(120, "<< /S /P /ActualText () /K 3 >>");
  f.add(130, "<< /Subtype /Form >>");
  auto tree = parse_tagged(f);
  ASSERT_TRUE(tree);
  ActualTextIndex index = build_actual_text_index(*tree);
  const McidKey form_key{1, 130, 0, 2};
  EXPECT_EQ(index.covered_keys,
            (std::unordered_set<McidKey, McidKeyHash>{page_key(4, 0), page_key(5, 1), form_key, page_key(5, 7)}));
  // X first appears on page 4, so its content on page 5 is covered but gets no replacement;
  // otherwise the text would appear on both pages. MCID 7 on that page isn't suppressed, because Y
  // starts there.
  EXPECT_EQ(index.suppressed_keys, (std::unordered_set<McidKey, McidKeyHash>{page_key(5, 1)}));
  // Page 4's MCID 0 and the form content take X, and page 5's MCID 7 takes Y.
  ASSERT_EQ(index.replacements.size(), 3u);
  EXPECT_EQ(*index.replacements.at(page_key(4, 0)), "X");
  EXPECT_EQ(*index.replacements.at(form_key), "X");
  // One shared text per element.
  EXPECT_EQ(index.replacements.at(page_key(4, 0)), index.replacements.at(form_key));
  // The nested element takes over for its own content.
  EXPECT_EQ(*index.replacements.at(page_key(5, 7)), "Y");
}

TEST(ActualTextIndex, FormOnlyContentHasNoFirstPage) {
  StructElem e;
  e.struct_type = StructType(StructType::Kind::Span);
  e.actual_text = "Z";
  // The form reference comes first, so the search has to step over it to reach the page-scoped
  // one.
  e.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Form{ObjectRef{9, 0}}}, 1, 0});
  e.kids.emplace_back(MarkedContentRef{McrScope{McrScope::Page{0}}, 2, 0});
  EXPECT_EQ(first_page_scoped_page(e), 0u);
  StructElem only_form = e;
  // Removes the page-scoped reference and leaves just the form content.
  only_form.kids.pop_back();
  EXPECT_FALSE(first_page_scoped_page(only_form));
  ActualTextIndex index;
  // This overload adds to an index that the caller owns, which lets one index gather several
  // elements.
  build_actual_text_index(only_form, std::nullopt, index);
  // Form content gets its replacement even when the element has no first page.
  EXPECT_EQ(*index.replacements.at(McidKey{1, 9, 0, 1}), "Z");
}

TEST(DocumentStructure, CachedTreeAndPageOrder) {
  auto f = tagged_with_root("[100 0 R]", 2);
  // MCID 3 is listed before 1, so sorting by number would fail the order check below.
  f.add(100, "<< /S /P /Pg " + TaggedPdf::page_ref(1) + " /K [3 1] >>");
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  auto tree = doc->structure_tree();
  ASSERT_TRUE(tree);
  // A second call must give back an equal handle, which shows that the tree is held by the
  // document and not parsed again.
  EXPECT_EQ(doc->structure_tree(), tree);
  EXPECT_EQ(doc->page_structure_order(*tree, 1), (std::vector<McidKey>{page_key(1, 3), page_key(1, 1)}));
  EXPECT_TRUE(doc->page_structure_order(*tree, 0).empty());

  // The builder is reused: the entry is added to the same catalog and the file built again, so the
  // suspects mark is what differs between the two documents.
  f.catalog_entries += " /MarkInfo << /Marked true /Suspects true >>";
  auto suspect = testing::open_bytes(f.build());
  ASSERT_TRUE(suspect);
  // The structure root is still there, but a file that declares its tags suspect reports no tree.
  EXPECT_FALSE(suspect->structure_tree());
}

}  // namespace
}  // namespace pdf_kolim
