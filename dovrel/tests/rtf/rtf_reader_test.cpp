/*
 * Feeds small RTF documents to read_rtf and checks either the Markdown rendered from the result or
 * the document model itself. Tables of input and expected output cover text decoding, escapes and
 * run joining, while tests on the model look at anchors, notes, pictures and tables, which
 * Markdown shows only in part. model_of turns a failed read into a test failure plus an empty
 * model, so the calling test carries on; tests about errors call read_rtf directly. Tests that
 * count or look for warnings install a capture sink before the first read.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dovrel/markdown.h"
#include "formats/rtf/reader.h"
#include "formats/rtf/state.h"
#include "platform/log.h"

namespace dovrel {
namespace {
using namespace std::literals;

DocumentModel model_of(std::string_view rtf) {
  auto model = read_rtf(rtf);
  EXPECT_TRUE(model) << (model ? "" : model.error().display());
  return model ? std::move(*model) : DocumentModel{};
}

std::string md(std::string_view rtf) { return render_markdown(model_of(rtf)); }

TEST(ReadRtf, MarkdownTable) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}", "Привет\n"},
      {"{\\rtf1 a\\u8212?b\\par}", "a—b\n"},
      {"{\\rtf1\\uc0 a\\u8212?b\\par}", "a—?b\n"},
      {"{\\rtf1\\uc2\\u8212 abc\\par}", "—c\n"},
      {"{\\rtf1 \\u55357\\u56832?\\par}", "\xF0\x9F\x98\x80\n"},
      {"{\\rtf1{\\pard\\outlinelevel0 Title\\par}}", "# Title\n"},
      {"{\\rtf1 {\\b bold}{\\i it}\\par}", "**bold***it*\n"},
      {"{\\rtf1 keep{\\deleted gone} end\\par}", "keep end\n"},
      {"{\\rtf1 a{\\*\\zzword text}b{\\zzword c}\\par}", "abc\n"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://example.com\"}{\\fldrslt link}}\\par}",
       "[link](https://example.com)\n"},
      {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS;}{\\f1\\fcharset0 Arial;}}\\f0 \\'82\\'a0\\f1 \\'e9\\par}", "あé\n"},
      {"{\\rtf1\\ansicpg65001 \\'e9\\par}", "é\n"},
      {"{\\rtf1{\\header H}{\\info{\\title T}}body\\par}", "body\n"},
      {"{\\rtf1 a\\line b\\par}", "a\\\nb\n"},
      {"{\\rtf1 \\line  \\par after\\par}", "after\n"},
      {"{\\rtf1 {\\pntext 3.\\tab}\\pnlvlbody x\\par\\pnlvlbody y\\par}", "3. x\n4. y\n"},
      {"{\\rtf1 {\\listtext a)}z\\par}", "- a) z\n"},
      {"{\\rtf1 \\ls5 item\\par}", "- item\n"},
  };
  for (const auto& [rtf, expected] : cases) EXPECT_EQ(md(rtf), expected) << rtf;
}

// Plain text that nothing waits before is held as a view of the input until
// the next flush; whatever joins it reads as though it had been copied.
TEST(ReadRtf, PlainTextBesideEscapedBytes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // No byte-order mark inside a run: the bytes are code page text.
      {"{\\rtf1 ab\\'ef\\'bb\\'bf\\'c3\\'a9\\par}", "ab\xC3\xAF\xC2\xBB\xC2\xBF\xC3\x83\xC2\xA9\n"},
      {"{\\rtf1 ab\\ls1\\'ff\\'fea\\par}", "- ab\xC3\xBF\xC3\xBE" "a\n"},
      {"{\\rtf1 ab\n\\'fe\\'ff\\'00a\\par}", "ab\xC3\xBE\xC3\xBF" "a\n"},
      {"{\\rtf1 ab\\uc1\\'ef\\'bb\\'bfz\\par}", "ab\xC3\xAF\xC2\xBB\xC2\xBFz\n"},
      // After a flush a run starts again, and a mark opens it.
      {"{\\rtf1 ab\\par \\'ef\\'bb\\'bf\\'c3\\'a9\\par}", "ab\n\n\xC3\xA9\n"},
      {"{\\rtf1 ab{\\'ef\\'bb\\'bf\\'c3\\'a9}\\par}", "ab\xC3\xA9\n"},
      // Text after waiting bytes joins them, in order and in one decoding.
      {"{\\rtf1\\ansicpg932 a\\'82\\'a0b\\'82\\'a0\\par}", "a\xE3\x81\x82" "b\xE3\x81\x82\n"},
      {"{\\rtf1\\ansicpg932 \\'82`\\'82\n`\\par}", "\xEF\xBC\xA1\xEF\xBC\xA1\n"},
      // Text waits for the state at the next flush: a destination mark drops it.
      {"{\\rtf1 x{ab\\*cd}y\\par}", "xy\n"},
      {"{\\rtf1 x{ab\\-c\nd\\*e}y\\par}", "xy\n"},
      {"{\\rtf1 pre {\\field{\\*\\fldinst HYPERLINK \"https://e.com\"}{\\fldrslt{A\\par B\nC}}}\\par}", "pre A\n\nBC\n"},
      // Characters a Unicode escape stands in for are skipped first.
      {"{\\rtf1\\uc3\\u8212 ab\\'e9cd\\par}", "\xE2\x80\x94" "cd\n"},
      {"{\\rtf1 a\\u8220\"q\\u8221\"\\'e9{\\b b}\\par}", "a\xE2\x80\x9Cq\xE2\x80\x9D\xC3\xA9**b**\n"},
  };
  for (const auto& [rtf, expected] : cases) EXPECT_EQ(md(rtf), expected) << rtf;
}

// A run that resumes after line ends is read whole: cleaned, decoded and
// skipped as the bytes would be one by one.
TEST(ReadRtf, TextResumingAfterLineEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\\rtf1 {\\ul\n2024 Global \x04" "DevSecOps\n}\\par}", "2024 Global DevSecOps\n"},
      {"{\\rtf1 a\r\n\x7F" "b\\par}", "ab\n"},
      {"{\\rtf1 caf\n\xE9\\par}", "caf\xC3\xA9\n"},
      {"{\\rtf1\\uc2\\u8212\n\nabc\\par}", "\xE2\x80\x94" "c\n"},
      {"{\\rtf1 x\\'4gy\\par}", "x'4gy\n"},
      {"{\\rtf1 a\n\n", "a\n"},
      {"{\\rtf1 a{\\*\\zz\nb}c\\par}", "ac\n"},
  };
  for (const auto& [rtf, expected] : cases) EXPECT_EQ(md(rtf), expected) << rtf;
  // Picture data follows the same rule: the hex digits go on after the line feed and give the four
  // bytes 89 50 4E 47.
  const DocumentModel m = model_of("{\\rtf1{\\pict\\pngblip 8950\n4e47}\\par}");
  ASSERT_EQ(m.assets.size(), 1u);
  EXPECT_EQ(m.assets[0].data, "\x89PNG");
}

// Characters from escapes join the run before them only where plain text
// would: same emphasis, no field or note opened since, text destination.
TEST(ReadRtf, EscapedCharactersJoinTheirRun) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\\rtf1 a\\u160?b\\u8212?c\\tab d\\u9?e\\par}", "a b\xE2\x80\x94" "c d\te\n"},
      {"{\\rtf1 a{\\b\\u8212?}b\\par}", "a**\xE2\x80\x94**b\n"},
      {"{\\rtf1 {\\b a}\\u8212?\\par}", "**a**\xE2\x80\x94\n"},
      {"{\\rtf1 pre{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt \\u8212?x}}\\par}", "pre[\xE2\x80\x94x](u)\n"},
      {"{\\rtf1 a{\\footnote \\u8212?n}\\par}", "a[^1]\n\n[^1]: \xE2\x80\x94n\n"},
      {"{\\rtf1 a{\\deleted \\u8212?}{\\*\\zz \\u8212?}b\\par}", "ab\n"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"\\u8212?\"}{\\fldrslt x}}\\par}", "[x](\xE2\x80\x94)\n"},
      // Words that start like \u are not it; in an equation it is the same.
      {"{\\rtf1 a\\u8212\\ul ?b\\uc0\\u8212 c\\par}", "a\xE2\x80\x94" "b\xE2\x80\x94" "c\n"},
      {"{\\rtf1 a{\\mmath{\\*\\moMath{\\mr x\\u8212?y}}}b\\par}", "a$x\xE2\x80\x94y$b\n"},
  };
  for (const auto& [rtf, expected] : cases) EXPECT_EQ(md(rtf), expected) << rtf;
}

// \u characters on both sides of the cleaning rules, joining the run
// before them and starting a run of their own.
TEST(ReadRtf, UnicodeEscapesAreCleaned) {
  // Values sit on both sides of each limit, such as 31 and 32, or 7FF and 800 where UTF-8 grows
  // from two bytes to three. Negative values wrap at 65536, so -3 is U+FFFD, while 70000 is taken
  // whole as U+11170. DC00 is half a surrogate pair with no partner and yields nothing.
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {31, ""},           {32, " "},          {126, "~"},         {127, ""},
      {159, ""},          {160, " "},         {161, "\xC2\xA1"},  {173, ""},
      {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x200B, ""}, {0xD7FF, "\xED\x9F\xBF"},
      {0xDC00, ""},       {0xE000, "\xEE\x80\x80"}, {0xFEFF, ""}, {0xFFFF, "\xEF\xBF\xBF"},
      {-3, "\xEF\xBF\xBD"}, {70000, "\xF0\x91\x85\xB0"},
  };
  for (const auto& [code, expected] : cases) {
    // After "a" the character can join the run before it; after the bold group it cannot, because
    // the emphasis differs.
    for (const std::string_view before : {"a"sv, "{\\b a}"sv}) {
      const std::string rtf = fmt::format("{{\\rtf1 {}\\u{}?b\\par}}", before, code);
      const DocumentModel m = model_of(rtf);
      // The first block is indexed below, so an empty model has to stop the test here.
      ASSERT_EQ(m.blocks.size(), 1u) << rtf;
      std::string text;
      // Joining the text of all inlines hides where runs split, so both prefixes share one
      // expected string. It relies on every inline being a Text.
      for (const Inline& in : m.blocks[0].get_if<Paragraph>()->inlines) text += in.get_if<Text>()->text;
      EXPECT_EQ(text, "a" + std::string(expected) + "b") << rtf;
    }
  }
}

TEST(ReadRtf, Failures) {
  // The opening must be exact: a shortened word, a space before the brace and empty input are all
  // refused.
  for (std::string_view bad : {"{\\rt", " {\\rtf1 x}", ""}) {
    auto r = read_rtf(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "malformed document: not an RTF file");
  }
  std::string deep = "{\\rtf1" + std::string(100'000, '{');
  auto r = read_rtf(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "resource limit exceeded (max_rtf_group_depth): group nesting exceeds 4096");
  // With the outer group this is 4001 levels, under the limit of 4096. None of them is closed,
  // which must not fail the read.
  EXPECT_TRUE(read_rtf("{\\rtf1" + std::string(4000, '{') + "x"));
}

TEST(ReadRtf, UnbalancedGroupsRecoverWithWarning) {
  platform::log::CaptureSink sink;
  EXPECT_EQ(md("{\\rtf1 open {\\b text"), "open **text**\n");
  // The word needs no version number to count as RTF, so this reads as an empty document whose
  // group was left open.
  EXPECT_EQ(md("{\\rtf"), "");
  // The first brace closes the document group and the rest are surplus, yet the text after them is
  // still read.
  EXPECT_EQ(md("{\\rtf1 x}}} y\\par}"), "x y\n");
  std::size_t warnings = 0;
  for (const auto& rec : sink.records())
    if (rec.message == "recovered unbalanced rtf groups" && rec.target == "dovrel::formats::rtf") ++warnings;
  // One warning per document, even for the third, which has three surplus braces.
  EXPECT_EQ(warnings, 3u);
}

TEST(ReadRtf, BookmarksBecomeAnchors) {
  const DocumentModel m = model_of("{\\rtf1 x{\\*\\bkmkstart intro}{\\*\\bkmkend intro}\\par}");
  ASSERT_EQ(m.blocks.size(), 1u);
  const auto& inlines = m.blocks[0].get_if<Paragraph>()->inlines;
  // Text and one anchor: the bookmark's end adds no inline of its own.
  ASSERT_EQ(inlines.size(), 2u);
  EXPECT_EQ(inlines[1], Inline(Anchor{"intro"}));
}

TEST(ReadRtf, FootnotesBecomeNotes) {
  const DocumentModel m = model_of("{\\rtf1 Text{\\footnote \\chftn Note.\\par more}{\\footnote  }\\par}");
  // The second footnote holds only white space and yields no note.
  ASSERT_EQ(m.notes.size(), 1u);
  // The reader's ids count from zero and serve only as keys; the renderer numbers its own labels,
  // so this note prints as 1.
  EXPECT_EQ(m.notes[0].id, "rtf0");
  const std::string out = render_markdown(m);
  EXPECT_NE(out.find("Text[^1]"), std::string::npos) << out;
  // A paragraph break inside the note becomes a hard line break, with the next line indented to
  // stay within the note.
  EXPECT_NE(out.find("[^1]: Note.\\\n    more"), std::string::npos) << out;
}

TEST(ReadRtf, PicturesBecomeAssets) {
  platform::log::CaptureSink sink;
  const DocumentModel m = model_of(
      "{\\rtf1 {\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict\\wmetafile8 0102}}"
      "{\\pict\\macpict 00}{\\pict\\jpegblip\\bin3 \xFF}\\'d8}\\par}");
  // Four pictures go in and two come out. Names number only the pictures kept, so the JPEG is 1
  // although two skipped ones stand before it.
  ASSERT_EQ(m.assets.size(), 2u);
  EXPECT_EQ(m.assets[0].name, "pict/0.png");
  EXPECT_EQ(m.assets[0].data, "\x89PNG");
  EXPECT_EQ(m.assets[1].name, "pict/1.jpg");
  // \bin3 takes exactly three raw bytes, so the brace and the backslash are data here and neither
  // ends the group nor starts a word. The characters after them are not added to the picture.
  EXPECT_EQ(m.assets[1].data, "\xFF}\\");
  EXPECT_TRUE(sink.contains("skipping picture in an unsupported format"));
}

// Returns a reference into the model, so callers must keep the model in a variable for as long as
// they use the table. On failure it reports and returns a static empty table, which outlives the
// call; callers then check the row count before indexing.
const Table& only_table(const DocumentModel& m, std::size_t index = 0) {
  static const Table empty;
  if (m.blocks.size() <= index || !m.blocks[index].get_if<Table>()) {
    ADD_FAILURE() << "no table at " << index;
    return empty;
  }
  return *m.blocks[index].get_if<Table>();
}

TEST(ReadRtf, Tables) {
  const DocumentModel m = model_of("{\\rtf1\\trowd\\cellx1000\\cellx2000 A\\cell B\\cell\\row\\pard After\\par}");
  ASSERT_EQ(m.blocks.size(), 2u);
  const Table& t = only_table(m);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].size(), 2u);
  // The row is not a header row, so the renderer puts an empty header above it, as a Markdown
  // table needs one.
  EXPECT_EQ(render_markdown(m), "|  |  |\n| --- | --- |\n| A | B |\n\nAfter\n");

  const DocumentModel merged_doc =
      model_of("{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000 A\\cell B\\cell\\row}");
  const Table& merged = only_table(merged_doc);
  ASSERT_EQ(merged.rows.size(), 1u);
  const auto* cell = std::get_if<TableSlot::Cell>(&merged.rows[0][0].value);
  ASSERT_NE(cell, nullptr);
  // \clmgf starts a merged cell and \clmrg continues it, giving one cell two columns wide. The
  // text of both source cells is kept, as two blocks in order.
  EXPECT_EQ(cell->colspan, 2u);
  EXPECT_EQ(cell->blocks.size(), 2u);

  // The nested table lands in the enclosing cell, after its paragraph.
  const DocumentModel nested = model_of(
      "{\\rtf1\\trowd\\cellx3000\\pard\\intbl Outer\\par"
      "\\pard\\intbl\\itap2 In1\\nestcell In2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
      "\\pard\\intbl\\cell\\row\\pard end\\par}");
  const Table& outer = only_table(nested);
  ASSERT_EQ(outer.rows.size(), 1u);
  const auto* outer_cell = std::get_if<TableSlot::Cell>(&outer.rows[0][0].value);
  ASSERT_NE(outer_cell, nullptr);
  // Exactly two blocks: the last \cell closes the outer cell without adding an empty paragraph
  // after the nested table.
  ASSERT_EQ(outer_cell->blocks.size(), 2u);
  EXPECT_TRUE(outer_cell->blocks[0].get_if<Paragraph>());
  const Table* inner = outer_cell->blocks[1].get_if<Table>();
  ASSERT_NE(inner, nullptr);
  // The nested row's definition comes after its cells, so they have to be held until \nestrow.
  EXPECT_EQ(inner->rows[0].size(), 2u);

  // A document that ends inside a table still yields it; text after the last cell is one more cell.
  const DocumentModel open_doc = model_of("{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl A\\cell B");
  const Table& open = only_table(open_doc);
  ASSERT_EQ(open.rows.size(), 1u);
  EXPECT_EQ(open.rows[0].size(), 2u);
}

TEST(ReadRtf, LabelTemplates) {
  using rtf::LabelPart;
  // The s suffix on the literals below matters: the level text holds a zero byte, where a plain C
  // string would end.
  const auto enc = platform::encoding::Encoding::Windows1252;
  // The first byte of the level text is its length, 3. The second argument lists the positions of
  // placeholders, counted with the length byte as 0: position 1 holds level 0, position 3 holds
  // level 1, and the full stop between them is literal.
  EXPECT_EQ(rtf::build_label_template("\x03\x00\x2E\x01"s, "\x01\x03"s, enc),
            (std::vector<LabelPart>{{true, "", 0}, {false, ".", 0}, {true, "", 1}}));
  // With a length of 2 the text ends at the full stop, so the byte after it and the placeholder
  // position 3 are both ignored.
  EXPECT_EQ(rtf::build_label_template("\x02\x00\x2E\x01"s, "\x01\x03"s, enc),
            (std::vector<LabelPart>{{true, "", 0}, {false, ".", 0}}));
  EXPECT_TRUE(rtf::build_label_template("", "", enc).empty());
}

// Defines two lists and four overrides, leaving the document group open for the test to add its
// body and closing brace. List 7 has a level labelled like (1) and a sublevel labelled like a.,
// and list 8 has a bullet. The third override names a list that does not exist, and the fourth has
// no \ls number.
constexpr std::string_view kListHeader =
    "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'03(\\'00);}"
    "{\\levelnumbers\\'02;}}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}"
    "\\listid7}{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid8}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid8\\ls2}"
    "{\\listoverride\\listid99\\ls3}{\\listoverride\\listid7}}";

TEST(ReadRtf, NumberedListsWithLabels) {
  const std::string doc = std::string(kListHeader) +
                          "\\pard\\ls1 one\\par\\pard\\ls1 two\\par\\pard\\ls1\\ilvl1 sub\\par\\pard\\ls1 three\\par"
                          "\\pard\\ls1\\ilvl1 sub2\\par\\pard\\ls2 dot\\par\\pard\\ls3 def\\par}";
  // The outer count runs on across the sublevel, so "three" gets (3), while the sublevel starts
  // again at a. after it. A bullet gives no label text, and a paragraph whose override leads to no
  // list is still a list item.
  EXPECT_EQ(md(doc), "- (1) one\n\n- (2) two\n\n  - a. sub\n\n- (3) three\n\n  - a. sub2\n\n- dot\n\n- def\n");
}

TEST(ReadRtf, StylesheetHeadingsQuotesAndCycles) {
  platform::log::CaptureSink sink;
  // Style 2 gets its heading level from style 1. The bold of style 1 is not shown in the heading,
  // whereas \b set directly on a paragraph is. Style 3 sets nothing but its name, which makes its
  // paragraphs quotes, and two in a row share one quote.
  EXPECT_EQ(md("{\\rtf1{\\stylesheet{\\s1\\outlinelevel0\\b Top;;}{\\s2\\sbasedon1 Sub;}{\\s3 Quote;}"
               "{\\s4\\sbasedon5 A;}{\\s5\\sbasedon4 B;}}"
               "\\pard\\s2 Head\\par\\pard\\plain\\s3 q1\\par\\pard\\s3 q2\\par\\pard\\s4 plain\\par"
               "\\pard\\outlinelevel1\\b direct\\par}"),
            "# Head\n\n> q1\n>\n> q2\n\nplain\n\n## **direct**\n");
  std::size_t cycles = 0;
  for (const auto& rec : sink.records())
    if (rec.target == "dovrel::formats::rtf::tables" && rec.message.starts_with("style inheritance cycle at rtf style "))
      ++cycles;
  // Styles 4 and 5 are based on each other and each is reported once; text in style 4 still comes
  // out as a plain paragraph.
  EXPECT_EQ(cycles, 2u);
}

TEST(ReadRtf, Equations) {
  const DocumentModel display = model_of("{\\rtf1{\\mmath{\\*\\moMathPara{\\*\\moMath{\\*\\mr{\\mt x}}}}}\\par}");
  ASSERT_EQ(display.blocks.size(), 1u);
  // The \moMathPara wrapper makes an equation a block of its own, while the bare \moMath below
  // stays inline with the text around it.
  EXPECT_TRUE(display.blocks[0].get_if<MathBlock>());
  EXPECT_EQ(md("{\\rtf1 a {\\mmath{\\*\\moMath{\\*\\msSup{\\*\\me{\\mr{\\mt x}}}{\\*\\msup{\\mr{\\mt 2}}}}}} b\\par}"),
            "a $x^{2}$ b\n");
  // Deep nesting inside a zone still converts, without unbounded trees.
  std::string deep = "{\\rtf1{\\mmath{\\*\\moMath";
  // A thousand levels stay below the group depth limit of 4096, so the nesting reaches the
  // equation conversion rather than being refused by the reader.
  for (int i = 0; i < 1000; ++i) deep += "{\\*\\md";
  deep += "{\\mr{\\mt y}}";
  deep += std::string(1000, '}');
  deep += "}}\\par}";
  auto m = read_rtf(deep);
  ASSERT_TRUE(m);
  // Only asks that something comes out; the form a formula this deep takes is left open.
  EXPECT_FALSE(m->blocks.empty());
}

}  // namespace
}  // namespace dovrel
