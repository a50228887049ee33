// Aligned-text tables: the content tests (numeric, prose, bullets, CJK
// runs, tabular content), sparse-column pruning and whole detections.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_props.h"
#include "span_builders.h"
#include "structure/aligned_text_shared.h"
#include "structure/aligned_text_tables.h"
#include "structure/position_counts.h"
#include "structure/span_bands.h"
#include "table_test_util.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::table_of;

std::vector<TableRow> rows_of(const std::vector<std::vector<std::string>>& texts) {
  return table_of(texts, texts.empty() ? 0 : texts.front().size()).rows;
}

// Rows of cells at the given column x positions, 20 pt apart from y 700 down.
// Each span 5 pt per byte, about as wide as its glyphs at size 10.
std::vector<TextSpan> grid_spans(const std::vector<std::vector<std::string>>& rows, const std::vector<float>& xs) {
  std::vector<TextSpan> spans;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size() && c < xs.size(); ++c)
      if (!rows[r][c].empty()) spans.push_back(at(rows[r][c], xs[c], 700 - 20 * static_cast<float>(r),
                            5.0F * static_cast<float>(rows[r][c].size())));
  return spans;
}

TEST(AlignedTextTables, NumericSpanTexts) {
  for (const char* yes : {"12.5", "-3", "45%", "+0.5", "\u22127", " 7 ", "12345678"})
    EXPECT_TRUE(is_numeric_span_text(yes)) << yes;
  for (const char* no : {"1,234", "12.5.6", "3e5", "$5", "123456789", "", "-", "%", ".", "+-1"})
    EXPECT_FALSE(is_numeric_span_text(no)) << no;
  EXPECT_TRUE(is_numeric_like_text("$1,234.50"));
  EXPECT_TRUE(is_numeric_like_text("\u20AC5"));
  EXPECT_FALSE(is_numeric_like_text("$"));
  EXPECT_FALSE(is_numeric_like_text("12 kg"));
}

// The numeric test as written before its first-byte shortcut.
bool numeric_span_text_by_trim(std::string_view text) {
  std::string_view t = platform::unicode::trim_white_space(text);
  if (t.empty() || t.size() > 8) return false;
  if (t.back() == '%') t.remove_suffix(1);
  if (t.starts_with("+") || t.starts_with("-")) {
    t.remove_prefix(1);
  } else if (t.starts_with("\u2212")) {
    t.remove_prefix(3);
  }
  std::size_t digits = 0, points = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  return digits > 0 && points <= 1;
}

TEST(AlignedTextTables, NumericSpanTextShortcutKeepsTheAnswer) {
  // Short texts from bytes a number, its sign, its trim and its neighbours
  // are made of, every first byte among them.
  const std::vector<std::string> pieces = {"0", "7", ".", "+", "-", "%", " ", "\t", "\u2212", "\u00A0", "\u3000",
                                           "a", "Z", "$", ",", "\x7F", "\x01", "\xFF", "\xE2", "e", "/", ":"};
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245U + 12345U, (seed >> 16) & 0x7FFF; };
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const std::size_t parts = next() % 7;
    for (std::size_t k = 0; k < parts; ++k) text += pieces[next() % pieces.size()];
    ASSERT_EQ(is_numeric_span_text(text), numeric_span_text_by_trim(text)) << text;
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(is_numeric_span_text(one), numeric_span_text_by_trim(one)) << b;
    EXPECT_EQ(is_numeric_span_text(one + "5"), numeric_span_text_by_trim(one + "5")) << b;
    EXPECT_EQ(is_numeric_span_text(one + "5 "), numeric_span_text_by_trim(one + "5 ")) << b;
  }
}

TEST(AlignedTextTables, ProseTests) {
  struct Case {
    std::vector<std::vector<std::string>> rows;
    bool prose;
  };
  const Case cases[] = {
      {{{"It ends here.", "Next one"}}, true},             // sentence break across the joined cells
      {{{"v. 2", "Item"}}, false},                         // a stop before a digit
      {{{"U.S. Army", "Item"}}, false},                    // upper case before the stop
      {{{"No. 12", "A. B"}}, false},
      {{{"\u0915\u0964 \u0916", "x"}}, true},              // danda between letters
      {{{"X", "12 \u0964"}}, false},                       // nothing after it
      {{{"apple", "pear", "Fig"}}, true},                  // two of three start lower case
      {{{"apple", "Pear"}, {"Kiwi", "Lime"}}, false},      // one half is not above one half
      {{{"\u00e9t\u00e9", "\u00e0 la"}}, true},            // lower case beyond ASCII
      {{{"A\nB\nC", "X"}}, true},                          // vertical text
      {{{"AB\nB\nC", "X"}}, true},                         // two of three lines single
      {{{"AB\nBC\nC", "X"}}, false},
      {{{"ends here. Next one", "X"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_prose(rows_of(c.rows)), c.prose) << c.rows[0][0];

  // The row test on bare texts (with the empty texts of absorbed cells
  // among them) agrees with the test of the built row, for each row alone.
  std::string joined;
  std::u32string decoded;
  for (const Case& c : cases)
    for (const auto& texts : c.rows) {
      const bool expected = looks_like_prose(rows_of({texts}));
      std::vector<std::string> with_blanks{""};
      for (const std::string& t : texts) with_blanks.insert(with_blanks.end(), {t, ""});
      EXPECT_EQ(row_texts_look_like_prose(texts, joined, decoded), expected) << texts[0];
      EXPECT_EQ(row_texts_look_like_prose(with_blanks, joined, decoded), expected) << texts[0];
      EXPECT_EQ(row_looks_like_prose(rows_of({texts}).front(), joined, decoded), expected) << texts[0];
    }
}

TEST(AlignedTextTables, BulletAndCjkRunCells) {
  EXPECT_TRUE(has_bullet_cells(rows_of({{"Name", "\u2022 item"}})));
  EXPECT_TRUE(has_bullet_cells(rows_of({{"Name", " * "}})));
  EXPECT_FALSE(has_bullet_cells(rows_of({{"Name", "* item"}})));
  EXPECT_FALSE(has_bullet_cells(rows_of({{"", "x"}})));
  const std::string han12 = "\u4EF7\u683C\u4EF7\u683C\u4EF7\u683C\u4EF7\u683C\u4EF7\u683C\u4EF7\u683C";
  const std::string han11 = han12.substr(3);
  const std::string spaced = "\u4EF7 \u683C \u4EF7 \u683C \u4EF7 \u683C \u4EF7 \u683C \u4EF7 \u683C \u4EF7 \u683C";
  EXPECT_TRUE(has_cjk_run_cells(rows_of({{"x", han12}})));
  EXPECT_TRUE(has_cjk_run_cells(rows_of({{"x", spaced}})));
  EXPECT_FALSE(has_cjk_run_cells(rows_of({{"x", han11}})));
  EXPECT_FALSE(has_cjk_run_cells(rows_of({{"x", han11 + "1" + han11}})));  // a digit ends the run
}

TEST(AlignedTextTables, TabularContent) {
  // Six columns of mostly single words, less than half numeric: not tabular;
  // the same words in four columns pass.
  const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", "eps", "zeta"};
  EXPECT_FALSE(table_of({words, words, words}, 6).has_tabular_content());
  EXPECT_TRUE(table_of({{"alpha", "beta", "gamma", "delta"}}, 4).has_tabular_content());
  // Half numeric passes; multi-word cells pass.
  EXPECT_TRUE(table_of({{"a", "b", "c", "1", "2", "3"}}, 6).has_tabular_content());
  EXPECT_TRUE(table_of({{"red apple", "green pear", "x y", "blue", "t u", "v w"}}, 6).has_tabular_content());
  EXPECT_TRUE(table_of({{"", "", "", "", "", ""}}, 6).has_tabular_content());
}

TEST(AlignedTextTables, PruneSparseColumns) {
  // Three rows; the band at x 300 has one span only (threshold max(2, 1.8)).
  const std::vector<TextSpan> spans = {at("a", 0, 100), at("b", 100, 100), at("c", 0, 80), at("d", 100, 80),
                                       at("e", 0, 60),  at("f", 100, 60),  at("z", 300, 60)};
  const std::vector<SpanBand> rows = {SpanBand{{}, 105, 105, 105}, SpanBand{{}, 85, 85, 85}, SpanBand{{}, 65, 65, 65}};
  const std::vector<SpanBand> columns = {SpanBand{{0, 2, 4}, 0, 0, 0}, SpanBand{{1, 3, 5}, 100, 100, 100},
                                         SpanBand{{6}, 300, 300, 300}};
  EXPECT_EQ(prune_sparse_columns(columns, rows, spans).size(), 2u);
  // Fewer than two would survive: all are kept.
  const std::vector<SpanBand> sparse = {SpanBand{{0, 2, 4}, 0, 0, 0}, SpanBand{{6}, 300, 300, 300}};
  EXPECT_EQ(prune_sparse_columns(sparse, rows, spans).size(), 2u);
  // The walk yields the covering bands one by one, then ends.
  CoveringColumnWalk walk{columns, spans, rows, 2};
  EXPECT_EQ(next_covering_column(walk)->centre, 0);
  EXPECT_EQ(next_covering_column(walk)->centre, 100);
  EXPECT_FALSE(next_covering_column(walk));
}

const std::vector<std::vector<std::string>> kPriceRows = {
    {"Item", "Qty", "Price", "Total"}, {"Apple", "3", "1.20", "3.60"}, {"Pear", "2", "0.80", "1.60"},
    {"Fig", "10", "0.25", "2.50"},     {"Kiwi", "4", "0.50", "2.00"},  {"Lime", "6", "0.30", "1.80"}};

TEST(AlignedTextTables, DetectsAlignedColumns) {
  const auto tables = detect_aligned_text_table(grid_spans(kPriceRows, {72, 200, 328, 456}), TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].col_count, 4u);
  ASSERT_EQ(tables[0].rows.size(), 6u);
  EXPECT_EQ(tables[0].rows[1].cells[0].text, "Apple");
  EXPECT_EQ(tables[0].rows[5].cells[3].text, "1.80");
}

TEST(AlignedTextTables, KeptTablesCarrySpanCopiesAndMcids) {
  std::vector<TextSpan> spans = grid_spans(kPriceRows, {72, 200, 328, 456});
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i].mcid = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < 4; ++i) spans[i].font_weight = FontWeight::Bold;  // a header row
  // A long text over an empty neighbour (colspan) and a tall one over the
  // empty cell below (rowspan).
  spans.push_back(at("A note reaching far right", 72, 580, 200));
  spans.push_back(at("Tall", 456, 560, 20, 50));
  spans.push_back(at("X", 200, 560));
  spans.push_back(at("Y", 72, 560));
  const auto tables = detect_aligned_text_table(spans, TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows[1].cells[0].spans.at(0).text, "Apple");
  EXPECT_EQ(tables[0].rows[1].cells[0].mcids, (std::vector<std::uint32_t>{4}));
  // A build without copies, completed, equals the build with them.
  const auto columns = cluster_columns(spans, 15, 25);
  const auto rows = cluster_rows(spans, 2.8F);
  const CellGrid grid = build_cell_grid(spans, columns, rows);
  const ExtractedTable full = build_table_from_grid(grid, spans);
  ExtractedTable light = build_table_from_grid(grid, spans, std::nullopt, false);
  EXPECT_TRUE(light.rows[1].cells[0].spans.empty());
  EXPECT_FALSE(light.bbox.has_value());
  copy_table_spans(light, grid, spans);
  ASSERT_EQ(light.rows.size(), full.rows.size());
  EXPECT_TRUE(full.has_header);
  EXPECT_EQ(light.has_header, full.has_header);
  EXPECT_EQ(light.bbox, full.bbox);
  bool merged = false;
  for (std::size_t r = 0; r < full.rows.size(); ++r) {
    ASSERT_EQ(light.rows[r].cells.size(), full.rows[r].cells.size());
    EXPECT_EQ(light.rows[r].is_header, full.rows[r].is_header);
    for (std::size_t c = 0; c < full.rows[r].cells.size(); ++c) {
      const TableCell& a = light.rows[r].cells[c];
      const TableCell& b = full.rows[r].cells[c];
      EXPECT_EQ(a.text, b.text);
      EXPECT_EQ(a.spans, b.spans);
      EXPECT_EQ(a.mcids, b.mcids);
      EXPECT_EQ(a.bbox, b.bbox);
      EXPECT_EQ(a.is_header, b.is_header);
      EXPECT_EQ(a.colspan, b.colspan);
      EXPECT_EQ(a.rowspan, b.rowspan);
      merged = merged || b.colspan > 1 || b.rowspan > 1;
    }
  }
  EXPECT_TRUE(merged);
}

TEST(AlignedTextTables, RefusesWhatIsNoTable) {
  const TableDetectionConfig config;
  // One column; one row band; nothing; disabled.
  EXPECT_TRUE(detect_aligned_text_table(grid_spans({{"a"}, {"b"}, {"c"}, {"d"}}, {72}), config).empty());
  EXPECT_TRUE(detect_aligned_text_table(grid_spans({{"a", "b", "c", "d", "e"}}, {72, 150, 230, 310, 390}), config).empty());
  EXPECT_TRUE(detect_aligned_text_table({}, config).empty());
  TableDetectionConfig off;
  off.enabled = false;
  EXPECT_TRUE(detect_aligned_text_table(grid_spans(kPriceRows, {72, 200, 328, 456}), off).empty());
  // Bullets, prose and blank-first rows are turned away.
  EXPECT_TRUE(detect_aligned_text_table(
                  grid_spans({{"\u2022", "one"}, {"\u2022", "two"}, {"\u2022", "three"}}, {72, 200}), config)
                  .empty());
  EXPECT_TRUE(detect_aligned_text_table(
                  grid_spans({{"It ends here.", "Next one goes"}, {"and then.", "Some more"}, {"x", "y"}}, {72, 200}),
                  config)
                  .empty());
}

// A row whose cells start lower case more than half the time reads as
// prose and drops the table, whichever row it is; at half it does not.
// Two spans in one cell count as that cell once.
TEST(AlignedTextTables, ProseRowsDropTheTableAtTheirLimit) {
  const std::vector<float> xs = {72, 200, 328, 456};
  const std::vector<std::string> half = {"alpha", "Beta", "gamma", "Delta"};
  const std::vector<std::string> over = {"alpha", "beta", "gamma", "Delta"};
  std::vector<std::vector<std::string>> body(kPriceRows.begin() + 1, kPriceRows.end());
  const auto with_row = [&](const std::vector<std::string>& row, bool at_top) {
    std::vector<std::vector<std::string>> rows = body;
    rows.insert(at_top ? rows.begin() : rows.end(), row);
    return rows;
  };
  struct Case {
    std::vector<std::vector<std::string>> rows;
    bool kept;
  };
  const Case cases[] = {
      {with_row(half, true), true},   {with_row(half, false), true},
      {with_row(over, true), false},  {with_row(over, false), false},
  };
  for (const Case& c : cases) {
    const auto tables = detect_aligned_text_table(grid_spans(c.rows, xs), TableDetectionConfig{});
    ASSERT_EQ(tables.size(), c.kept ? 1u : 0u) << c.rows.front()[0] << " " << c.rows.front()[1];
    if (!c.kept) continue;
    ASSERT_EQ(tables[0].rows.size(), c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(tables[0].rows[r].cells.at(k).text, c.rows[r][k]);
  }
  // "alpha" and "beta" (touching) share the first cell: two lower-case
  // cells of four, though three lower-case spans of five.
  std::vector<TextSpan> spans = grid_spans(with_row({"", "Gamma", "delta", "Echo"}, true), xs);
  spans.push_back(at("alpha", 72, 700, 15));
  spans.push_back(at("beta", 88, 700, 20));
  const auto tables = detect_aligned_text_table(spans, TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.at(0).cells.at(0).text, "alphabeta");
  EXPECT_EQ(tables[0].rows.at(0).cells.at(2).text, "delta");
}

// Rows kept from a first run serve a second run over the same spans with
// other column settings: both give what separate runs give. A record made
// for other spans or another row tolerance is left alone.
TEST(AlignedTextTables, SharedRowsGiveTheSameTables) {
  const std::vector<TextSpan> inputs[] = {
      grid_spans(kPriceRows, {72, 200, 328, 456}),
      grid_spans(kPriceRows, {72, 92, 112, 132}),  // columns close enough to merge under one setting
      grid_spans({{"It ends here.", "Next one goes"}, {"and then.", "Some more"}, {"x", "y"}}, {72, 200}),
  };
  TableDetectionConfig strict;
  TableDetectionConfig loose;
  loose.max_columns = 25;
  loose.column_tolerance = 10;
  loose.column_merge_distance = 30;
  const auto texts = [](const std::vector<ExtractedTable>& tables) {
    std::vector<std::vector<std::string>> out;
    for (const ExtractedTable& t : tables)
      for (const TableRow& row : t.rows) {
        auto& cells = out.emplace_back();
        for (const TableCell& cell : row.cells) cells.push_back(cell.text);
      }
    return out;
  };
  for (const auto& spans : inputs) {
    AlignedTextShared shared{spans, strict.row_tolerance};
    EXPECT_EQ(texts(detect_aligned_text_table(spans, strict, &shared)), texts(detect_aligned_text_table(spans, strict)));
    EXPECT_TRUE(shared.rows.has_value());
    EXPECT_TRUE(shared.left_edges.has_value());
    EXPECT_EQ(texts(detect_aligned_text_table(spans, loose, &shared)), texts(detect_aligned_text_table(spans, loose)));
  }
  const std::vector<TextSpan> spans = inputs[0];
  AlignedTextShared other{inputs[1], strict.row_tolerance};
  EXPECT_EQ(detect_aligned_text_table(spans, strict, &other).size(), 1u);
  EXPECT_FALSE(other.rows.has_value());
  EXPECT_FALSE(other.left_edges.has_value());
  AlignedTextShared tolerance{spans, strict.row_tolerance + 1};
  (void)detect_aligned_text_table(spans, strict, &tolerance);
  EXPECT_FALSE(tolerance.rows.has_value());
}

TEST(AlignedTextTables, LongTablesAreFoundWhole) {
  // 30,000 rows of three cells: every row its own band.
  std::vector<TextSpan> spans;
  for (int r = 0; r < 30000; ++r) {
    const float y = 700 - 12 * static_cast<float>(r);
    spans.push_back(at("Item" + std::to_string(r % 97), 72, y, 40));
    spans.push_back(at(std::to_string(r % 13), 200, y, 10));
    spans.push_back(at("Ok", 328, y, 10));
  }
  const auto tables = detect_aligned_text_table(spans, TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), 30000u);
  EXPECT_EQ(tables[0].col_count, 3u);
}

// With few numeric spans, a first row of lower-case texts that falls into
// two cells under every column merge is turned away before any column is
// made; one that may fill a single cell (a caption over the columns) goes
// through the whole search, which keeps the table.
TEST(AlignedTextTables, LowerCaseFirstRows) {
  const std::vector<float> xs = {72, 200, 328};
  const std::vector<std::vector<std::string>> body = {
      {"Oslo", "Akerselva", "East"}, {"Bergen", "Puddefjord", "West"}, {"Trondheim", "Nidelva", "Middle"},
      {"Tromso", "Tromsoysund", "North"}};
  const auto with_top = [&](std::vector<std::string> top) {
    std::vector<std::vector<std::string>> rows = body;
    rows.insert(rows.begin(), std::move(top));
    return grid_spans(rows, xs);
  };
  std::vector<TextSpan> caption = grid_spans(body, xs);
  caption.push_back(at("towns and rivers", 120, 720, 80));
  struct Case {
    std::vector<TextSpan> spans;
    std::size_t rows;  // of the table kept, 0: none
  };
  const Case cases[] = {
      {with_top({"Town", "River", "Region"}), 5},
      {with_top({"town", "river", "region"}), 0},
      {with_top({"town", "River", "region"}), 0},
      {caption, 5},
  };
  for (const Case& c : cases) {
    const auto tables = detect_aligned_text_table(c.spans, TableDetectionConfig{});
    ASSERT_EQ(tables.size(), c.rows ? 1u : 0u) << c.spans.back().text;
    if (c.rows) EXPECT_EQ(tables[0].rows.size(), c.rows);
  }
}

TEST(AlignedTextTables, TwoRowBandsSkipPruning) {
  const auto tables = detect_aligned_text_table(grid_spans({{"Name", "Age", "City"}, {"Ann", "31", "Oslo"}}, {72, 200, 328}),
                                                TableDetectionConfig{});
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].col_count, 3u);
}

}  // namespace
}  // namespace pdf_kolim
