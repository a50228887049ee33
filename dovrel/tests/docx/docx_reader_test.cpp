/*
 * Builds small Word packages in memory, reads them with read_docx, and checks either the rendered
 * Markdown, the document model or the error text. XML fragments from p and the local lambdas go
 * into docx, which wraps them in the required parts and returns the zip bytes; markdown_of then
 * reads and renders those bytes in one step. A few tests call the style and numbering parsers
 * directly, to see values that the Markdown would hide. The tests share no state, since each
 * builds its own package.
 */
#include <gtest/gtest.h>

#include <string>

#include "builders/zip_builder.h"
#include "dovrel/markdown.h"
#include "formats/docx/entry.h"
#include "formats/docx/numbering.h"
#include "formats/docx/styles.h"

namespace dovrel {
namespace {

// Used both to declare the w prefix in the built XML and to look elements up with child(kW, ...),
// so the two must stay the same string.
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The trailing slash matters: rels appends the short type name straight after it.
constexpr std::string_view kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Each entry is id, short type and target. For example {"rIdC", "chart", "charts/chart1.xml"}
// gives a Type ending in relationships/chart. Values are pasted in without escaping, so they must
// already be valid inside an XML attribute.
std::string rels(const std::vector<std::array<std::string, 3>>& list) {
  std::string out =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : list)
    out += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(kRelTypes) + type + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// A package with the given body and optional styles / numbering / notes
// parts; `extra` adds more entries.
std::string docx(std::string_view body, std::string_view styles = {}, std::string_view numbering = {},
                 std::string_view footnotes = {}, std::vector<std::pair<std::string, std::string>> extra = {}) {
  testing::ZipBuilder zip;
  zip.add("_rels/.rels", rels({{"rId1", "officeDocument", "word/document.xml"}}));
  // The r prefix is declared on the root so that a body can use r:id without declaring it again;
  // other prefixes, such as those for charts, have to be declared by the body itself.
  zip.add("word/document.xml", "<w:document xmlns:w=\"" + std::string(kW) +
                                   "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                                   std::string(body) + "</w:body></w:document>");
  auto wrap = [](std::string_view root, std::string_view inner) {
    return "<w:" + std::string(root) + " xmlns:w=\"" + std::string(kW) + "\">" + std::string(inner) + "</w:" +
           std::string(root) + ">";
  };
  // An empty argument leaves the part out of the package altogether, so most tests also cover a
  // document without styles, numbering or notes. No relationship is written for these three parts,
  // so the tests that pass them depend on the reader finding them under these paths.
  if (!styles.empty()) zip.add("word/styles.xml", wrap("styles", styles));
  if (!numbering.empty()) zip.add("word/numbering.xml", wrap("numbering", numbering));
  if (!footnotes.empty()) zip.add("word/footnotes.xml", wrap("footnotes", footnotes));
  for (auto& [name, bytes] : extra) zip.add(name, bytes);
  return zip.build();
}

// EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed read
// the empty string goes back to the caller, whose comparison then fails as well instead of
// touching a missing model.
std::string markdown_of(const std::string& package) {
  auto model = read_docx(package);
  EXPECT_TRUE(model) << (model ? "" : model.error().display());
  return model ? render_markdown(*model) : "";
}

// Both arguments are inserted as raw XML: ppr holds paragraph property elements, and text must not
// contain a bare < or &. The text lands in a single run without run properties, so any formatting
// seen in the output comes from styles or defaults.
std::string p(std::string_view ppr, std::string_view text) {
  return "<w:p><w:pPr>" + std::string(ppr) + "</w:pPr><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

TEST(DocxReader, HeadingsRunsNotesAndFields) {
  // Outline level 0 alone, with no heading style, must give a first-level heading. The link is a
  // complex field in three stages: the instruction between begin and separate supplies the URL,
  // and the runs between separate and end supply the visible text. The run inside w:del is a
  // tracked deletion and must leave nothing behind.
  const std::string body =
      p("<w:outlineLvl w:val=\"0\"/>", "Intro") +
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> text</w:t></w:r>"
      "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK \"https://example.com/a\" "
      "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>site</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:del><w:r><w:t>gone</w:t></w:r></w:del></w:p>";
  // The separator notes with ids -1 and 0 are layout helpers, not notes the author wrote. They
  // must not show up in the output, which holds just the note with id 1.
  const std::string notes =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p/></w:footnote>"
      "<w:footnote w:id=\"1\"><w:p><w:r><w:t>Note</w:t></w:r></w:p></w:footnote>";
  EXPECT_EQ(markdown_of(docx(body, {}, {}, notes)),
            "# Intro\n\n**bold** text[^1]\n\n[site](https://example.com/a)\n\n[^1]: Note\n");
}

TEST(DocxReader, EntryFailures) {
  struct Case {
    std::string name;
    std::string package;
    std::string message;
  };
  // A and B name each other as base, so following basedOn without a check would not end. The
  // paragraph that uses A expects an error naming the style, not a document with the style
  // dropped.
  const std::string cycle = "<w:style w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
                            "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>";
  // The first package has a relationship to a main part that is absent. The second has the main
  // part but no _rels/.rels, and its error still names word/document.xml, so the part is found
  // without the relationship.
  const Case cases[] = {
      {"missing main part",
       testing::ZipBuilder().add("_rels/.rels", rels({{"rId1", "officeDocument", "word/document.xml"}})).build(),
       "missing required part: word/document.xml"},
      {"no body",
       testing::ZipBuilder()
           .add("word/document.xml", "<w:document xmlns:w=\"" + std::string(kW) + "\"/>")
           .build(),
       "malformed document (word/document.xml): no document body"},
      {"style cycle", docx(p("<w:pStyle w:val=\"A\"/>", "x"), cycle),
       "malformed document: style inheritance cycle at A"},
  };
  for (const Case& c : cases) {
    auto r = read_docx(c.package);
    // Must stop the test on an unexpected success, because the next line reads error(), which a
    // successful result does not hold.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.message) << c.name;
  }
}

TEST(DocxReader, StyleChainsAnswerFromTheFirstStyleThatKnows) {
  // H spells its name without a space while its base H1 uses "heading 1"; level 1 is expected. Q
  // is based on a style that does not exist, which must end the chain quietly and leave Quote as
  // the answer.
  const std::string styles =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:b/></w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:styleId=\"H\"><w:name w:val=\"Heading1\"/><w:basedOn w:val=\"H1\"/></w:style>"
      "<w:style w:styleId=\"H1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:styleId=\"Q\"><w:name w:val=\"Quote\"/><w:basedOn w:val=\"missing\"/></w:style>"
      "<w:style w:styleId=\"Plain\"><w:rPr><w:b/></w:rPr></w:style>";
  auto table_part = parse_xml("<w:styles xmlns:w=\"" + std::string(kW) + "\">" + styles + "</w:styles>");
  ASSERT_TRUE(table_part);
  docx::StyleTable table = docx::read_styles(table_part->child(kW, "styles"));
  EXPECT_EQ(table.heading_level("H")->level, 1);
  EXPECT_EQ(*table.block_kind("Q"), BlockStyleKind::Quote);
  // Bold defaults toggled off again by a bold paragraph style.
  EXPECT_EQ(markdown_of(docx(p("<w:pStyle w:val=\"Plain\"/>", "a") + p("", "b"), styles)), "a\n\n**b**\n");
}

// Style s0 is based on s1, s1 on s2 and so on, up to s19999, whose base s20000 is not defined.
// Every second style is used by a paragraph, so walking each chain afresh would take about 100
// million steps (20,000 + 19,998 + ... + 2). The assertions check just the result; a lost cache
// would show as a much longer run.
TEST(DocxReader, LongHostileStyleChainIsWalkedOnce) {
  std::string styles, body;
  constexpr int kStyles = 20'000;
  for (int i = 0; i < kStyles; ++i)
    styles += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" + std::to_string(i + 1) +
              "\"/></w:style>";
  for (int i = 0; i < kStyles; i += 2) body += p("<w:pStyle w:val=\"s" + std::to_string(i) + "\"/>", "x");
  auto model = read_docx(docx(body, styles));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->blocks.size(), static_cast<std::size_t>(kStyles / 2));
}

TEST(DocxReader, LevelLabelsRestartUnderTheirParent) {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl>"
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  // All items use numId 1, so they advance the same set of counters whatever their level.
  auto item = [](int level, std::string_view text) {
    return p("<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"1\"/></w:numPr>", text);
  };
  auto model = read_docx(docx(item(0, "a") + item(1, "b") + item(1, "c") + item(0, "d") + item(1, "e"), {}, numbering));
  ASSERT_TRUE(model);
  std::vector<std::string> labels;
  // Guards the index below: nested items must be folded into their parent item, so the five
  // paragraphs make one block.
  ASSERT_EQ(model->blocks.size(), 1u);
  for (const ListItem& top : model->blocks[0].get_if<List>()->items) {
    EXPECT_FALSE(top.label);  // "1." and "2." are the default markers
    for (const Block& b : top.blocks)
      if (const List* inner = b.get_if<List>())
        for (const ListItem& i : inner->items) labels.push_back(i.label.value_or("?"));
  }
  // Items b and c count 1.1 and 1.2 under a. Item d moves the outer counter to 2 and restarts the
  // inner one, so e is 2.1 and not 2.3.
  EXPECT_EQ(labels, (std::vector<std::string>{"1.1", "1.2", "2.1"}));
  EXPECT_EQ(markdown_of(docx(item(0, "a") + item(0, "b") + item(0, "c"), {}, numbering)), "1. a\n2. b\n3. c\n");
}

TEST(DocxReader, LevelTextsAndStarts) {
  // Out-of-range starts are clamped rather than refused: negatives become 0 and large values stop
  // at the 32-bit signed maximum. Text that is no number gives nullopt, which callers can tell
  // apart from a start of 0.
  EXPECT_EQ(docx::parse_start_value("-5"), 0u);
  EXPECT_EQ(docx::parse_start_value("3000000000"), 2147483647u);
  EXPECT_EQ(docx::parse_start_value("x"), std::nullopt);
  // The first % is not followed by a digit, so it stays literal text. %1 becomes level index 0,
  // since the file format counts from one and the pieces from zero, and the closing bracket is the
  // third piece.
  const auto pieces = docx::parse_level_text("%%1)");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(std::get<std::string>(pieces[0]), "%");
  EXPECT_EQ(std::get<std::uint8_t>(pieces[1]), 0);
  // A level text past the cap gives no pieces, so the default marker applies.
  auto lvl = parse_xml("<w:lvl xmlns:w=\"" + std::string(kW) + "\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" +
                       std::string(2000, 'x') + "%1\"/></w:lvl>");
  ASSERT_TRUE(lvl);
  EXPECT_TRUE(docx::read_level(*lvl->child(kW, "lvl")).pieces.empty());
}

TEST(DocxReader, TableSpans) {
  auto cell = [](std::string_view tcpr, std::string_view text) {
    return "<w:tc><w:tcPr>" + std::string(tcpr) + "</w:tcPr>" + p("", text) + "</w:tc>";
  };
  // The first column is a vertical merge: "restart" opens it and a vMerge without a value
  // continues it through rows two and three. The last row has no vMerge, so it ends the merge and
  // tests an oversized gridSpan instead.
  const std::string table = "<w:tbl><w:tr>" + cell("<w:vMerge w:val=\"restart\"/>", "A") + cell("", "1") +
                            "</w:tr><w:tr>" + cell("<w:vMerge/>", "hidden") + cell("", "2") + "</w:tr><w:tr>" +
                            cell("<w:vMerge/>", "hidden") + cell("", "3") + "</w:tr><w:tr>" +
                            cell("<w:gridSpan w:val=\"5000\"/>", "wide") + "</w:tr></w:tbl>";
  auto model = read_docx(docx(table));
  ASSERT_TRUE(model);
  const Table* t = model->blocks.at(0).get_if<Table>();
  ASSERT_NE(t, nullptr);
  const auto* anchor = std::get_if<TableSlot::Cell>(&t->rows[0][0].value);
  ASSERT_NE(anchor, nullptr);
  // The anchor in row 0 spans rows 0 to 2. The rows below keep a Covered slot in that column, so
  // column indexes still line up across the grid.
  EXPECT_EQ(anchor->rowspan, 3u);
  EXPECT_TRUE(std::holds_alternative<TableSlot::Covered>(t->rows[1][0].value));
  EXPECT_TRUE(std::holds_alternative<TableSlot::Covered>(t->rows[2][0].value));
  // A declared span of 5000 is clamped to 1000, which keeps a tiny attribute from widening the
  // grid without bound.
  EXPECT_EQ(std::get<TableSlot::Cell>(t->rows[3][0].value).colspan, 1000u);
}

TEST(DocxReader, DrawingsGiveTextBoxesChartsAndObjects) {
  const std::string ns =
      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
      " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
  // Choice and Fallback hold the same text box for different consumers, so "boxed" must come out
  // once. The second paragraph's chart has a description that must not replace its data, the third
  // embeds an object, and the fourth points to a chart whose XML is cut off.
  const std::string body =
      "<w:p" + ns + "><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" + p("", "boxed") +
      "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + p("", "boxed") +
      "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
      "<w:p" + ns + "><w:r><w:drawing><wp:docPr descr=\"ignored\"/><c:chart r:id=\"rIdC\"/></w:drawing></w:r></w:p>"
      "<w:p" + ns + "><w:r><w:object><o:OLEObject ProgID=\"Excel.Sheet.12\" r:id=\"rIdO\"/></w:object></w:r></w:p>"
      "<w:p" + ns + "><w:r><w:drawing><c:chart r:id=\"rIdBad\"/></w:drawing></w:r></w:p>";
  const std::string chart =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
      "<c:ser><c:tx><c:v>S1</c:v></c:tx><c:cat><c:pt><c:v>A</c:v></c:pt><c:pt><c:v>B</c:v></c:pt></c:cat>"
      "<c:val><c:pt><c:v>1</c:v></c:pt><c:pt><c:v>2</c:v></c:pt></c:val></c:ser></c:plotArea></c:chart></c:chartSpace>";
  // Targets are relative to the folder of the main part, so charts/chart1.xml resolves to
  // word/charts/chart1.xml, the entry name added below.
  const std::string doc_rels = rels({{"rIdC", "chart", "charts/chart1.xml"},
                                     {"rIdO", "oleObject", "embeddings/sheet.bin"},
                                     {"rIdBad", "chart", "charts/bad.xml"}});
  auto model = read_docx(docx(body, {}, {}, {},
                              {{"word/_rels/document.xml.rels", doc_rels},
                               {"word/charts/chart1.xml", chart},
                               {"word/charts/bad.xml", "<c:chartSpace"},
                               {"word/embeddings/sheet.bin", "OLE"}}));
  ASSERT_TRUE(model) << model.error().display();
  // The series name becomes a column heading and the categories become rows. The broken chart adds
  // nothing and does not fail the read.
  EXPECT_EQ(render_markdown(*model),
            "boxed\n\n|  | S1 |\n| --- | --- |\n| A | 1 |\n| B | 2 |\n\nEmbedded object: Excel.Sheet.12\n");
  // The embedded object is kept as an asset under its full package path; the chart parts are not
  // kept.
  ASSERT_EQ(model->assets.size(), 1u);
  EXPECT_EQ(model->assets[0].mime_type, "application/vnd.ms-ole-object");
  EXPECT_EQ(model->assets[0].name, "word/embeddings/sheet.bin");
}

// Each table adds three XML levels (tbl, tr, tc). With document, body, p, r and t around them, 80
// tables reach 245 levels and 90 reach 275, so a changed limit must stay between these or the
// depths here must change too.
TEST(DocxReader, NestedTablesStopAtTheDepthLimit) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<w:tbl><w:tr><w:tc>";
      close = "</w:tc></w:tr></w:tbl>" + close;
    }
    return open + p("", "core") + close;
  };
  EXPECT_TRUE(read_docx(docx(nested(80))));
  auto deep = read_docx(docx(nested(90)));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().display().starts_with("resource limit exceeded (max_xml_depth)")) << deep.error().display();
}

// Every field begins inside the result of the one before, and none ends until all 100 are open.
// The check is limited to the innermost text surviving; which link it gets, if any, is left open.
TEST(DocxReader, DeeplyNestedFieldsReadAsResultText) {
  std::string runs;
  for (int i = 0; i < 100; ++i)
    runs += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPERLINK \"https://x.test/" +
            std::to_string(i) + "\"</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  runs += "<w:r><w:t>deep</w:t></w:r>";
  for (int i = 0; i < 100; ++i) runs += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  auto model = read_docx(docx("<w:p>" + runs + "</w:p>"));
  ASSERT_TRUE(model) << model.error().display();
  EXPECT_NE(render_markdown(*model).find("deep"), std::string::npos);
}

TEST(DocxReader, RunCharactersKeepTheirText) {
  // A non-breaking hyphen is a printed character; tabs read as a blank; a
  // soft hyphen only marks where a word may break; ruby keeps its base text,
  // not the reading guide printed above it.
  const struct {
    // Placed inside a single w:p. The last case has a ruby in the middle of a run: text before and
    // after it must keep its order and its spaces, while the bold comes from the run inside the
    // ruby base.
    const char* runs;
    const char* markdown;
  } cases[] = {
      {"<w:r><w:t>555</w:t><w:noBreakHyphen/><w:t>0199</w:t></w:r>", "555-0199\n"},
      {"<w:r><w:rPr><w:b/></w:rPr><w:t>co</w:t><w:noBreakHyphen/><w:t>op</w:t></w:r>", "**co-op**\n"},
      {"<w:r><w:noBreakHyphen/><w:t>x</w:t></w:r>", "-x\n"},
      {"<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:softHyphen/><w:t>c</w:t></w:r>", "a bc\n"},
      {"<w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>たんとう</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>担当"
       "</w:t></w:r></w:rubyBase></w:ruby></w:r><w:r><w:t>者</w:t></w:r>",
       "担当者\n"},
      {"<w:r><w:t>a </w:t><w:ruby><w:rt><w:r><w:t>x</w:t></w:r></w:rt><w:rubyBase><w:r><w:rPr><w:b/></w:rPr><w:t>b"
       "</w:t></w:r></w:rubyBase></w:ruby><w:t> c</w:t></w:r>",
       "a **b** c\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(markdown_of(docx(std::string("<w:p>") + c.runs + "</w:p>")), c.markdown) << c.runs;
}

TEST(DocxReader, CellParagraphsKeepTheirUnderscores) {
  // A form line of underscores, a caption, another line: one cell, one line.
  const std::string cell = p("", "__") + p("", "name") + p("", "__");
  // Paragraphs in a cell are joined with <br>, because a Markdown table row has to stay on one
  // line. The lone row goes under an empty header. The escaping differs by position: both
  // underscores are escaped in the first line, just the first one in the last.
  EXPECT_EQ(markdown_of(docx("<w:tbl><w:tr><w:tc>" + cell + "</w:tc></w:tr></w:tbl>")),
            "|  |\n| --- |\n| \\_\\_<br>name<br>\\__ |\n");
}

}  // namespace
}  // namespace dovrel
