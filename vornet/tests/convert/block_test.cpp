// Block handlers through the whole tree path: lists, tables, block
// containers, block quotes, figures, form controls and embedded media.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert_support.h"
#include "converter/block/table/table.h"
#include "converter/list/utils.h"
#include "parser/parse.h"
#include "platform/log.h"

namespace vornet {
namespace {

using test::Case;
using test::check_table;
using test::md;
using test::run;
using Tweak = std::function<void(HtmlOptions&)>;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<std::string> list_messages(const platform::log::CaptureSink& sink) {
  std::vector<std::string> out;
  for (const auto& r : sink.records()) {
    if (r.target != "vornet::list") continue;
    const std::string* m = r.field("message");
    out.push_back(m ? *m : "<no message field>");
  }
  return out;
}

TEST(BlockLists, OrderedStart) {
  struct StartCase {
    const char* value;
    std::int64_t expected;
    bool warns;
  };
  for (const StartCase& c : std::vector<StartCase>{{" +7 ", 7, false},
                                                   {"-2", -2, false},
                                                   {"", 1, false},
                                                   {"x", 1, true},
                                                   {"1.5", 1, true},
                                                   {"+", 1, true},
                                                   {"--1", 1, true},
                                                   {"99999999999999999999", INT64_MAX, true},
                                                   {"-99999999999999999999", INT64_MIN, true},
                                                   {"-9223372036854775808", INT64_MIN, false}}) {
    platform::log::CaptureSink sink;
    EXPECT_EQ(parse_ol_start(c.value), c.expected) << c.value;
    EXPECT_EQ(list_messages(sink).size(), c.warns ? 1u : 0u) << c.value;
  }
  platform::log::CaptureSink sink;
  EXPECT_EQ(parse_ol_start("x"), 1);
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].message, "ol start attribute is not a valid integer; using default start");
  EXPECT_EQ(*sink.records()[0].field("raw_value"), "x");
}

TEST(BlockLists, NumbersFromStart) {
  check_table({
      {"start 3", "<ol start='3'><li>a</li><li>b</li></ol>", "3. a\n4. b\n"},
      {"negative", "<ol start='-2'><li>a</li><li>b</li><li>c</li></ol>", "-2. a\n-1. b\n0. c\n"},
      {"valueless start", "<ol start><li>a</li></ol>", "1. a\n"},
      {"text takes no number", "<ol><li>a</li>stray<li>b</li></ol>", "1. a\nstray2. b\n"},
  });
  platform::log::CaptureSink sink;
  EXPECT_EQ(md("<ol start='99999999999999999999'><li>a</li><li>b</li></ol>", test::tier2_options()),
            "9223372036854775807. a\n9223372036854775807. b\n");
  const auto messages = list_messages(sink);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "ol start attribute magnitude out of range; clamping to i64::MAX");
  EXPECT_EQ(messages[1], "ordered list counter reached i64::MAX; subsequent items repeat this value");
}

TEST(BlockLists, Shapes) {
  check_table({
      {"nested bullets", "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li></ul></li></ul>",
       "- a\n  * b\n    + c\n      - d\n"},
      {"empty bullets", "<ul><li>a<ul><li>b</li></ul></li></ul>", "* a\n  * b\n",
       [](HtmlOptions& o) { o.bullets = ""; }},
      {"item 10 indents 4",
       "<ol start='10'><li>a<ul><li>b</li></ul></li></ol>", "10. a\n    - b\n"},
      {"indent width 4", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n    * b\n",
       [](HtmlOptions& o) { o.list_indent_width = 4; }},
      {"tabs", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n\t* b\n",
       [](HtmlOptions& o) { o.list_indent_type = ListIndentType::Tabs; }},
      {"loose items", "<ul><li><p>a</p></li><li><p>b</p></li></ul>", "- a\n\n- b\n"},
      {"task checked", "<ul><li><input type=checkbox checked> done</li></ul>", "- [x] done\n"},
      {"task in label", "<ol><li><label><input type=checkbox> todo</label></li></ol>", "- [ ] todo\n"},
      // Each item takes the first box of its own subtree, never a later item's.
      {"task in a later item", "<ul><li>a</li><li>b <input type=checkbox checked></li></ul>", "- a\n- [x] b\n"},
      {"first checkbox, not first input",
       "<ul><li><input type=text>a<input type=checkbox checked>b</li><li><input type=Checkbox>c</li></ul>",
       "- [x] ab\n- c\n"},
      // A checkbox below the depth limit does not make a task item.
      {"task past the depth limit", "<ul><li><span><b><input type=checkbox checked>x</b></span></li>"
       "<li><input type=checkbox>y</li></ul>", "-\n- [ ] y\n", [](HtmlOptions& o) { o.max_depth = 4; }},
      {"task at the depth limit", "<ul><li><span><b><input type=checkbox checked>x</b></span></li>"
       "<li><input type=checkbox>y</li></ul>", "- [x] x\n- [ ] y\n", [](HtmlOptions& o) { o.max_depth = 5; }},
      // Items of more nodes than the depth limit or the open-element bound
      // are searched with depths tracked; a flat run of them hides nothing.
      {"task after many nodes", "<ul><li>" + repeat("<span>a</span>", 1100) + "<input type=checkbox checked>z</li></ul>",
       "- [x] " + std::string(1100, 'a') + "z\n"},
      {"task after a few nodes", "<ul><li>" + repeat("<span>a</span>", 40) + "<input type=checkbox checked>z</li></ul>",
       "- [x] " + std::string(40, 'a') + "z\n", [](HtmlOptions& o) { o.max_depth = 6; }},
      // The items find their inputs from the page's list of them: inputs
      // before the list (a few, and more than a short step passes), between
      // items, and asked again out of order by a table cell drawn twice.
      {"inputs before the list, 4", "<p>" + repeat("<input type=checkbox>", 4) + "x</p><ul><li>a</li><li>b<input type=checkbox checked></li></ul>",
       "x\n\n- a\n- [x] b\n"},
      {"inputs before the list, 5", "<p>" + repeat("<input type=checkbox>", 5) + "x</p><ul><li>a</li><li>b<input type=checkbox checked></li></ul>",
       "x\n\n- a\n- [x] b\n"},
      {"inputs before the list, 9", "<p>" + repeat("<input type=checkbox>", 9) + "x</p><ul><li>a</li><li>b<input type=checkbox checked></li></ul>",
       "x\n\n- a\n- [x] b\n"},
      {"input between items", "<ul><li>a</li><input type=checkbox><li>b</li><li><input type=checkbox checked>c</li></ul>",
       "- a\n- b\n- [x] c\n"},
      {"box in a nested item", "<ul><li>a<ul><li><input type=checkbox checked>b</li></ul></li><li><input type=checkbox>c</li></ul>",
       "- [x] ab\n- [ ] c\n"},
      {"boxes in a cell drawn twice",
       "<table><tr><th>h</th><th>i</th></tr><tr><td><table><tr><td>x</td></tr></table><ul><li>" +
           repeat("<input type=text>", 6) + "<input type=checkbox checked>a</li></ul></td><td><ul><li><input type=checkbox>b</li></ul></td></tr></table>"
           "<ul><li>c</li><li><input type=checkbox checked>d</li></ul>",
       "| h         | i       |\n| --------- | ------- |\n| \\| x \\| \\| --- \\|- [x] a | - [ ] b |\n\n- c\n- [x] d\n"},
      {"list in a cell", "<table><tr><th>h</th></tr><tr><td><ul><li>a</li><li>b</li></ul></td></tr></table>",
       "| h   |\n| --- |\n| a b |\n"},
      {"definition list", "<p>x</p><dl><dt>t</dt><dd>d</dd></dl>", "x\n\nt\nd\n"},
      {"comment between lists", "<ul><li>a</li></ul><!-- x --><ul><li>b</li></ul>", "- a\n\n<!-- x -->\n\n- b\n"},
      {"text between lists", "<ul><li>a</li></ul>t<!-- x --><ul><li>b</li></ul>", "- a\nt\n\n- b\n"},
  });
}

// A definition list of terms and descriptions alone is written in place;
// in a table cell its line breaks become spaces, so every break it keeps
// or drops shows.
TEST(BlockLists, DefinitionListsInPlace) {
  auto strip_b = [](HtmlOptions& o) { o.strip_tags = {"b"}; };
  check_table({
      {"alone", "<dl><dt>t</dt><dd>d</dd></dl>", "t\nd\n"},
      {"between texts", "x<dl><dt>t</dt><dd>d</dd></dl>y", "x\n\nt\nd\n\ny\n"},
      {"empty parts", "<p>a</p><dl><dt></dt><dd> </dd></dl><p>b</p>", "a\n\nb\n"},
      {"description last", "<dl><dd>d</dd><dt>t</dt></dl>after", "d\n\nt\n\nafter\n"},
      {"in a cell after a division",
       "<table><tr><th>h</th></tr><tr><td><div>q</div><dl><dt>t</dt><dd>d</dd></dl>z</td></tr></table>",
       "| h         |\n| --------- |\n| q  t d  z |\n"},
      {"first in a cell", "<table><tr><td><dl><dt>t</dt><dd>d</dd></dl>z</td><td>w</td></tr></table>",
       "| t d  z | w |\n| ------ | --- |\n"},
      {"blank texts between parts", "<table><tr><td>q<dl> <dt>t</dt>\n<dd>d</dd> </dl>z</td><td>w</td></tr></table>",
       "| q  t d  z | w |\n| --------- | --- |\n"},
      {"stripped tags", "<table><tr><td>q<dl><dt>t</dt><dd>d</dd></dl>z</td><td>w</td></tr></table>",
       "| q  t d  z | w |\n| --------- | --- |\n", strip_b},
  });
}

// Items and definition parts skip walk_node's tests only when those would
// pass: excluded, stripped and preserved items, backslash breaks and the
// depth limit still reach them.
TEST(BlockLists, ItemsUnderOptionsThatReachThem) {
  check_table({
      {"excluded", "<ol><li>a</li><li class=x>b</li><li>c</li></ol>", "1. a\n3. c\n",
       [](HtmlOptions& o) { o.exclude_selectors = {"li.x"}; }},
      {"stripped", "<ul><li>a<ul><li>b</li><li>c</li></ul></li></ul>", "abc\n",
       [](HtmlOptions& o) { o.strip_tags = {"li"}; }},
      {"preserved", "<ol><li>a</li><li>b</li></ol>", "<li>a</li><li>b</li>\n",
       [](HtmlOptions& o) { o.preserve_tags = {"li"}; }},
      {"backslash breaks", "<ol><li>a<br></li><li>b<br></li></ol>", "1. a\n2. b\n",
       [](HtmlOptions& o) { o.newline_style = NewlineStyle::Backslash; }},
      {"past the depth limit", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n",
       [](HtmlOptions& o) { o.max_depth = 3; }},
      {"excluded term", "x<dl><dt>t</dt><dd>d</dd></dl>y", "x\n\nd\n\ny\n",
       [](HtmlOptions& o) { o.exclude_selectors = {"dt"}; }},
      {"stripped description", "x<dl><dt>t</dt><dd>d</dd></dl>y", "x\n\nt\nd\n\ny\n",
       [](HtmlOptions& o) { o.strip_tags = {"dd"}; }},
      {"parts at the depth limit", "x<dl><dt>t</dt><dd>d</dd></dl>y", "xy\n", [](HtmlOptions& o) { o.max_depth = 1; }},
      {"part texts at the depth limit", "x<dl><dt>t</dt><dd>d</dd></dl>y", "xy\n",
       [](HtmlOptions& o) { o.max_depth = 2; }},
      {"parts within the depth limit", "x<dl><dt>t</dt><dd>d</dd></dl>y", "x\n\nt\nd\n\ny\n",
       [](HtmlOptions& o) { o.max_depth = 3; }},
  });
}

// A nested list found loose while its parent was tested is loose when it
// is reached; its siblings and the lists below them are tested afresh.
TEST(BlockLists, LoosenessOfNestedLists) {
  check_table({
      {"loose list before a tight one",
       "<ul><li>a<ol><li><p>x</p></li></ol><ul><li>b</li><li>c</li></ul></li><li>d</li></ul>",
       "- a\n\n  1. x\n\n  * b\n  * c\n\n- d\n"},
      {"tight list before a loose one",
       "<ul><li>a<ul><li>b</li><li>c</li></ul><ol><li><p>x</p></li></ol></li><li>d</li></ul>",
       "- a\n\n  * b\n  * c\n\n  1. x\n\n- d\n"},
      {"block in a non-last item",
       "<ol><li>a<ul><li>b<div>v</div></li><li>c</li></ul></li><li>d<ul><li>e</li><li>f</li></ul></li></ol>",
       "1. a\n\n   - b\n    v\n\n   - c\n\n2. d\n\n   - e\n   - f\n"},
  });
}

TEST(BlockLists, DeepNestingIsCutAtTheDepthLimit) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<ul><li>";
  html += "x";
  const std::string out = md(html, test::tier2_options());
  EXPECT_FALSE(out.starts_with("ERROR")) << out.substr(0, 200);
  EXPECT_NE(out.find("- "), std::string::npos);
}

TEST(BlockLists, BareMarkerLines) {
  for (const auto& [text, bare] : std::vector<std::pair<std::string, bool>>{
           {"- ", true}, {"x\n  12. * ", true}, {"\t+ ", true}, {"- a ", false}, {"  ", false}, {"- \n", false},
           {"", false}, {"x\n- a", false}, {"1.", false}})
    EXPECT_EQ(ends_with_bare_marker(text), bare) << "[" << text << "]";
}

TEST(BlockTables, Spans) {
  const std::string html =
      "<table><tr><td colspan='+3'>a</td><td colspan=' 2'>b</td><td colspan='0'>c</td>"
      "<td colspan='5000'>d</td><td colspan='-1'>e</td>"
      // The first attribute of the name counts; names compare as written.
      "<td colspan=2 colspan=4>f</td><td rowspan=2 colspan=3>g</td><td COLSPAN=3>h</td></tr></table>";
  auto doc = parse_html(html);
  ASSERT_TRUE(doc.has_value());
  const DomContext dom = DomContext::build(*doc);
  std::vector<std::uint64_t> spans;
  for (NodeId n = 0; n < doc->node_count(); ++n)
    if (doc->is_element(n) && doc->tag_name(n) == "td") spans.push_back(parse_cell_spans(n, *doc).colspan);
  EXPECT_EQ(spans, (std::vector<std::uint64_t>{3, 1, 1, 1000, 1, 2, 3, 1}));
}

TEST(BlockTables, PlainCellTextAtEveryPosition) {
  // A cell's text is read eight or sixteen bytes at a time: a byte the
  // cell passes would change, or a doubled space, is seen wherever it sits,
  // in short texts, and in long ones over several steps.
  for (const std::string letters :
       {"abcdefghij", "abcdefghijklmnopqrst", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"}) {
    for (std::size_t k = 1; k < letters.size(); ++k) {
      for (const std::string odd : {"&amp;", "\\", "*", "_", "|", "  ", "\t", "\x7F", "\xC3\xA9", "\x01"}) {
        const std::string head = letters.substr(0, k), tail = letters.substr(k);
        for (const std::string& text : {head + tail, head + odd + tail}) {
          auto doc = parse_html("<table><tr><td>" + text + "</td></tr></table>");
          ASSERT_TRUE(doc.has_value());
          std::optional<std::string_view> plain;
          for (NodeId n = 0; n < doc->node_count(); ++n)
            if (doc->is_element(n) && doc->tag_name(n) == "td") plain = plain_cell_text(n, *doc, HtmlOptions{});
          if (text == head + tail) EXPECT_EQ(plain, std::optional<std::string_view>(text)) << k;
          else EXPECT_EQ(plain, std::nullopt) << k << " " << odd;
        }
      }
    }
  }
  // A plain text loses one space at either end.
  for (const auto& [text, trimmed] : std::vector<std::pair<std::string, std::string>>{
           {" a", "a"}, {"a ", "a"}, {" a b ", "a b"}, {" ", ""}, {"", ""},
           {" abcdefghijklmnopqrstu ", "abcdefghijklmnopqrstu"}}) {
    auto doc = parse_html("<table><tr><td>" + text + "</td></tr></table>");
    ASSERT_TRUE(doc.has_value());
    std::optional<std::string_view> plain;
    for (NodeId n = 0; n < doc->node_count(); ++n)
      if (doc->is_element(n) && doc->tag_name(n) == "td") plain = plain_cell_text(n, *doc, HtmlOptions{});
    if (text.empty()) EXPECT_EQ(plain, std::nullopt);  // no text node at all
    else EXPECT_EQ(plain, std::optional<std::string_view>(trimmed)) << "[" << text << "]";
  }
}

TEST(BlockTables, Shapes) {
  check_table({
      {"pipes", "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2|3</td></tr></table>",
       "| a | b    |\n| --- | ---- |\n| 1 | 2\\|3 |\n"},
      {"code pipe", "<table><tr><th>a</th></tr><tr><td><code>x|y</code></td></tr></table>",
       "| a      |\n| ------ |\n| `x\\|y` |\n"},
      {"one row", "<table><tr><td>a</td><td>b</td></tr></table>", "| a | b |\n| --- | --- |\n"},
      {"three links", "<table><tr><td><a href='/1'>x</a></td><td><a href='/2'>y</a></td><td><a href='/3'>z</a></td></tr></table>",
       "- [x](/1) [y](/2) [z](/3)\n"},
      {"rowspan", "<table><tr><th rowspan=2>a</th><th>b</th></tr><tr><td>c</td></tr></table>",
       "| a | b |\n| --- | --- |\n|   | c |\n"},
      {"nested table",
       "<table><tr><th>h</th></tr><tr><td><table><tr><th>x</th></tr><tr><td>y</td></tr></table></td></tr></table>",
       // The width pass reads a nested table as its plain text.
       "| h  |\n| --- |\n| \\| x \\| \\| --- \\| \\| y \\| |\n"},
      // Beside a cell holding a table, the other cells keep their width-pass
      // text; the one holding it is written from its rendered table.
      {"nested table beside cells",
       "<p>a</p><table><tr><th>h</th><th>k</th><th>m</th></tr><tr><td><a href='/x'>x</a> y</td>"
       "<td><div><table><tr><td>n</td></tr></table></div></td><td>z</td></tr></table>",
       "a\n\n| h         | k | m |\n| --------- | --- | --- |\n| [x](/x) y | \\| n \\| \\| --- \\| | z |\n"},
      {"nested table at document start",
       "<table><tr><th> lead</th><th>k</th></tr><tr><td><table><tr><td>n</td></tr></table></td><td>b</td></tr></table>",
       "| lead | k |\n| ---- | --- |\n| \\| n \\| \\| --- \\| | b |\n"},
      {"skip measure", "<table><tr><th>long</th><th>b</th></tr><tr><td>1</td></tr></table>",
       "| long | b |\n| --- | --- |\n| 1 |  |\n", [](HtmlOptions& o) { o.skip_table_measure = true; }},
      {"in a list item", "<ul><li>x<table><tr><th>a</th></tr></table></li></ul>",
       "- x\n    | a |\n    | --- |\n"},
      {"example",
       "<table><caption>Prices</caption><thead><tr><th>Item</th><th>Cost</th></tr></thead>"
       "<tbody><tr><td>Tea</td><td>3</td></tr><tr><td colspan=2>n/a</td></tr></tbody></table>",
       "*Prices*\n\n| Item | Cost |\n| ---- | ---- |\n| Tea  | 3    |\n| n/a  | |\n"},
      {"empty", "<p>a</p><table></table><p>b</p>", "a\n\nb\n"},
      // Rows outside the table's own rows are not counted in its width.
      {"section row part", "<table><caption>C</caption><tbody><row><cell>a</cell><cell>b</cell><cell>c</cell></row>"
       "<tr><td>x</td></tr></tbody></table>",
       "*C*\n\n| a | b | c |\n| --- |\n| x |\n"},
      {"cell end spaces", "<table><tr><th>h</th><th>k</th></tr><tr><td> a </td><td> </td></tr>"
       "<tr><td>b </td><td> c</td></tr></table>",
       "| h | k |\n| --- | --- |\n| a |   |\n| b | c |\n"},
      // Widths count characters; cells taken as written and cells that
      // need normalizing or escaping pad alike.
      {"widths", "<table><tr><th>\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9</th></tr>"
       "<tr><td> a  b </td></tr><tr><td>x*y_z</td></tr></table>",
       "| \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 |\n| --------- |\n"
       "| a b       |\n| x\\*y\\_z   |\n"},
  });
}

// A table anywhere below a cell's child elements is a nested table of the
// cell: its pipes are escaped, so the enclosing row keeps its cells.
TEST(BlockTables, NestedTablesBelowCellChildrenKeepTheRow) {
  const auto page = [](const std::string& cell) {
    return "<table><tr><th>h</th><th>k</th></tr><tr><td>" + cell + "</td><td>b</td></tr></table>";
  };
  check_table({
      {"two divisions deep", page("<div><div><table><tr><td>n</td></tr></table></div></div>"),
       "| h | k |\n| --- | --- |\n| \\| n \\| \\| --- \\| | b |\n"},
      {"in a list item, an escaped pipe kept single", page("<ul><li>i<table><tr><td>n|m</td></tr></table></li></ul>"),
       "| h     | k |\n| ----- | --- |\n| i \\| n\\|m \\| \\| ---- \\| | b |\n"},
      {"in a block quote", page("<blockquote><table><tr><td>n</td><td>o</td></tr></table></blockquote>"),
       "| h    | k |\n| ---- | --- |\n| > \\| n \\| o \\| > \\| --- \\| --- \\| | b |\n"},
      {"a division holding no table", page("<div>n|m</div>"), "| h    | k |\n| ---- | --- |\n| n\\|m | b |\n"},
  });
}

TEST(BlockTables, WidthOfCellsHoldingNestedTables) {
  // A cell holding a nested table is measured by the bare text of the
  // table; a width that is surely the widest is taken without the text.
  const auto page = [](const std::string& cell) {
    return "<p>a</p><table><tr><th>h</th><th>k</th></tr><tr><td>" + cell + "</td><td>b</td></tr></table>";
  };
  const auto nested = [](const std::string& text, const std::string& attributes = "") {
    return "<table" + attributes + "><tr><td>" + text + "</td></tr></table>";
  };
  const auto expected = [](std::size_t width, const std::string& cell) {
    return "a\n\n| h" + std::string(width, ' ') + "| k |\n| " + std::string(width, '-') + " | --- |\n| " + cell +
           " | b |\n";
  };
  const std::string x200(200, 'x'), x199(199, 'x');
  std::string references;
  for (int i = 0; i < 60; ++i) references += "&lt;";
  // The nested table's pipes are escaped, so its rows stay in the cell.
  const auto rendered = [](const std::string& text) {
    return "\\| " + text + " \\| \\| " + std::string(text.size(), '-') + " \\|";
  };
  auto excluded = [](HtmlOptions& o) { o.exclude_selectors = {"table.x"}; };
  auto shallow = [](HtmlOptions& o) { o.max_depth = 5; };
  check_table({
      {"widest", page("<div>\n <!-- n --><table><tr><td>" + x200 + "</td></tr></table></div>"),
       expected(200, rendered(x200))},
      {"one short", page("<div>" + nested(x199) + "</div>"), expected(199, rendered(x199))},
      // A reference is decoded into fewer characters than it is written in.
      {"references", page("<div>" + nested(references) + "</div>"),
       expected(60, rendered(std::string(60, '<')))},
      {"excluded table", page("<div>" + nested(x200, " class=x") + "</div>" + nested("y")), "a\n\n| h | k |\n| --- | --- |\n| \\| y \\| \\| --- \\| | b |\n", excluded},
      {"past the depth limit", page("<div><div>" + nested(x200) + "</div></div>"),
       "a\n\n| h | k |\n| --- | --- |\n|   | b |\n", shallow},
  });
  // Two hundred bytes and more that are not printable ASCII, from every
  // byte position of the eight-byte steps: the cell is measured, far under
  // the widest.
  for (std::size_t k = 0; k < 9; ++k) {
    std::string text(k, 'x');
    for (int i = 0; i < 100; ++i) text += "\xC3\xA9";
    text += " \\ \\ \\";
    const std::string out = run({"non-ASCII", page("<div>" + nested(text) + "</div>"), ""});
    EXPECT_EQ(out.find(std::string(150, ' ')), std::string::npos) << k << "\n" << out;
    EXPECT_NE(out.find("| h" + std::string(105 + k, ' ') + " | k |"), std::string::npos) << k << "\n" << out;
  }
}

TEST(BlockTables, NestedTableTextKeepsAmplifiedTableData) {
  // 1,000 columns and 650 empty rows pad past the allowance of a table with
  // one letter of text; the nested table's text is what keeps it a data
  // table, so that cell is measured in full.
  std::string html = "<p>a</p><table><tr><th colspan=1000>h</th></tr><tr><td><div><table><tr><td>" +
                     std::string(100000, 'x') + "</td></tr></table></div></td></tr>";
  for (int i = 0; i < 650; ++i) html += "<tr></tr>";
  html += "</table>";
  const std::string out = run({"amplified", html, ""});
  EXPECT_TRUE(out.starts_with("a\n\n| h" + std::string(200, ' ') + "| | |")) << out.substr(0, 300);
}

// Each name a table's figures count decides the form on its own: a header
// cell (th, or a cell whose role says head) or a caption keeps three links
// a data table; links, images and graphics, nested tables and row widths
// decide the rest.
TEST(BlockTables, FormFromContentFigures) {
  const std::string links = "<a href=x>1</a><a href=y>2</a><a href=z>3</a>";
  const std::string row = "| [1](x)[2](y)[3](z) |\n| ------------------ |\n";
  check_table({
      {"th", "<table><tr><th>" + links + "</th></tr></table>", row},
      {"td", "<table><tr><td>" + links + "</td></tr></table>", "- [1](x)[2](y)[3](z)\n"},
      {"cell role head", "<table><row><cell role=head>" + links + "</cell></row></table>", row},
      {"cell role body", "<table><row><cell role=body>" + links + "</cell></row></table>", "- [1](x)[2](y)[3](z)\n"},
      {"caption", "<table><caption>C</caption><tr><td>" + links + "</td></tr></table>", "*C*\n\n" + row},
      {"two links", "<table><tr><td><a href=x>1</a><a href=y>2</a></td></tr></table>",
       "| [1](x)[2](y) |\n| ------------ |\n"},
      {"graphic with a source", "<table><tr><td><graphic src=g.png></graphic></td></tr></table>",
       "| ![](g.png) |\n| ---------- |\n"},
      {"graphic without", "<table><tr><td><graphic></graphic></td></tr></table>", ""},
      {"img with alt", "<table><tr><td><img alt=A></td></tr></table>", "| ![A](<>) |\n| -------- |\n"},
      {"two nested tables",
       "<table><tr><td><table><tr><td>x</td></tr></table></td><td><table><tr><td>y</td></tr></table></td></tr></table>",
       "- | x |\n| --- | | y |\n| --- |\n"},
      {"rows of two widths", "<table><row><cell>a</cell></row><row><cell>b</cell><cell>c</cell></row></table>",
       "- a\n- b c\n"},
  });
}

TEST(BlockTables, AmplificationFallsBackToRows) {
  std::string html = "<table><tr><td colspan=1000>x</td></tr>";
  for (int i = 0; i < 100000; ++i) html += "<tr></tr>";
  html += "</table>";
  const std::string out = md(html, test::tier2_options());
  EXPECT_LT(out.size(), 2u * 1024 * 1024);
  EXPECT_EQ(out, "- x\n");
}

TEST(BlockContainers, Shapes) {
  check_table({
      {"nested quotes", "<blockquote><blockquote>a</blockquote></blockquote>", "> > a\n"},
      {"quote of two paragraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b\n"},
      {"quote after paragraph", "<p>a</p><blockquote>b</blockquote>", "a\n> b\n"},
      {"citation mended", "<blockquote cite=\"http://a.b/c d>e\">q</blockquote>",
       "> q\n\n\u2014 <http://a.b/c%20d%3Ee>\n"},
      {"quote opening an item", "<ul><li><blockquote>q</blockquote></li></ul>", "-\n  > q\n"},
      {"caption outside table", "<caption>A-B</caption>", "*A\\-B*\n"},
      {"unknown writes spaces", "a<foo> </foo>b", "a b\n"},
      {"head holding p", "<head><p>x</p></head>", "x\n"},
      {"head with title only", "<head><title>t</title></head><p>x</p>", "x\n", [](HtmlOptions& o) { o.extract_metadata = false; }},
      {"menu", "<menu><li>a</li><li>b</li></menu>", "- a\n- b\n", [](HtmlOptions& o) { o.bullets = "*"; }},
      {"divs in a cell", "<table><tr><th>h</th></tr><tr><td><div>a</div><div>b</div></td></tr></table>",
       "| h   |\n| --- |\n| a b |\n"},
      {"hr", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"},
      {"details", "<details><summary>More</summary><p>Body</p></details>", "**More**\n\nBody\n"},
      {"section", "<p>a</p><section>b</section><p>c</p>", "a\n\nb\n\nc\n"},
      {"figure", "<figure><img src=\"a.png\" alt=\"A\"><figcaption>A cat</figcaption></figure>",
       "![A](a.png)\n\n*A cat*\n"},
  });
}

TEST(BlockForms, Shapes) {
  const Tweak keep_forms = [](HtmlOptions& o) { o.remove_forms = false; };
  check_table({
      {"select", "<select><option>A</option><option selected>B</option><option>C</option></select><p>x</p>",
       "A\n* B\nC\n\nx\n", keep_forms},
      {"legend", "<fieldset><legend>Shipping</legend></fieldset>", "**Shipping**\n", keep_forms},
      {"optgroup", "<select><optgroup label='Fruit'><option>A</option></optgroup></select>", "**Fruit**\nA\n",
       keep_forms},
      {"button", "<button>OK</button><p>x</p>", "OK\n\nx\n", keep_forms},
      {"form text", "<form>Name: <input></form>", "Name:\n", keep_forms},
  });
}

TEST(BlockMedia, Shapes) {
  check_table({
      {"video", "<video src=\"movie.mp4\">Your browser cannot play this.</video>",
       "[movie.mp4](movie.mp4)\n\nYour browser cannot play this.\n"},
      {"audio sources", "<audio><source src='a.ogg'><source src='b.mp3'></audio>", "[a.ogg](a.ogg)\n"},
      {"iframe in paragraph", "<p>see <iframe src='/e/42'></iframe> now</p>", "see [/e/42](/e/42) now\n"},
      {"picture", "<picture><source srcset='x.webp'><img src='p.png' alt='P'></picture>", "![P](p.png)\n"},
      {"leading media keeps the space", "<video src='v.mp4'></video> after", "[v.mp4](v.mp4)\n\nafter\n"},
  });
}

}  // namespace
}  // namespace vornet
