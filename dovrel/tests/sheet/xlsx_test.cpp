/*
 * Builds small xlsx packages in memory, sends them through read_spreadsheet and render_markdown,
 * and compares the text with the exact Markdown or error expected. worksheet() wraps cell XML in a
 * part, workbook() packs parts and relationships into zip bytes, and markdown_of() converts those
 * bytes. Reader and renderer are thus checked together, so a change in table layout or escaping
 * shows up here as well. Tests that check diagnostics open a log capture before converting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/zip_builder.h"
#include "dovrel/markdown.h"
#include "formats/sheet/dispatch.h"
#include "formats/sheet/xlsx.h"
#include "formats/sheet/xstring.h"
#include "platform/log.h"

namespace dovrel::sheet {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string root_rels() {
  return std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"") +
         kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

struct Sheet {
  std::string name;
  std::string target;  // relative to xl/
  std::string xml;     // worksheet part; empty: not in the package
  // Written as the sheet's state attribute, e.g. "hidden"; when empty the attribute is left out
  // and the sheet counts as visible.
  std::string state;
};

// A workbook whose sheets are listed in order; sheets sharing a target share a part.
std::string workbook(const std::vector<Sheet>& sheets, const std::string& shared_strings = "",
                     const std::string& styles = "", const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string list, rels;
  int id = 1;
  for (const Sheet& s : sheets) {
    list += "<sheet name=\"" + s.name + "\" sheetId=\"" + std::to_string(id) + "\" r:id=\"rId" + std::to_string(id) +
            "\"" + (s.state.empty() ? "" : " state=\"" + s.state + "\"") + "/>";
    rels += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRel + "/worksheet\" Target=\"" + s.target +
            "\"/>";
    ++id;
  }
  testing::ZipBuilder zip;
  zip.add("_rels/.rels", root_rels());
  zip.add("xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + list +
                                 "</sheets></workbook>");
  zip.add("xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
              "</Relationships>");
  std::vector<std::string> added;
  // A part is stored once per target, from the first sheet that has XML for it. A sheet with empty
  // XML keeps its list entry and relationship, which then point at a part that is not in the
  // package.
  for (const Sheet& s : sheets) {
    if (s.xml.empty() || std::find(added.begin(), added.end(), s.target) != added.end()) continue;
    zip.add("xl/" + s.target, s.xml);
    added.push_back(s.target);
  }
  // These two parts get no entry in workbook.xml.rels, so the tests that use them also need the
  // reader to find them at these paths.
  if (!shared_strings.empty()) zip.add("xl/sharedStrings.xml", shared_strings);
  if (!styles.empty()) zip.add("xl/styles.xml", styles);
  for (const auto& [name, bytes] : extra) zip.add(name, bytes);
  return zip.build();
}

std::string worksheet(const std::string& body) {
  return std::string("<worksheet xmlns=\"") + kMain + "\">" + body + "</worksheet>";
}

// Folds success and failure into one string, so a test can compare either and a surprising failure
// prints its reason.
std::string markdown_of(const std::string& bytes) {
  auto model = read_spreadsheet(bytes);
  if (!model) return "error: " + model.error().display();
  return render_markdown(*model);
}

TEST(XlsxReader, DateStyleAndHeadings) {
  const std::string styles = std::string("<styleSheet xmlns=\"") + kMain +
                             "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
  const std::string sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>Date</t></si></sst>";
  // The second row and its cell carry no reference and follow on from the ones before, which puts
  // the value in A2. s="1" picks the second xf, whose format 14 is a date, so serial 45000 renders
  // as 2023-03-15.
  const std::string sheet = worksheet(
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row><c s=\"1\"><v>45000</v></c></row></sheetData>");
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/sheet1.xml", sheet, ""}}, sst, styles)),
            "| Date |\n| --- |\n| 2023-03-15 |\n");
  // A hidden third sheet does not count; two visible sheets get headings.
  const std::string two = markdown_of(workbook({{"A", "worksheets/sheet1.xml", sheet, ""},
                                                {"B", "worksheets/sheet2.xml", sheet, ""},
                                                {"C", "worksheets/sheet3.xml", sheet, "hidden"}},
                                               sst, styles));
  EXPECT_EQ(two, "## A\n\n| Date |\n| --- |\n| 2023-03-15 |\n\n## B\n\n| Date |\n| --- |\n| 2023-03-15 |\n");
}

TEST(XlsxReader, CellTypes) {
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  const std::string sst = std::string("<sst xmlns=\"") + kMain + "\"><si><r><t>x</t></r><r><t>y</t></r></si></sst>";
  const std::string sheet = worksheet(
      "<sheetData><row r=\"1\"><c t=\"b\"><v>1</v></c><c t=\"b\"><v>yes</v></c><c t=\"e\"><v>#N/A</v></c>"
      "<c t=\"str\"><f>1+1</f><v>2+4i</v></c><c t=\"inlineStr\"><is><t>in</t></is></c><c t=\"s\"><v>7</v></c>"
      "<c t=\"s\"><v>0</v></c><c><v>abc</v></c></row></sheetData>");
  // Eight cells give seven columns: the unparseable "abc" is left empty and, being last, gets no
  // column, while the empty second and sixth cells keep theirs. A formula cell shows its cached
  // value, and the two runs of shared string 0 join into xy.
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/sheet1.xml", sheet, ""}}, sst)),
            "|  |  |  |  |  |  |  |\n| --- | --- | --- | --- | --- | --- | --- |\n| TRUE |  | #N/A | 2+4i | in |  | xy |\n");
  const auto messages = capture.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "shared string index \"7\" out of range"), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "unparseable numeric cell value \"abc\""), messages.end());
}

TEST(XlsxReader, EscapedCodeUnitsDecode) {
  // Decoding is a single pass: the underscore that _x005F_ yields is not joined with x000D_ and
  // decoded again. Two matching surrogate halves make one character, a lone half becomes U+FFFD,
  // and a malformed sequence stays as written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a_x000D_b", "a\rb"},
      {"_x0041__x00e9_", "A\xc3\xa9"},
      {"_x005F_x000D_", "_x000D_"},
      {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},
      {"_xD83D_x", "\xef\xbf\xbdx"},
      {"_xDE00_", "\xef\xbf\xbd"},
      {"_x00G1_ _x41_ _x0041", "_x00G1_ _x41_ _x0041"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(decode_xstring_escapes(raw), decoded) << raw;
  // Shared strings, inline strings and cached formula strings all carry the escapes.
  const std::string sst = std::string("<sst xmlns=\"") + kMain +
                          "\"><si><t>one_x000D_\ntwo</t></si><si><r><t>_x005F_x0041_</t></r></si></sst>";
  const std::string sheet = worksheet(
      "<sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
      "<c t=\"inlineStr\"><is><t>x_x0009_y</t></is></c><c t=\"str\"><f>A1</f><v>p_x007C_q</v></c></row></sheetData>");
  // The decoded characters are rendered like ordinary text: carriage return and line feed together
  // give one space, and the pipe from _x007C_ is escaped so it cannot end the cell.
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/sheet1.xml", sheet, ""}}, sst)),
            "|  |  |  |  |\n| --- | --- | --- | --- |\n| one two | \\_x0041_ | x\ty | p\\|q |\n");
}

TEST(XlsxReader, CellReferences) {
  struct Case {
    const char* text;
    // Zero-based row first, then column, so C5 is {4, 2}. Letters count in base 26 from A = 1: XFD
    // is 24*676 + 6*26 + 4 = 16384, hence index 16383, the last column allowed; XFE and row
    // 1048577 lie one past the end.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> want;
  } cases[] = {{"C5", std::pair{4u, 2u}},   {"aa1", std::pair{0u, 26u}}, {"XFD1048576", std::pair{1048575u, 16383u}},
               {"XFE1", std::nullopt},      {"A1048577", std::nullopt},  {"$C$5", std::nullopt},
               {"C", std::nullopt},         {"5", std::nullopt},         {"S!A1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_cell_reference(c.text), c.want) << c.text;
}

// Rows 1 to 7 less hidden row 3 give six lines. The unnumbered row after row 5 is row 6, and the
// merge A6:A7 keeps row 7 although it has no cells. The col entry with min="0" has no effect; if
// applied, it would hide A and C along with B.
TEST(XlsxReader, RowsColumnsMergesAndHiding) {
  const std::string sheet = worksheet(
      "<cols><col min=\"2\" max=\"2\" hidden=\"1\"/><col min=\"0\" max=\"5\" hidden=\"1\"/></cols>"
      "<sheetData><row r=\"5\"><c r=\"A5\"><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>"
      "<row><c><v>4</v></c></row><row r=\"9\"><c r=\"A1\"><v>0</v></c></row>"
      "<row r=\"3\" hidden=\"1\"><c><v>9</v></c></row></sheetData>"
      "<mergeCells><mergeCell ref=\"B2\"/><mergeCell ref=\"A6:A7\"/></mergeCells>");
  // Row 9's cell names A1; column B is hidden; row 3 is hidden; A6:A7 spans.
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/sheet1.xml", sheet, ""}})),
            "|  |  |\n| --- | --- |\n| 0 |  |\n|  |  |\n|  |  |\n| 1 | 3 |\n| 4 |  |\n|  |  |\n");
}

TEST(XlsxReader, CheckboxControlJoinsItsCell) {
  const std::string sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>Agree</t></si></sst>";
  const std::string sheet = worksheet("<sheetData><row r=\"5\"><c r=\"C5\" t=\"s\"><v>0</v></c></row></sheetData>");
  // Anchors start with a zero-based column, an offset, a zero-based row and an offset, so 2, 15,
  // 4, 3 lies in C5. Of the four shapes only the first leaves a mark: the second is hidden, the
  // third has the Checked value 2, and the fourth is a Note.
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<v:shape><v:textbox><div>Yes</div></v:textbox><x:ClientData ObjectType=\"Checkbox\">"
      "<x:Anchor>2, 15, 4, 3, 3, 40, 5, 10</x:Anchor><x:Checked>1</x:Checked></x:ClientData></v:shape>"
      "<v:shape style=\"visibility: hidden\"><x:ClientData ObjectType=\"Checkbox\"><x:Anchor>2, 0, 4, 0</x:Anchor>"
      "</x:ClientData></v:shape>"
      "<v:shape><x:ClientData ObjectType=\"Checkbox\"><x:Anchor>2, 0, 4, 0</x:Anchor><x:Checked>2</x:Checked>"
      "</x:ClientData></v:shape>"
      "<v:shape><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 0, 4, 0</x:Anchor></x:ClientData></v:shape></xml>";
  // Both relationships lead to the same drawing, yet the expected cell holds the mark and label
  // once. The target is relative to xl/worksheets/, so it resolves to xl/drawings/d1.vml.
  const std::string rels = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                           "<Relationship Id=\"rId1\" Type=\"" + kRel + "/vmlDrawing\" Target=\"../drawings/d1.vml\"/>" +
                           "<Relationship Id=\"rId2\" Type=\"" + kRel + "/vmlDrawing\" Target=\"../drawings/d1.vml\"/>" +
                           "</Relationships>";
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/sheet1.xml", sheet, ""}}, sst, "",
                                 {{"xl/drawings/d1.vml", vml}, {"xl/worksheets/_rels/sheet1.xml.rels", rels}})),
            "|  |\n| --- |\n| Agree [x] Yes |\n");
}

TEST(XlsxReader, RepeatedSheetsReadOnce) {
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  const std::string sheet = worksheet("<sheetData><row><c><v>1</v></c></row></sheetData>");
  std::string list, rels;
  for (int i = 0; i < 100'000; ++i) {
    list += "<sheet name=\"S\" r:id=\"rId1\"/>";
  }
  testing::ZipBuilder zip;
  zip.add("_rels/.rels", root_rels());
  zip.add("xl/workbook.xml",
          std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + list + "</sheets></workbook>");
  zip.add("xl/_rels/workbook.xml.rels", std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                                            "<Relationship Id=\"rId1\" Type=\"" + kRel +
                                            "/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
  zip.add("xl/worksheets/s.xml", sheet);
  EXPECT_EQ(markdown_of(zip.build()), "|  |\n| --- |\n| 1 |\n");
  // The whole list is compared, so 99,999 repeats must lead to one warning and no other.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"skipping repeated sheet \"S\""});
}

TEST(XlsxReader, Failures) {
  // Both sheets are listed and related, but empty XML keeps their parts out of the package, so
  // neither can be read.
  EXPECT_EQ(markdown_of(workbook({{"A", "worksheets/a.xml", "", ""}, {"B", "worksheets/b.xml", "", ""}})),
            "error: malformed document: no sheet in the workbook could be read");
  EXPECT_EQ(markdown_of("random bytes, not a zip at all"), "error: malformed document: not a readable workbook container");
  EXPECT_EQ(markdown_of(testing::ZipBuilder().add("a.txt", "x").build()),
            "error: malformed document: not a readable workbook container");
  // One 1 MiB string in 300 cells is 300 MiB of cell text.
  const std::string sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>" + std::string(1 << 20, 'a') + "</t></si></sst>";
  std::string cells;
  for (int i = 0; i < 300; ++i) cells += "<row><c t=\"s\"><v>0</v></c></row>";
  // The string is stored once but counted for each cell that shows it: 256 cells would come to
  // exactly 268435456 bytes, so 300 cells go over.
  EXPECT_EQ(markdown_of(workbook({{"S", "worksheets/s.xml", worksheet("<sheetData>" + cells + "</sheetData>"), ""}}, sst)),
            "error: resource limit exceeded (max_grid_text_bytes): workbook cell text exceeds 268435456 bytes");
}

}  // namespace
}  // namespace dovrel::sheet
