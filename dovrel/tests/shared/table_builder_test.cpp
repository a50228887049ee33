#include <gtest/gtest.h>

#include "model/table_builder.h"
#include "shared/model_helpers.h"

namespace dovrel {
namespace {

using test::para;
using test::paras;

// "C3" for a cell of colspan 3 (and "C3x2" with rowspan 2), "-" for a
// filler cell, "v(r,c)" for a covered slot.
std::string shape(const Table& t) {
  std::string out;
  for (const auto& row : t.rows) {
    out += '[';
    for (const TableSlot& s : row) {
      if (const auto* c = std::get_if<TableSlot::Cell>(&s.value)) {
        if (c->colspan == 0 && c->blocks.empty()) out += "- ";
        else out += "C" + std::to_string(c->colspan) + (c->rowspan > 1 ? "x" + std::to_string(c->rowspan) : "") + " ";
      } else {
        const auto& v = std::get<TableSlot::Covered>(s.value);
        out += "v(" + std::to_string(v.origin_row) + "," + std::to_string(v.origin_column) + ") ";
      }
    }
    out += ']';
  }
  return out;
}

TEST(TableBuilder, SpansReserveTheirPositions) {
  TableBuilder b;
  b.start_row();
  ASSERT_TRUE(b.push_cell(paras({"a"}), 3, 1));
  ASSERT_TRUE(b.push_cell(paras({"b"})));
  EXPECT_EQ(shape(std::move(b).finish()), "[C3 v(0,0) v(0,0) C1 ]");

  // A row span in column 1 pushes the next row's second cell to column 2.
  TableBuilder r;
  r.start_row();
  for (auto [c, s] : {std::pair{"a", 1u}, {"b", 2u}, {"c", 1u}}) ASSERT_TRUE(r.push_cell(paras({c}), 1, s));
  r.start_row();
  ASSERT_TRUE(r.push_cell(paras({"d"})));
  ASSERT_TRUE(r.push_cell(paras({"e"})));
  EXPECT_EQ(shape(std::move(r).finish()), "[C1 C1x2 C1 ][C1 v(0,1) C1 ]");

  // A colspan that runs into a covered position is cut short; a rowspan past
  // the last row is clamped and its positions vanish; holes at row ends fill.
  TableBuilder c;
  c.start_row();
  ASSERT_TRUE(c.push_cell(paras({"x"})));
  ASSERT_TRUE(c.push_cell(paras({"tall"}), 1, 5));
  c.start_row();
  ASSERT_TRUE(c.push_cell(paras({"wide"}), 3, 1));
  EXPECT_EQ(shape(std::move(c).finish()), "[C1 C1x2 ][C1 v(0,1) ]");

  // Spans of 0 count as 1; filler slots keep spans 0.
  TableBuilder z;
  z.start_row();
  ASSERT_TRUE(z.push_cell(paras({"a"}), 0, 2));
  z.push_empty_slot();
  z.start_row();
  EXPECT_TRUE(z.push_empty_slot());
  ASSERT_TRUE(z.push_cell(paras({"b"})));
  EXPECT_EQ(shape(std::move(z).finish()), "[C1x2 - ][v(0,0) C1 ]");
}

TEST(TableBuilder, TrailingBlankRowsAreDropped) {
  for (bool keep : {false, true}) {
    TableBuilder b(keep);
    b.start_row();
    ASSERT_TRUE(b.push_cell(paras({"a"}), 1, 2));
    b.start_row();
    b.push_empty_slot();
    b.start_row();
    ASSERT_TRUE(b.push_cell(paras({" ", ""})));
    Table t = std::move(b).finish();
    // The last row only holds empty paragraphs; the covered row is content
    // only for sheet grids.
    EXPECT_EQ(t.rows.size(), keep ? 2u : 1u);
    EXPECT_EQ(shape(t), keep ? "[C1x2 ][v(0,0) ]" : "[C1 ]");
  }
}

TEST(TableBuilder, SpanBudgetRefusesAtOnce) {
  TableBuilder b;
  b.start_row();
  auto r = b.push_cell(paras({"big"}), 2000, 2001);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "resource limit exceeded (max_expansion): table span expansion exceeds the content budget");
  // The largest spans saturate the counter rather than wrap.
  TableBuilder m;
  ASSERT_FALSE(m.push_cell({}, UINT32_MAX, UINT32_MAX));
  // Just inside the budget works and keeps memory per covered position.
  TableBuilder ok;
  ASSERT_TRUE(ok.push_cell(paras({"a"}), 1000, 1000));
  ASSERT_TRUE(ok.push_cell(paras({"b"})));
  Table t = std::move(ok).finish();
  EXPECT_EQ(t.rows.size(), 1u);  // the row span is clamped to the one row
  EXPECT_EQ(std::get<TableSlot::Cell>(t.rows[0][0].value).rowspan, 1u);
  EXPECT_EQ(t.rows[0].size(), 1001u);
}

Table plain(std::vector<std::vector<std::string>> rows) {
  std::vector<std::vector<std::vector<Block>>> cells;
  for (auto& row : rows) {
    cells.emplace_back();
    for (auto& c : row) cells.back().push_back(c.empty() ? std::vector<Block>{} : paras({c}));
  }
  return table_from_plain_rows(std::move(cells), 0);
}

TEST(HeaderRowCount, VoteOverColumns) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::pair<Rows, std::uint64_t> cases[] = {
      {{{"Name", "Age"}, {"Ann", "31"}, {"Bob", "45"}}, 1},
      {{{"a", "b"}, {"a", "c"}}, 0},
      {{{"only"}}, 0},
      {{{"When", "Ok"}, {"2024-01-31", "yes"}, {"2024-02-01T10:00:00Z", "no"}}, 1},
      {{{"Id", "Id"}, {"1", "2"}}, 0},                    // repeated header text
      {{{"", "", "x"}, {"1", "2", "3"}}, 0},              // two empty header texts
      {{{"label", "other"}, {"free", "text"}}, 1},        // no vote: short labels
      {{{std::string(65, 'h'), "b"}, {"free", "text"}}, 0},
      {{{"12", "b"}, {"3", "4"}, {"5", "6"}}, 0},         // numbers over numbers vote against
      {{{"a", "b"}, {"1", "2"}, {"3"}, {"4"}}, 0},        // most rows are narrower
  };
  for (const auto& [rows, expected] : cases) EXPECT_EQ(header_row_count(plain(rows), 0), expected) << rows[0][0];
  EXPECT_EQ(header_row_count(plain({{"a"}, {"b"}}), 3), 2u);

  TableBuilder merged;
  ASSERT_TRUE(merged.push_cell(paras({"Wide"}), 2, 1));
  merged.start_row();
  ASSERT_TRUE(merged.push_cell(paras({"1"})));
  ASSERT_TRUE(merged.push_cell(paras({"2"})));
  EXPECT_EQ(header_row_count(std::move(merged).finish(), 0), 0u);

  // A filler slot in the first row (spans 0) counts as a 1 x 1 cell.
  TableBuilder filler;
  ASSERT_TRUE(filler.push_cell(paras({"Name"})));
  filler.push_empty_slot();
  ASSERT_TRUE(filler.push_cell(paras({"Age"})));
  filler.start_row();
  for (const char* t : {"Ann", "x", "31"}) ASSERT_TRUE(filler.push_cell(paras({t})));
  EXPECT_EQ(header_row_count(std::move(filler).finish(), 0), 1u);
}

TEST(HeaderRowCount, CellTextKinds) {
  const std::pair<const char*, CellTextKind> cases[] = {
      {"  ", CellTextKind::Empty},        {"1,234.5", CellTextKind::Number},  {"12 %", CellTextKind::Number},
      {"+7", CellTextKind::Number},       {"-1e3", CellTextKind::Number},     {"1e999", CellTextKind::Number},
      {"1\xC2\xA0" "000", CellTextKind::Number}, {"1e", CellTextKind::Text},  {"+-1", CellTextKind::Text},
      {"inf", CellTextKind::Text},        {"TRUE", CellTextKind::Boolean},    {"No", CellTextKind::Boolean},
      {"31/12/2024", CellTextKind::Date}, {"2024.1.2 10:30", CellTextKind::Date}, {"10:30:05", CellTextKind::Date},
      {"2024-01", CellTextKind::Text},    {"1-2/3", CellTextKind::Text},      {"12345-1-1", CellTextKind::Text},
      {"1-2-3 10", CellTextKind::Text},   {"abc", CellTextKind::Text},
      // Where the parse starts once separators go, and words with digits.
      {".5", CellTextKind::Number},       {"_1", CellTextKind::Number},       {", 1", CellTextKind::Number},
      {"+ 5", CellTextKind::Number},      {"+.5", CellTextKind::Number},      {"+ -5", CellTextKind::Text},
      {"++1", CellTextKind::Text},        {"nan(1)", CellTextKind::Number},   {"Inf1", CellTextKind::Text},
      {"-x1", CellTextKind::Text},        {"Section 2", CellTextKind::Text},  {"x1", CellTextKind::Text},
      {"N/A 1", CellTextKind::Text},      {"(1)", CellTextKind::Text},        {"\xC2\xA0" "1,5", CellTextKind::Number},
      {"\xC2" "1", CellTextKind::Text},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(cell_text_kind(text), kind) << text;
}

}  // namespace
}  // namespace dovrel
