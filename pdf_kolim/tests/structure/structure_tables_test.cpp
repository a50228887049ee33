// Tables a tagged file states: rows from THead, TBody, TFoot and direct TR
// children, the page filter, cell text joined from every item of each
// MCID, and items used once per page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "span_builders.h"
#include "structure/structure_tables.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

using Kind = StructType::Kind;

// Page 0 is the default, so only the tests that spread content over pages need to name one. The
// scope is left at the default of MarkedContentRef.
StructChild mcr(std::uint32_t mcid, std::uint32_t page = 0) {
  MarkedContentRef r;
  r.mcid = mcid;
  r.page = page;
  return StructChild(r);
}

// The `page` argument is the element's own page, kept apart from the pages that its kids'
// references carry. With nullopt the element itself names no page, and just those references tie
// it to one.
StructElem elem(Kind kind, std::vector<StructChild> kids, std::optional<std::uint32_t> page = std::nullopt) {
  StructElem e;
  e.struct_type = StructType(kind);
  e.kids = std::move(kids);
  e.page = page;
  return e;
}

// A row of cells of `kind`, one MCID each, starting at `first`, on `page`.
StructElem row(Kind kind, std::uint32_t first, std::size_t cells, std::uint32_t page = 0) {
  // MCIDs run upward from `first`: row(Kind::TD, 3, 3) builds three cells that claim MCIDs 3, 4
  // and 5. The page goes on the references, not on the row or cell elements.
  std::vector<StructChild> kids;
  for (std::size_t i = 0; i < cells; ++i)
    kids.emplace_back(elem(kind, {mcr(first + static_cast<std::uint32_t>(i), page)}));
  return elem(Kind::TR, std::move(kids));
}

// The text and box come from the shared span builder, and the MCID is what links the span to a
// cell made with mcr(). Tests that don't care about geometry leave the position at the origin.
TextSpan marked(std::string text, std::uint32_t mcid, float x = 0, float y = 0, float width = 10) {
  TextSpan s = testing::at(std::move(text), x, y, width);
  s.mcid = mcid;
  return s;
}

// Spans "c0", "c1", ... carrying MCIDs 0, 1, ...
std::vector<TextSpan> numbered_spans(std::uint32_t count) {
  // Each text names its own MCID, so an expected "c6" shows at once which reference supplied it.
  // Spans are 10 wide and start 50 apart (0, 50, 100, ...), so no two overlap.
  std::vector<TextSpan> spans;
  for (std::uint32_t i = 0; i < count; ++i) spans.push_back(marked("c" + std::to_string(i), i, 50.0F * static_cast<float>(i)));
  return spans;
}

// Reads the cells in stored order, so a comparison against its result checks both cell order and
// cell count.
std::vector<std::string> texts_of(const TableRow& r) {
  std::vector<std::string> out;
  for (const TableCell& c : r.cells) out.push_back(c.text);
  return out;
}

// MCIDs 0 to 2 lie in the head row, 3 to 5 and 6 to 8 in the two body rows. The rows of both
// sections must come out in one list, head first.
TEST(StructureTables, HeadAndBodySections) {
  const StructElem table = elem(Kind::Table, {elem(Kind::THead, {row(Kind::TH, 0, 3)}),
                                              elem(Kind::TBody, {row(Kind::TD, 3, 3), row(Kind::TD, 6, 3)})});
  // The false switches the page filter off. The last argument is the page index.
  const ExtractedTable t = extract_structure_table(table, numbered_spans(9), false, 0);
  EXPECT_TRUE(t.has_header);
  EXPECT_EQ(t.col_count, 3u);
  ASSERT_EQ(t.rows.size(), 3u);
  // The header mark is set on the row and on its cells, so both are checked, here and for the body
  // row below.
  EXPECT_TRUE(t.rows[0].is_header);
  EXPECT_TRUE(t.rows[0].cells[0].is_header);
  EXPECT_FALSE(t.rows[1].is_header);
  EXPECT_FALSE(t.rows[1].cells[0].is_header);
  // Row index 2 is the second TBody row, whose cells begin at MCID 6.
  EXPECT_EQ(texts_of(t.rows[2]), (std::vector<std::string>{"c6", "c7", "c8"}));
  EXPECT_EQ(t.rows[2].cells[1].mcids, (std::vector<std::uint32_t>{7}));
  // Neither the table nor its cells get a box here, even though the spans that fill them have
  // positions.
  EXPECT_FALSE(t.bbox);
  EXPECT_FALSE(t.rows[2].cells[1].bbox);
}

TEST(StructureTables, DirectRowsThenFooterWithoutHeader) {
  // TH cells in a direct row make no header without a THead; an empty first
  // row leaves the column count to the next one; other children are ignored.
  const StructElem table =
      elem(Kind::Table, {elem(Kind::TR, {}), row(Kind::TH, 0, 2), elem(Kind::TFoot, {row(Kind::TD, 2, 3)}),
                         elem(Kind::Table, {row(Kind::TD, 5, 1)}), row(Kind::TD, 6, 2)});
  // Eight spans cover MCIDs 0 to 7. MCID 5 belongs to the Table nested directly under the outer
  // one, so its text exists but must not turn up in any row.
  const ExtractedTable t = extract_structure_table(table, numbered_spans(8), false, 0);
  EXPECT_FALSE(t.has_header);
  // Two comes from the TH row, the first one with cells. The footer row has three cells, so a
  // count taken as the widest row would give 3 here.
  EXPECT_EQ(t.col_count, 2u);
  // The four rows are the empty TR, c0 to c1, the footer's c2 to c4, and c6 to c7. The footer row
  // keeps its place in child order instead of moving to the end, and the nested table adds none.
  ASSERT_EQ(t.rows.size(), 4u);
  // A row without cells is kept, so row indices still match the TR elements in the tree.
  EXPECT_TRUE(t.rows[0].cells.empty());
  EXPECT_EQ(texts_of(t.rows[1]), (std::vector<std::string>{"c0", "c1"}));
  // A TH cell is marked as a header cell by its own type, independent of the table's has_header,
  // which is false above.
  EXPECT_TRUE(t.rows[1].cells[0].is_header);
  EXPECT_EQ(texts_of(t.rows[2]), (std::vector<std::string>{"c2", "c3", "c4"}));
  EXPECT_EQ(texts_of(t.rows[3]), (std::vector<std::string>{"c6", "c7"}));
}

TEST(StructureTables, PageFilterGivesEachPageItsRows) {
  StructTree tree;
  // One table holds a row on page 1 and a row on page 2. It sits under a Document element, so
  // collecting has to descend to find it.
  tree.root_elements.push_back(elem(Kind::Document, {elem(Kind::Table, {row(Kind::TD, 0, 2, 1), row(Kind::TD, 2, 2, 2)})}));
  const StructureTableMap map = collect_structure_tables(tree);
  // The one table is filed under two pages, which gives two map entries.
  ASSERT_EQ(map.size(), 2u);
  // Both calls get the same four spans, so it is the page on the references that picks the row,
  // not which texts are available.
  const auto page1 = extract_page_structure_tables(map, 1, numbered_spans(4));
  const auto page2 = extract_page_structure_tables(map, 2, numbered_spans(4));
  ASSERT_EQ(page1.size(), 1u);
  ASSERT_EQ(page2.size(), 1u);
  // The row of the other page is left out altogether, not kept as a row with empty cells.
  ASSERT_EQ(page1[0].rows.size(), 1u);
  EXPECT_EQ(texts_of(page1[0].rows[0]), (std::vector<std::string>{"c0", "c1"}));
  ASSERT_EQ(page2[0].rows.size(), 1u);
  EXPECT_EQ(texts_of(page2[0].rows[0]), (std::vector<std::string>{"c2", "c3"}));
  // A page with no entry in the map gives an empty result, not an error.
  EXPECT_TRUE(extract_page_structure_tables(map, 3, numbered_spans(4)).empty());
  // Without the filter both rows come back.
  EXPECT_EQ(extract_structure_table(*map.at(1).front(), numbered_spans(4), false, 1).rows.size(), 2u);
}

// The text of a one-cell table over the given items, each its own MCID.
std::string cell_text(std::vector<TextSpan> spans) {
  // Each span must carry an MCID, since it is dereferenced here without a check. The references
  // follow the order of the spans, which fixes the order in which the texts are joined.
  std::vector<StructChild> refs;
  for (const TextSpan& s : spans) refs.push_back(mcr(*s.mcid));
  const StructElem table = elem(Kind::Table, {elem(Kind::TR, {elem(Kind::TD, std::move(refs))})});
  // at() makes a missing row or cell throw, so the test fails there instead of reading out of
  // range.
  return extract_structure_table(table, spans, false, 0).rows.at(0).cells.at(0).text;
}

TEST(StructureTables, ItemSeparators) {
  struct Case {
    std::vector<TextSpan> items;
    std::string text;
  };
  // Text sits at size 10. A gap of 0.1 joins "12" and "34" directly, while 3 puts a space between
  // them. The CJK and symbol pairs stand 10 apart, from 10 to 20, yet get no space, whereas "A"
  // before a CJK character at the same distance does.
  const std::vector<Case> cases = {
      {{marked("12", 0, 0, 0, 10), marked("34", 1, 10.1F)}, "1234"},      // 0.1 pt apart at size 10
      {{marked("12", 0, 0, 0, 10), marked("34", 1, 13)}, "12 34"},        // 3 pt apart
      {{marked("12", 0, 0, 0, 10), marked("34", 1, 0, -12)}, "12 34"},    // next line
      {{marked("\u4EF7\u683C", 0, 0, 0, 10), marked("\uFF1D", 1, 20)}, "\u4EF7\u683C\uFF1D"},  // CJK then symbol
      {{marked("\u00B1", 0, 0, 0, 10), marked("\u4EF7", 1, 20)}, "\u00B1\u4EF7"},              // symbol then CJK
      {{marked("A", 0, 0, 0, 10), marked("\u4EF7", 1, 20)}, "A \u4EF7"},
      {{marked(" 12 ", 0)}, "12"},
  };
  // The expected text is streamed as well, so a failure names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(cell_text(c.items), c.text) << c.text;
}

TEST(StructureTables, EveryItemOfAnMcidJoins) {
  // A wrapped cell: one MCID on two lines.
  const std::vector<TextSpan> spans = {marked("first", 4, 0, 100, 30), marked("other", 5, 200, 100),
                                       marked("second", 4, 0, 88, 40)};
  // The cell claims MCID 4 alone. The span with MCID 5 lies between the two matching ones in the
  // list, so collecting can't stop at the first match or take a contiguous run.
  const StructElem table = elem(Kind::Table, {elem(Kind::TR, {elem(Kind::TD, {mcr(4)})})});
  // The cell is copied because the extracted table is a temporary that ends with this statement; a
  // reference into its rows would dangle.
  const TableCell cell = extract_structure_table(table, spans, false, 0).rows[0].cells[0];
  // "second" is 12 lower than "first", so the line change yields one space.
  EXPECT_EQ(cell.text, "first second");
  ASSERT_EQ(cell.spans.size(), 2u);
  EXPECT_EQ(cell.spans[1].text, " second");  // the separator leads the span
  EXPECT_EQ(cell.mcids, (std::vector<std::uint32_t>{4}));
  // Spans keep their texts; the cell text is trimmed.
  const std::vector<TextSpan> one = {marked(" 12 ", 4)};
  const TableCell padded = extract_structure_table(table, one, false, 0).rows[0].cells[0];
  EXPECT_EQ(padded.text, "12");
  EXPECT_EQ(padded.spans.at(0).text, " 12 ");
  // The span stored in the cell still carries the MCID it was found by.
  EXPECT_EQ(padded.spans.at(0).mcid, 4u);
}

TEST(StructureTables, AnItemsTextIsUsedOncePerPage) {
  // MCID 0 repeated 100,000 times in one cell: the text once, every claim
  // listed.
  std::vector<StructChild> refs(100000, mcr(0));
  // All 100,000 references sit in a single cell, so text repeated for each claim would reach 100
  // million characters.
  const StructElem repeated = elem(Kind::Table, {elem(Kind::TR, {elem(Kind::TD, std::move(refs))})});
  const std::vector<TextSpan> spans = {marked(std::string(1000, 'x'), 0)};
  const TableCell cell = extract_structure_table(repeated, spans, false, 0).rows[0].cells[0];
  // The text is as long as the one span, whereas the mcids list below keeps its duplicates.
  EXPECT_EQ(cell.text.size(), 1000u);
  EXPECT_EQ(cell.spans.size(), 1u);
  EXPECT_EQ(cell.mcids.size(), 100000u);
  // Two tables of one page claiming MCID 0: the second lists it, no text.
  StructTree tree;
  // The first table claims MCIDs 0 and 1, the second claims 0 again. Tree order decides which
  // table gets the text.
  tree.root_elements.push_back(elem(Kind::Table, {row(Kind::TD, 0, 2)}));
  tree.root_elements.push_back(elem(Kind::Table, {row(Kind::TD, 0, 1)}));
  // One call handles both tables of the page, so the record of used items has to span tables and
  // not restart with each one.
  const auto tables = extract_page_structure_tables(collect_structure_tables(tree), 0, numbered_spans(2));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].rows[0].cells[0].text, "c0");
  EXPECT_EQ(tables[1].rows[0].cells[0].text, "");
  EXPECT_EQ(tables[1].rows[0].cells[0].mcids, (std::vector<std::uint32_t>{0}));
}

TEST(StructureTables, TablesAreFiledUnderEveryPageTheyTouch) {
  // The nested table's only reference is on page 7.
  StructElem nested = elem(Kind::Table, {row(Kind::TD, 9, 1, 7)});
  // The trailing 2 is the table's own page, while its direct row points at page 3. A table can
  // therefore touch a page that none of its references name.
  StructElem table = elem(Kind::Table, {row(Kind::TD, 0, 1, 3), std::move(nested)}, 2);
  StructElem objr_cell = elem(Kind::Table, {});
  // This table has no rows and no page of its own. The object reference on page 4 is the one thing
  // that ties it to a page.
  objr_cell.kids.emplace_back(PagedObjectRef{ObjectRef{5, 0}, 4});
  StructTree tree;
  tree.root_elements.push_back(elem(Kind::Sect, {std::move(table), std::move(objr_cell)}));
  const StructureTableMap map = collect_structure_tables(tree);
  // Pages 2 (own) and 3 of the first, 7 of the nested table below it, 4 of
  // the object reference.
  std::vector<std::uint32_t> pages;
  for (const auto& [page, tables] : map) pages.push_back(page);
  EXPECT_EQ(pages, (std::vector<std::uint32_t>{2, 3, 4, 7}));
  EXPECT_EQ(map.at(2).front(), map.at(3).front());  // one shared copy
  // Page 7 is reached just through the nested table, so the check has to look at descendants too.
  EXPECT_TRUE(element_touches_page(*map.at(2).front(), 7));
}

TEST(StructureTablesOnGeneratedPages, TaggedHeadAndBody) {
  // The same head and body shape as above, this time read from PDF bytes, so parsing, span
  // extraction and table building are tested together.
  testing::TextPagePdf pdf;
  const std::vector<std::vector<std::string>> rows = {{"Name", "Age", "City"}, {"Ann", "31", "Oslo"}, {"Bob", "42", "Rome"}};
  std::string cells[3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // MCIDs count across the rows: row 2, column 1 gets 3 * 2 + 1 = 7. The content stream and
      // the structure element below must use the same number, or the cell would find no text.
      const int mcid = 3 * r + c;
      pdf.content += fmt::format("/{} <</MCID {}>> BDC\n", r == 0 ? "TH" : "TD", mcid);
      // PDF y grows upward, so subtracting 20 per row puts later rows lower on the page.
      pdf.text(72 + 120.0F * static_cast<float>(c), 700 - 20.0F * static_cast<float>(r), rows[r][c], r == 0);
      pdf.content += "EMC\n";
      // Cells are objects 30 to 38 and rows are 25 to 27, so the ranges don't collide. /P names
      // the row and /K the MCID.
      pdf.objects.emplace_back(30 + mcid, fmt::format("<< /S /{} /P {} 0 R /Pg 3 0 R /K {} >>", r == 0 ? "TH" : "TD",
                                                      25 + r, mcid));
      // Collects the row's cell references, which become its /K array once the inner loop ends.
      cells[r] += fmt::format("{} 0 R ", 30 + mcid);
    }
    // Row 0 hangs under the THead, object 22, and the others under the TBody, object 23. The /K
    // arrays of those two objects below must list the same rows.
    pdf.objects.emplace_back(25 + r, fmt::format("<< /S /TR /P {} 0 R /K [{}] >>", r == 0 ? 22 : 23, cells[r]));
  }
  pdf.catalog_entries = "/StructTreeRoot 20 0 R /MarkInfo << /Marked true >>";
  pdf.objects.emplace_back(20, "<< /Type /StructTreeRoot /K 21 0 R >>");
  pdf.objects.emplace_back(21, "<< /S /Table /P 20 0 R /K [22 0 R 23 0 R] >>");
  pdf.objects.emplace_back(22, "<< /S /THead /P 21 0 R /K [25 0 R] >>");
  pdf.objects.emplace_back(23, "<< /S /TBody /P 21 0 R /K [26 0 R 27 0 R] >>");
  auto doc = testing::open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  const auto tree = doc->structure_tree();
  ASSERT_TRUE(tree);
  const auto tables = extract_page_structure_tables(collect_structure_tables(*tree), 0, testing::page_spans(*doc));
  ASSERT_EQ(tables.size(), 1u);
  const ExtractedTable& t = tables[0];
  EXPECT_TRUE(t.has_header);
  EXPECT_EQ(t.col_count, 3u);
  ASSERT_EQ(t.rows.size(), 3u);
  std::vector<std::uint32_t> mcids;
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(texts_of(t.rows[r]), rows[r]);
    for (const TableCell& c : t.rows[r].cells) mcids.insert(mcids.end(), c.mcids.begin(), c.mcids.end());
  }
  // Reading the cells row by row must give MCIDs 0 to 8 in order, each claimed once.
  EXPECT_EQ(mcids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace pdf_kolim
