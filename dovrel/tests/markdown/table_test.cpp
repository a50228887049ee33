// Pipe tables and the blocks inside their cells.
#include <gtest/gtest.h>

#include "dovrel/markdown.h"
#include "model_builders.h"

namespace dovrel {
namespace {

using namespace test;

Table table(std::vector<std::vector<TableSlot>> rows, std::uint64_t header_rows = 1) {
  Table t;
  t.rows = std::move(rows);
  t.header_rows = header_rows;
  return t;
}
TableSlot covered() { return TableSlot{TableSlot::Covered{0, 0}}; }

TEST(MarkdownTable, Layout) {
  EXPECT_EQ(render_markdown(doc({table({{cell("Name"), cell("Age")}, {cell("Ann"), cell("31")}})})),
            "| Name | Age |\n| --- | --- |\n| Ann | 31 |\n");
  EXPECT_EQ(render_markdown(doc({table({{cell("a"), cell("b")}}, 0)})), "|  |  |\n| --- | --- |\n| a | b |\n");
  // Short rows padded; trailing empty rows and columns dropped; a column of
  // covered positions stays.
  EXPECT_EQ(render_markdown(doc({table({{cell("h"), cell(""), cell("")}, {cell("x")}, {cell("")}})})),
            "| h |\n| --- |\n| x |\n");
  EXPECT_EQ(render_markdown(doc({table({{cell("h"), covered()}, {cell("x")}})})),
            "| h |  |\n| --- | --- |\n| x |  |\n");
  EXPECT_EQ(render_markdown(doc({table({{cell("")}, {cell("")}})})), "");
  EXPECT_EQ(render_markdown(doc({table({})})), "");
  // Between other blocks: an empty table takes no place, a table its own.
  EXPECT_EQ(render_markdown(doc({para("x"), table({{cell("")}, {cell("")}}), para("y")})), "x\n\ny\n");
  EXPECT_EQ(render_markdown(doc({para("x"), table({{cell("a")}}), para("y")})), "x\n\n| a |\n| --- |\n\ny\n");
  EXPECT_EQ(render_markdown(doc({table({{cell("a")}, {cell("")}, {cell("b")}}, 2)})),
            "| a |\n| --- |\n|  |\n| b |\n");
  EXPECT_EQ(render_markdown(doc({table({{cell("only")}})})), "| only |\n| --- |\n");
}

TEST(MarkdownTable, CellsOfEveryLengthKeepTheirText) {
  // Cells are moved into place within one buffer; short and long ones,
  // side by side, each come out whole.
  std::vector<TableSlot> header, row;
  std::string header_line = "|", separator = "\n|", row_line = "\n|";
  for (const std::size_t n : {1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 64}) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += static_cast<char>('a' + (n + k) % 26);
    header.push_back(cell("h"));
    row.push_back(cell(text));
    header_line += " h |";
    separator += " --- |";
    row_line += " " + text + " |";
  }
  EXPECT_EQ(render_markdown(doc({table({header, row, row})})), header_line + separator + row_line + row_line + "\n");
}

TEST(MarkdownTable, CellContent) {
  auto one = [](std::vector<Block> blocks) {
    return render_markdown(doc({table({{cell("h")}, {cell(std::move(blocks))}})}));
  };
  auto body = [](const std::string& md) { return md.substr(md.rfind('\n', md.size() - 2) + 1); };
  EXPECT_EQ(body(one({para("a"), para("b")})), "| a<br>b |\n");
  EXPECT_EQ(body(one({para({text("a"), LineBreak{}, text("b")})})), "| a<br>b |\n");
  EXPECT_EQ(body(one({para("2|3")})), "| 2\\|3 |\n");
  EXPECT_EQ(body(one({para(" x "), para("y ")})), "| x <br>y |\n");
  EXPECT_EQ(body(one({heading("Total"), para("42")})), "| **Total**<br>42 |\n");
  EXPECT_EQ(body(one({table({{cell("x"), cell("y")}, {cell(""), cell("")}}, 0)})), "| x / y |\n");
  EXPECT_EQ(body(one({CodeBlock{"  a|b  ", std::nullopt}})), "| `a\\|b` |\n");
  EXPECT_EQ(body(one({para({Inline{Math{"a|b"}}})})), "| $a\\|b$ |\n");

  List bullets;
  bullets.items = {ListItem{{para("a")}, std::nullopt}, ListItem{{ThematicBreak{}}, std::nullopt},
                   ListItem{{para("b")}, std::nullopt}};
  EXPECT_EQ(body(one({bullets})), "| \u2022 a<br>\u2022 b |\n");
  List numbered = bullets;
  numbered.kind = ListKind::Decimal;
  numbered.start = 3;
  EXPECT_EQ(body(one({numbered})), "| 3. a<br>5. b |\n");
}

TEST(MarkdownTable, CellOfOneRunLosesOnlyWhiteSpaceAtItsEnds) {
  // A lone run is written in place unless white space at an end needs the
  // trim: ASCII or not, on either side of that line.
  const std::pair<std::string, std::string> cases[] = {
      {"a|b", "a\\|b"},
      {"\u00e9p\u00e9e", "\u00e9p\u00e9e"},
      {"\u00e9|\u65e5", "\u00e9\\|\u65e5"},
      {"\u00e9 x", "\u00e9 x"},
      {" a|b ", "a\\|b"},
      {"\ta", "a"},
      {"\u00a0a|b\u00a0", "a\\|b"},
      {"x\u3000", "x"},
      {"\u3000\u00e9", "\u00e9"},
  };
  for (const auto& [text, written] : cases)
    EXPECT_EQ(render_markdown(doc({table({{cell("h")}, {cell(text)}})})), "| h |\n| --- |\n| " + written + " |\n")
        << text;
}

TEST(MarkdownTable, CellParagraphsDoNotPairAcrossBreaks) {
  // Rendered one by one, a run left open at the end of one paragraph paired
  // with one in the next once "<br>" put them on one line: emphasis, code or
  // a link ate the delimiters and the text between.
  const struct {
    std::vector<const char*> paragraphs;
    const char* cell;
  } cases[] = {
      {{"__", "name", "__"}, "| \\_\\_<br>name<br>\\__ |\n"},
      {{"(_", "_)"}, "| (\\_<br>_) |\n"},
      {{"a`", "`b"}, "| a\\`<br>`b |\n"},
      {{"[a", "](b)"}, "| \\[a<br>](b) |\n"},
  };
  for (const auto& c : cases) {
    std::vector<Block> blocks;
    for (const char* text : c.paragraphs) blocks.push_back(para(text));
    const std::string md = render_markdown(doc({table({{cell("h")}, {cell(std::move(blocks))}})}));
    EXPECT_EQ(md.substr(md.rfind('\n', md.size() - 2) + 1), c.cell) << c.paragraphs[0];
  }
}

TEST(MarkdownTable, CellOfParagraphsJoinsTheirLines) {
  // Blank paragraphs leave no "<br>"; white space around a join stays, only
  // the ends of each line are trimmed; line breaks split lines.
  const Inline br = LineBreak{};
  const struct {
    std::vector<std::vector<Inline>> paragraphs;
    const char* cell;
  } cases[] = {
      {{{text("")}, {text("a")}}, "| a |\n"},
      {{{text("a")}, {text(" ")}, {text("b")}}, "| a<br>b |\n"},
      {{{text("a")}, {text("\t")}}, "| a |\n"},
      {{{text(" ")}, {text("")}, {text("z")}}, "| z |\n"},
      {{{text("a  ")}, {text("  b")}}, "| a  <br>  b |\n"},
      {{{text("a"), br, text("b")}, {text("c")}}, "| a<br>b<br>c |\n"},
      {{{text("a"), br}, {text("b")}}, "| a<br><br>b |\n"},
      {{{text("a")}, {br, text("b")}}, "| a<br><br>b |\n"},
      {{{text(" *x")}, {text("y* ")}}, "| \\*x<br>y* |\n"},
      {{{text("a|b")}, {text("c")}, {text("")}}, "| a\\|b<br>c |\n"},
  };
  for (const auto& c : cases) {
    std::vector<Block> blocks;
    for (const auto& inlines : c.paragraphs) blocks.push_back(para(inlines));
    const std::string md = render_markdown(doc({table({{cell("h")}, {cell(std::move(blocks))}})}));
    EXPECT_EQ(md.substr(md.rfind('\n', md.size() - 2) + 1), c.cell) << c.cell;
  }
}

TEST(MarkdownTable, SingleCellUnwrap) {
  Table t = table({{cell({para("a"), para("b")})}}, 0);
  t.single_cell = true;
  EXPECT_EQ(render_markdown(doc({t})), "a\n\nb\n");
  Table covered_only = table({{covered()}}, 0);
  covered_only.single_cell = true;
  // A lone covered slot is not a cell: the table writer sees it.
  EXPECT_EQ(render_markdown(doc({covered_only})), "|  |\n| --- |\n|  |\n");
  Table empty = table({{cell("")}}, 0);
  empty.single_cell = true;
  EXPECT_EQ(render_markdown(doc({empty, para("x")})), "x\n");
}

TEST(MarkdownTable, NotesAndLinksInRows) {
  auto ref = [](const char* id) { return Inline{NoteRef{id}}; };
  auto note = [](const char* id) { return Note{id, {para(std::string("note ") + id)}}; };
  auto to = [](const char* name, const char* label) { return link(LinkTarget::Kind::Fragment, name, {text(label)}); };
  // Notes are numbered by first citation, row by row, between the blocks
  // around the table.
  EXPECT_EQ(render_markdown(doc({para({text("a"), ref("n1")}),
                                 table({{cell("h"), cell("i")},
                                        {cell({para({text("b"), ref("n2")})}), cell("")},
                                        {cell({para({text("c"), ref("n1")})}), cell({para({ref("n3")})})}}),
                                 para({text("d"), ref("n4")})},
                                {note("n4"), note("n3"), note("n2"), note("n1")})),
            "a[^1]\n\n| h | i |\n| --- | --- |\n| b[^2] |  |\n| c[^1] | [^3] |\n\nd[^4]\n\n"
            "[^1]: note n1\n\n[^2]: note n2\n\n[^3]: note n3\n\n[^4]: note n4\n");
  // A link to a bookmark before the table, in a later row than a note.
  EXPECT_EQ(render_markdown(doc({para({Inline{Anchor{"mark"}}, text("x")}),
                                 table({{cell("h")}, {cell({para({text("y"), ref("n1")})})},
                                        {cell({para({to("mark", "to x")})})}}),
                                 para({text("z"), ref("n2")})},
                                {note("n1"), note("n2")})),
            "<a id=\"mark\"></a>x\n\n| h |\n| --- |\n| y[^1] |\n| [to x](#mark) |\n\nz[^2]\n\n"
            "[^1]: note n1\n\n[^2]: note n2\n");
  // A link to a heading after the table, in its first row.
  EXPECT_EQ(render_markdown(doc({table({{cell("h")}, {cell({para({to("Top", "up"), ref("n1")})})}}),
                                 Heading{{text("Top Part")}, std::string("Top"), 2}},
                                {note("n1")})),
            "| h |\n| --- |\n| [up](#top-part)[^1] |\n\n## Top Part\n\n[^1]: note n1\n");
}

TEST(MarkdownTable, HugeGridWrittenAsLines) {
  // One wide row over many short ones: a grid would be rows times columns.
  auto huge = [] {
    std::vector<std::vector<TableSlot>> rows;
    std::vector<TableSlot> wide;
    for (int i = 0; i < 3000; ++i) wide.push_back(cell(i == 2999 ? "w" : ""));
    rows.push_back(std::move(wide));
    for (int i = 0; i < 3000; ++i) rows.push_back({cell("r")});
    return table(std::move(rows));
  };
  const std::string out = render_markdown(doc({huge()}));
  EXPECT_LT(out.size(), 40000u);
  EXPECT_EQ(out.substr(out.size() - 4), "\n\nr\n");
  // After another block, which stays ahead of the lines.
  const std::string after = render_markdown(doc({para("p"), huge()}));
  EXPECT_EQ(after, "p\n\n" + out);
}

}  // namespace
}  // namespace dovrel
