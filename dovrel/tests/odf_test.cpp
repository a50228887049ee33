// The OpenDocument reader over packages written in the test: text bodies,
// lists and outline numbers, styles, tables with their budgets, typed cells
// and presentation pages.
#include <gtest/gtest.h>

#include <string>

#include "builders/zip_builder.h"
#include "dovrel/markdown.h"
#include "formats/odf/context.h"

namespace dovrel::odf {
namespace {

// The string begins with a space so that it can be pasted straight after an element name. It has
// no manifest, form or svg prefix, so a test using one of those declares it on its own element.
constexpr std::string_view kNs =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")"
    R"( xmlns:xlink="http://www.w3.org/1999/xlink")";

// Wraps a body in a content part, with the automatic styles placed ahead of it. The body must
// bring its own kind element, such as office:text or office:spreadsheet, since the reader picks
// its path by that element.
std::string content_xml(std::string_view body, std::string_view automatic_styles = "") {
  return "<office:document-content" + std::string(kNs) + "><office:automatic-styles>" + std::string(automatic_styles) +
         "</office:automatic-styles><office:body>" + std::string(body) + "</office:body></office:document-content>";
}

// Builds the archive in memory, with the mimetype entry first and stored uncompressed. An empty
// argument drops its part altogether: package("") holds no content.xml, which is how the
// missing-part case is made. The styles are wrapped in a styles document here, while the content
// and the manifest are written as given.
std::string package(std::string_view content, std::string_view styles = "", std::string_view manifest = "") {
  testing::ZipBuilder zip;
  zip.add("mimetype", "application/vnd.oasis.opendocument.text", testing::ZipBuilder::stored());
  if (!manifest.empty()) zip.add("META-INF/manifest.xml", manifest);
  if (!styles.empty())
    zip.add("styles.xml", "<office:document-styles" + std::string(kNs) + "><office:styles>" + std::string(styles) +
                              "</office:styles></office:document-styles>");
  if (!content.empty()) zip.add("content.xml", content);
  return zip.build();
}

// Runs the whole path from package to model to Markdown. The archive sits in a local that lives
// until rendering is done. A reader error is passed on unchanged, so callers can check its text.
DocResult<std::string> markdown_of(std::string_view body, std::string_view automatic = "", std::string_view styles = "") {
  const std::string bytes = package(content_xml(body, automatic), styles);
  auto model = read_odf(bytes);
  if (!model) return std::unexpected(model.error());
  return render_markdown(*model);
}

// Folds a reader error into the returned string, so a failed read shows its message in the
// comparison instead of needing a separate check in each test.
std::string text_md(std::string_view inner, std::string_view automatic = "", std::string_view styles = "") {
  auto md = markdown_of("<office:text>" + std::string(inner) + "</office:text>", automatic, styles);
  return md ? *md : "ERROR: " + md.error().display();
}

TEST(OdfReader, HeadingAndBody) {
  // The outline level sets the number of hashes. No outline style is given, so the heading carries
  // no number; the outline test shows the same element with one.
  EXPECT_EQ(text_md(R"(<text:h text:outline-level="2">Heading</text:h><text:p>Body</text:p>)"), "## Heading\n\nBody\n");
}

TEST(OdfReader, PackageFailures) {
  // This body is readable by itself, so the refusal below can come only from the manifest.
  const std::string body = content_xml("<office:text/>");
  // The mere presence of an encryption-data element on one file entry is enough for the whole
  // document to be refused.
  auto encrypted = read_odf(package(body, "", R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"><manifest:file-entry><manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"));
  ASSERT_FALSE(encrypted);
  EXPECT_EQ(encrypted.error().display(), "document is encrypted");
  auto missing = read_odf(package(""));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "missing required part: content.xml");
  // The XML is well formed and has an office:body, but its child is none of the three kinds that
  // the message lists.
  auto drawing = read_odf(package(content_xml("<office:drawing/>")));
  ASSERT_FALSE(drawing);
  EXPECT_EQ(drawing.error().display(),
            "malformed document (content.xml): no recognized office body (text, spreadsheet, or presentation)");
}

TEST(OdfText, RunsSpacesLinksAndNotes) {
  // A repeat count of 50 comes out as 20 spaces, so one element cannot blow up the text. The count
  // "x" is no number and gives a single space.
  EXPECT_EQ(text_md(R"(<text:p>a<text:s text:c="50"/>b<text:s text:c="x"/>c</text:p>)"),
            "a" + std::string(20, ' ') + "b c\n");
  // The second target is not usable as a link, so its text stays and the brackets go. An ordinary
  // address is kept as a Markdown link.
  EXPECT_EQ(text_md(R"(<text:p><text:a xlink:href="https://e.com/q">site</text:a> <text:a xlink:href="#|x">plain</text:a></text:p>)"),
            "[site](https://e.com/q) plain\n");
  // Two notes inside one paragraph, the first without a note class and the second marked as an
  // endnote. The model is checked directly because ids and kinds are fields of the notes there.
  const std::string bytes = package(content_xml(
      R"(<office:text><text:p>A<text:note><text:note-body><text:p>one</text:p></text:note-body></text:note>)"
      R"(B<text:note text:note-class="endnote"><text:note-body><text:p>two</text:p></text:note-body></text:note></text:p></office:text>)"));
  auto model = read_odf(bytes);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->notes.size(), 2u);
  // Ids count up from zero in document order, and both kinds share the one counter: the endnote
  // gets odt1, not a fresh odt0.
  EXPECT_EQ(model->notes[0].id, "odt0");
  EXPECT_EQ(model->notes[1].id, "odt1");
  EXPECT_EQ(model->notes[1].kind, NoteKind::Endnote);
}

TEST(OdfStyles, EmphasisInheritanceAndCycles) {
  // P1 and C1 are automatic styles whose parents live in styles.xml, so a lookup has to cross from
  // one part to the other. P1 sets italic itself, while C1 sets nothing and depends wholly on its
  // parent.
  const std::string automatic =
      R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Base"><style:text-properties fo:font-style="italic"/></style:style>)"
      R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="700"/></style:style>)"
      R"(<style:style style:name="T0" style:family="text"><style:text-properties fo:font-weight="500"/></style:style>)"
      R"(<style:style style:name="C1" style:family="paragraph" style:parent-style-name="Preformatted_20_Text"/>)";
  const std::string styles =
      R"(<style:style style:name="Preformatted_20_Text" style:family="paragraph"/>)"
      R"(<style:style style:name="Base" style:family="paragraph"/>)";
  // The span's bold is added to the paragraph's italic and does not replace it: x is italic alone,
  // and y gets both, hence three asterisks.
  EXPECT_EQ(text_md(R"(<text:p text:style-name="P1">x <text:span text:style-name="T1">y</text:span></text:p>)", automatic, styles),
            "*x* ***y***\n");
  // C1 counts as code through its parent's name. Two code paragraphs in a row share one fence,
  // with one line each.
  EXPECT_EQ(text_md(R"(<text:p text:style-name="C1">int a;</text:p><text:p text:style-name="C1">int b;</text:p>)", automatic, styles),
            "```\nint a;\nint b;\n```\n");
  // P1 names P2 as parent and P2 names P1, so a walk up the parents without a check would not end.
  const std::string cycle =
      R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="P2"/>)"
      R"(<style:style style:name="P2" style:family="paragraph" style:parent-style-name="P1"/>)";
  // Only the start of the message is compared, which leaves open the style at which the cycle is
  // reported.
  auto md = markdown_of(R"(<office:text><text:p text:style-name="P1">x</text:p></office:text>)", cycle);
  ASSERT_FALSE(md);
  EXPECT_TRUE(md.error().display().starts_with("malformed document: style inheritance cycle at paragraph"));
}

TEST(OdfStyles, StartValues) {
  // A leading plus is accepted. A value too large for 32 bits is clamped to 4,294,967,295 and
  // still counts as a number, whereas a minus, a trailing letter, a leading space, an empty string
  // or a plus with no digits gives no value.
  EXPECT_EQ(parse_start_value("+7"), 7u);
  EXPECT_EQ(parse_start_value("99999999999"), 4'294'967'295u);
  for (std::string_view bad : {"-7", "7a", " 7", "", "+"}) EXPECT_FALSE(parse_start_value(bad)) << bad;
}

// Two numbered levels, each with a dot after the number. The second displays two levels, so its
// label is made from the parent's count and its own.
constexpr std::string_view kNumbered =
    R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"/>)"
    R"(<text:list-level-style-number text:level="2" style:num-suffix="." style:num-format="1" text:display-levels="2"/></text:list-style>)";

TEST(OdfLists, NumberingRunsAndContinuations) {
  // A start value of 10 on the second item breaks the run after 1. Markdown numbers a list onward
  // from its first item, so the jump is written as a new list, with a blank line before it.
  EXPECT_EQ(text_md(R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item>)"
                    R"(<text:list-item text:start-value="10"><text:p>b</text:p></text:list-item></text:list>)",
                    kNumbered),
            "1. a\n\n10. b\n");
  // The first list ends at 3 and a paragraph stands between the two. Because the second list asks
  // to continue, the stored count is taken up again and its first item becomes 4.
  EXPECT_EQ(text_md(R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item><text:list-item><text:p>b</text:p></text:list-item><text:list-item><text:p>c</text:p></text:list-item></text:list>)"
                    R"(<text:p>between</text:p><text:list text:style-name="L1" text:continue-numbering="true"><text:list-item><text:p>d</text:p></text:list-item></text:list>)",
                    kNumbered),
            "1. a\n2. b\n3. c\n\nbetween\n\n4. d\n");
  // The nested level shows its parent's number: 2.1.
  const std::string nested = text_md(
      R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item><text:list-item><text:p>b</text:p>)"
      R"(<text:list><text:list-item><text:p>c</text:p></text:list-item></text:list></text:list-item></text:list>)",
      kNumbered);
  // Only the label and its text are searched for, so the test does not depend on how the nested
  // item is indented.
  EXPECT_NE(nested.find("2.1. c"), std::string::npos) << nested;
}

TEST(OdfLists, OutlineNumbers) {
  const std::string styles =
      R"(<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="1"/>)"
      R"(<text:outline-level-style text:level="2" style:num-format="1"/></text:outline-style>)";
  // A new level 1 heading resets level 2: B and C count 1 and 2, then D moves level 1 to 2 and E
  // starts again at 1. With no display-levels attribute a heading shows its own number alone, so B
  // reads 1 and not 1.1.
  EXPECT_EQ(text_md(R"(<text:h text:outline-level="1">A</text:h><text:h text:outline-level="2">B</text:h><text:h text:outline-level="2">C</text:h>)"
                    R"(<text:h text:outline-level="1">D</text:h><text:h text:outline-level="2">E</text:h>)",
                    "", styles),
            "# 1 A\n\n## 1 B\n\n## 2 C\n\n# 2 D\n\n## 1 E\n");
}

TEST(OdfLists, OversizedLabelTemplateFallsBackToTheMarker) {
  // A prefix of 2,000 characters makes the label too long to use. None of it may reach the output,
  // yet the item keeps its number, so the list reads as a plain one.
  const std::string big(2000, 'x');
  const std::string style = R"(<text:list-style style:name="L9"><text:list-level-style-number text:level="1" style:num-format="1" style:num-prefix=")" +
                            big + R"("/></text:list-style>)";
  EXPECT_EQ(text_md(R"(<text:list text:style-name="L9"><text:list-item><text:p>a</text:p></text:list-item></text:list>)", style),
            "1. a\n");
}

TEST(OdfTypedCells, ValuesAndDurations) {
  struct Case {
    std::string_view duration, expected;
  };
  // Days fold into hours, so P1DT2H gives 24 + 2 = 26. Months and years have no fixed length in
  // hours, and such durations come back as written. Hours are not padded, minutes and seconds have
  // two digits, and a fraction is shown with three.
  for (const Case& c : {Case{"PT13H45M00S", "13:45:00"}, Case{"PT1H30M5.5S", "1:30:05.500"}, Case{"P1DT2H", "26:00:00"},
                        Case{"P1M", "P1M"}, Case{"P1Y2M", "P1Y2M"}, Case{"-PT1H", "-1:00:00"}, Case{"PT0S", "0:00:00"}})
    EXPECT_EQ(format_odf_duration(c.duration), c.expected) << c.duration;
  // Numbers are written without an exponent however large or small, and with just the digits
  // needed to read back the same double. That is why 3.0 loses its fraction while 0.1 + 0.2 keeps
  // all seventeen digits.
  EXPECT_EQ(format_odf_number(3.0), "3");
  EXPECT_EQ(format_odf_number(2.5), "2.5");
  EXPECT_EQ(format_odf_number(1e21), "1000000000000000000000");
  EXPECT_EQ(format_odf_number(1e-7), "0.0000001");
  EXPECT_EQ(format_odf_number(0.1 + 0.2), "0.30000000000000004");

  auto cell = [](std::string_view attrs) {
    auto doc = parse_xml("<table:table-cell" + std::string(kNs) + " " + std::string(attrs) + "/>");
    EXPECT_TRUE(doc);
    return odf_typed_cell_text(*doc->children.front().element()).value_or("<none>");
  };
  EXPECT_EQ(cell(R"(office:value-type="percentage" office:value="0.5")"), "50%");
  // The currency code follows the number after a space; without a code the number stands alone, as
  // the next case shows.
  EXPECT_EQ(cell(R"(office:value-type="currency" office:value="1234.5" office:currency="EUR")"), "1234.5 EUR");
  EXPECT_EQ(cell(R"(office:value-type="currency" office:value="1234.5")"), "1234.5");
  // The comparison is exact: any spelling but lower-case "true" would differ from it, so "True"
  // reads as FALSE.
  EXPECT_EQ(cell(R"(office:value-type="boolean" office:boolean-value="True")"), "FALSE");
  EXPECT_EQ(cell(R"(office:value-type="boolean" office:boolean-value="true")"), "TRUE");
  // Spaces and doubled signs are refused rather than skipped, and the cell then has no typed text.
  EXPECT_EQ(cell(R"(office:value-type="float" office:value=" 1")"), "<none>");
  EXPECT_EQ(cell(R"(office:value-type="float" office:value="+-1")"), "<none>");
  // A number beyond the range of a double becomes an infinity with its sign and is not treated as
  // missing.
  EXPECT_EQ(cell(R"(office:value-type="float" office:value="-1e999")"), "-inf");
  EXPECT_EQ(cell(R"(office:value-type="float" office:value="+2.50")"), "2.5");
  EXPECT_EQ(cell(R"(office:value-type="float" office:value="0.125")"), "0.125");
  EXPECT_EQ(cell(R"(office:value-type="void")"), "<none>");
}

// The spreadsheet counterpart of text_md. It passes no styles, as the table tests need none.
std::string sheet_md(std::string_view tables) {
  auto md = markdown_of("<office:spreadsheet>" + std::string(tables) + "</office:spreadsheet>");
  return md ? *md : "ERROR: " + md.error().display();
}

TEST(OdfTables, SheetsRepeatsAndBudgets) {
  // The cell for 120 has a value attribute and no paragraph, so its text has to come from the
  // typed value.
  const std::string data =
      R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Region</text:p></table:table-cell><table:table-cell><text:p>Units</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row><table:table-cell><text:p>North</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="120"/></table:table-row>)";
  // The blank tail stands for 1,048,576 x 16,384 cells, over 17 billion. It must be dropped before
  // it is expanded or charged, or an ordinary sheet would run out of budget. The second sheet is
  // blank and leaves no output, yet Sales has a heading here, while the single sheet in the next
  // check has none.
  EXPECT_EQ(sheet_md(R"(<table:table table:name="Sales">)" + data +
                     R"(<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table>)"
                     R"(<table:table table:name="Empty"><table:table-row table:number-rows-repeated="1048576"><table:table-cell/></table:table-row></table:table>)"),
            "## Sales\n\n| Region | Units |\n| --- | --- |\n| North | 120 |\n");
  EXPECT_EQ(sheet_md(R"(<table:table table:name="S">)" + data + "</table:table>"),
            "| Region | Units |\n| --- | --- |\n| North | 120 |\n");
  // One filled cell per row makes 5,000,001 cells. Unlike the blank rows above, these hold text
  // and count in full.
  EXPECT_EQ(sheet_md(R"(<table:table><table:table-row table:number-rows-repeated="5000001"><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>)"),
            "ERROR: resource limit exceeded (max_expansion): table repeat expansion exceeds the content budget");
  const std::string kilobyte(1000, 'k');
  // Repeats a row of 1,000 bytes of text. 60,000 rows make 60 million bytes and pass, 70,000 make
  // 70 million and are refused, so the text budget lies between. The cell counts are far below
  // those refused elsewhere in this test, which leaves the text as the cause.
  auto text_rows = [&](int rows) {
    return sheet_md(R"(<table:table><table:table-row table:number-rows-repeated=")" + std::to_string(rows) +
                    R"("><table:table-cell><text:p>)" + kilobyte + "</text:p></table:table-cell></table:table-row></table:table>");
  };
  EXPECT_EQ(text_rows(70000),
            "ERROR: resource limit exceeded (max_expansion_text_bytes): table repeat expansion duplicates more text than the budget");
  EXPECT_FALSE(text_rows(60000).starts_with("ERROR"));
  // The inner table has 100 x 100 cells and sits in a row repeated 1,000 times, which makes 10
  // million. The outer table alone has 1,000, so the check holds only if nested cells are
  // multiplied by the repeats around them. Each has one byte of text, far under the text budget.
  std::string inner = "<table:table>";
  for (int r = 0; r < 100; ++r) {
    inner += "<table:table-row>";
    for (int c = 0; c < 100; ++c) inner += "<table:table-cell><text:p>x</text:p></table:table-cell>";
    inner += "</table:table-row>";
  }
  inner += "</table:table>";
  EXPECT_EQ(sheet_md(R"(<table:table><table:table-row table:number-rows-repeated="1000"><table:table-cell>)" + inner +
                     "</table:table-cell></table:table-row></table:table>"),
            "ERROR: resource limit exceeded (max_expansion): table repeat expansion exceeds the content budget");
}

TEST(OdfTables, SpansCoveredCellsAndHeaderRows) {
  // A span of two keeps its text in the first column and leaves the covered one empty, so the
  // columns stay aligned. A repeated cell copies its text into both columns.
  EXPECT_EQ(sheet_md(R"(<table:table><table:table-header-rows><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table-header-rows>)"
                     R"(<table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>1</text:p></table:table-cell><table:covered-table-cell/></table:table-row>)"
                     R"(<table:table-row><table:table-cell table:number-columns-repeated="2"><text:p>x</text:p></table:table-cell></table:table-row></table:table>)"),
            "| a | b |\n| --- | --- |\n| 1 |  |\n| x | x |\n");
}

TEST(OdfTables, CheckboxControlsJoinTheirCell) {
  // The checkbox is defined once in the sheet's forms, and cells refer to it by its id. The state
  // and the label both come from this definition.
  const std::string forms =
      R"(<office:forms><form:form xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0"><form:checkbox xml:id="c1" form:current-state="checked" form:label="Done"/></form:form></office:forms>)";
  // The same control is used twice: alone it is the whole cell, and after a paragraph it follows
  // the text with a space.
  EXPECT_EQ(sheet_md("<table:table>" + forms +
                     R"(<table:table-row><table:table-cell><draw:control draw:control="c1"/></table:table-cell>)"
                     R"(<table:table-cell><text:p>task</text:p><draw:control draw:control="c1"/></table:table-cell></table:table-row>)"
                     R"(<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>)"),
            "| [x] Done | task [x] Done |\n| --- | --- |\n| a | b |\n");
}

TEST(OdfText, ListHeadersAndMissingPictures) {
  // A list header belongs to the list but takes no number. It is written as a plain paragraph that
  // splits the list, and the count runs on, so c is 3.
  EXPECT_EQ(text_md(R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item><text:list-item><text:p>b</text:p></text:list-item>)"
                    R"(<text:list-header><text:p>note</text:p></text:list-header><text:list-item><text:p>c</text:p></text:list-item></text:list>)",
                    kNumbered),
            "1. a\n2. b\n\nnote\n\n3. c\n");
  // The picture is not in the package, so the frame's title stands in, trimmed of its outer
  // spaces. No space is added, hence xChart.
  EXPECT_EQ(text_md(R"(<text:p>x<draw:frame><draw:image xlink:href="Pictures/gone.png"/><svg:title xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"> Chart </svg:title></draw:frame></text:p>)"),
            "xChart\n");
}

TEST(OdfPages, TitleBodyNotesAndFurniture) {
  // The frame's class decides its place: the title becomes the heading, a frame without a class is
  // body text, and the footer is left out. Speaker notes come last, as a quotation.
  auto md = markdown_of(
      R"(<office:presentation><draw:page><draw:frame presentation:class="title"><draw:text-box><text:p>Roadmap</text:p></draw:text-box></draw:frame>)"
      R"(<draw:frame><draw:text-box><text:p>Ship the beta in May</text:p></draw:text-box></draw:frame>)"
      R"(<draw:frame presentation:class="footer"><draw:text-box><text:p>Confidential</text:p></draw:text-box></draw:frame>)"
      R"(<presentation:notes><draw:frame><draw:text-box><text:p>Mention the budget</text:p></draw:text-box></draw:frame></presentation:notes></draw:page></office:presentation>)");
  ASSERT_TRUE(md) << md.error().display();
  EXPECT_EQ(*md, "## Roadmap\n\nShip the beta in May\n\n> Mention the budget\n");
}

}  // namespace
}  // namespace dovrel::odf
