/*
 * Runs the text side of the library end to end and piece by piece: whole pages to text, the
 * assembly and cleanup steps, /ActualText and structure order, removal of table text from the
 * body, and link annotations. Inputs are either fixture files on disk or small PDFs written object
 * by object in memory. Most span-level tests build text runs by hand, so that position, text and
 * marked-content id are the only things that vary. Warnings sit in two places, a list on the
 * thread and a list in the document, so tests that count them depend on the order in which each is
 * taken. The last tests feed cyclic, very deep and randomly damaged input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "document/page_text/actual_text_decisions.h"
#include "document/page_text/page_text_assembly.h"
#include "document/page_text/page_text_cleanup.h"
#include "document/page_text/table_span_suppression.h"
#include "document_test_files.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/warnings.h"
#include "span_builders.h"
#include "structure_test_util.h"
#include "tagged_pdf.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::TaggedPdf;

// Gives null after recording a failure when the file does not open. The expectation here does not
// stop the test, so each caller asserts on the pointer before using it.
std::unique_ptr<PdfDocument> fixture(std::string_view name) {
  auto doc = PdfDocument::open(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(name));
  EXPECT_TRUE(doc.has_value()) << name;
  return doc ? std::move(*doc) : nullptr;
}

// Turns each run of whitespace into one space, drops leading whitespace and may leave one trailing
// space: " a\n\n b " becomes "a b ".
std::string collapse_space(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    // An empty result counts like one ending in a space, which is what removes whitespace at the
    // start.
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// A failed extraction is recorded as a test failure and then yields an empty string, so a test
// that expects empty text cannot pass by accident on an error.
std::string page_text(PdfDocument& doc, std::uint64_t page) {
  auto text = doc.extract_text(page, ConversionOptions{});
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().display());
  return text ? *text : std::string();
}

TEST(PageTextTest, MinimalDocument) {
  auto doc = fixture("001-trivial_minimal-document.pdf");
  ASSERT_TRUE(doc);
  const std::string text = page_text(*doc, 0);
  EXPECT_TRUE(text.starts_with("Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod\n"))
      << text;
  // The word must come out whole, with no hyphenated first half left behind. Both checks are
  // needed: the first alone would pass if the broken form also stood elsewhere in the text.
  EXPECT_NE(text.find("takimata"), std::string::npos);
  EXPECT_EQ(text.find("taki-"), std::string::npos);
  // The page number ends the text, set off from the body by three line breaks and with no break
  // after it.
  EXPECT_TRUE(text.ends_with("amet.\n\n\n1")) << text;
}

TEST(PageTextTest, MulticolumnSecondPage) {
  auto doc = fixture("026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(doc);
  // Page numbers count from zero, so 1 is the second page.
  const std::string text = page_text(*doc, 1);
  EXPECT_TRUE(text.starts_with("lacus vel est. Curabitur consectetuer.")) << text.substr(0, 200);
  // The phrase may run over a line break in the page text, so the search is made with all
  // whitespace reduced to single spaces.
  EXPECT_NE(collapse_space(text).find("faucibus orci luctus et ultrices posuere cubilia Curae; Pellentesque"),
            std::string::npos)
      << text;
}

TEST(PageTextTest, ArabicAndRotatedCopy) {
  auto doc = fixture("015-arabic_habibi.pdf");
  auto rotated = fixture("015-arabic_habibi-rotated.pdf");
  ASSERT_TRUE(doc && rotated);
  const std::string text = page_text(*doc, 0);
  EXPECT_NE(text.find("حَبيبي habibi"), std::string::npos) << text;
  // The page at index 3 of the rotated file has to give exactly the same string as the upright
  // page, line breaks included.
  EXPECT_EQ(page_text(*rotated, 3), text);
}

TEST(PageTextTest, AnnotatedPageShowsPageTextOnly) {
  auto doc = fixture("024-annotations_annotated_pdf.pdf");
  ASSERT_TRUE(doc);
  const std::string text = page_text(*doc, 0);
  for (const char* want : {"Some text.", "Line 1", "Line 2", "Not highlighted"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
}

TEST(PageTextTest, WarningsAreTakenOnce) {
  auto doc = fixture("001-trivial_minimal-document.pdf");
  ASSERT_TRUE(doc);
  // Called only for the warnings it may leave behind. The first take empties the list whatever it
  // holds, and the second shows that nothing is handed out twice.
  page_text(*doc, 0);
  doc->take_structured_warnings();
  EXPECT_TRUE(doc->take_structured_warnings().empty());
}

TEST(PageTextTest, EncryptedWithoutKeyGivesEmptyTextAndOneWarning) {
  auto doc = fixture("005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->is_locked());
  // Puts a foreign warning on the thread first, so the loop below has to pick out the encryption
  // warning by its message and cannot rely on the size of the list.
  push_thread_warning(StructuredWarning{WarningCategory::Font, std::nullopt, "pending before the call"});
  EXPECT_EQ(page_text(*doc, 0), "");
  std::size_t ours = 0;
  for (const StructuredWarning& w : doc->take_structured_warnings()) {
    if (w.message != "PDF is encrypted and could not be decrypted; returning empty text") continue;
    ++ours;
    EXPECT_EQ(w.category, WarningCategory::Encryption);
    // The warning carries the zero-based index of the page that was asked for.
    EXPECT_EQ(w.page, std::optional<std::uint64_t>(0));
  }
  EXPECT_EQ(ours, 1U);
  // take_structured_warnings also moved the pending warning in; the second
  // take is empty.
  EXPECT_TRUE(doc->take_structured_warnings().empty());
}

TEST(PageTextTest, PendingThreadWarningsStayOnTheThread) {
  auto doc = fixture("001-trivial_minimal-document.pdf");
  ASSERT_TRUE(doc);
  (void)take_thread_warnings();
  // The thread's list was emptied just above, so the one entry counted after the extraction can
  // only be this one.
  push_thread_warning(StructuredWarning{WarningCategory::Font, std::nullopt, "pending before the call"});
  page_text(*doc, 0);
  auto pending = take_thread_warnings();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].message, "pending before the call");
  // The thread's list has been taken by now. Finding the message here would mean that the
  // extraction itself had moved it into the document.
  for (const StructuredWarning& w : doc->warning_list().take()) EXPECT_NE(w.message, "pending before the call");
}

TEST(PageTextTest, PageObjectNotADictionary) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Object 3 is listed in /Kids and counted as a page, yet its value is a plain integer.
  b.object(3, "42");
  // /Size is the highest object number plus one: objects 1 to 3 and the free entry 0 make 4. It
  // has to grow with each object added to a hand-built file.
  auto at_xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 4 /Root 1 0 R");
  b.startxref(at_xref);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  // The page tree never yields the integer as a page: the lookup fails.
  EXPECT_FALSE(doc->extract_text(0, ConversionOptions{}).has_value());
}

TEST(PageTextTest, PageWithoutTextResourcesGivesAnnotationText) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>");
  // The spaces around the note are there to be trimmed: the expected text has "Note" with none on
  // either side.
  b.object(4, "<< /Type /Annot /Subtype /FreeText /Rect [10 10 100 40] /Contents (  Note  ) >>");
  // The square's /Contents is not shown; its appearance draws "Box".
  b.object(5, "<< /Type /Annot /Subtype /Square /Rect [10 100 100 140] /Contents (Hidden) /AP << /N 6 0 R >> >>");
  const std::string drawn = "BT /F1 12 Tf 2 2 Td (Box) Tj ET";
  // /Length counts only the drawing operators; the line break before endstream is not part of the
  // data. The form's box is 90 by 40, the same size as the annotation's rectangle, so the
  // appearance needs no scaling.
  b.object(6, "<< /Type /XObject /Subtype /Form /BBox [0 0 90 40] /Resources << /Font << /F1 7 0 R >> >> /Length " +
                  std::to_string(drawn.size()) + " >>\nstream\n" + drawn + "\nendstream");
  b.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto at_xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 8 /Root 1 0 R");
  b.startxref(at_xref);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  // Without spans the conversion falls back to the annotation texts.
  auto fallback = doc->extract_page_text(0, {}, ConversionOptions{});
  ASSERT_TRUE(fallback.has_value());
  // The texts follow the order of /Annots, one per line.
  EXPECT_EQ(*fallback, "Note\nBox");
  // The finished spans carry only the free-text note, which is no content
  // text: the page takes the same fallback and keeps the square's "Box".
  EXPECT_EQ(page_text(*doc, 0), "Note\nBox");
}

TEST(PageTextAssemblyTest, LineBreaksFromBaselineDistance) {
  struct Case {
    float dy;
    std::string expected;
  };
  // A baseline distance of 12 or 14 gives one line break, while 30 and 60 both give three, so a
  // wider gap does not keep adding empty lines.
  const Case cases[] = {{14, "one\ntwo"}, {30, "one\n\n\ntwo"}, {60, "one\n\n\ntwo"}, {12, "one\ntwo"}};
  for (const Case& c : cases) {
    // PDF y coordinates grow upward, so the second line is placed by subtracting the distance: 700
    // - 14 puts it at 686.
    std::vector<TextSpan> spans = {at("one", 72, 700, 300), at("two", 72, 700 - c.dy, 300)};
    EXPECT_EQ(assemble_page_text(spans, {}), c.expected) << c.dy;
  }
}

TEST(PageTextAssemblyTest, SoftHyphenAcrossLineAndDoublePrint) {
  // The soft hyphen at the end of the first line and the line break after it both vanish, which
  // joins "exam" and "ple" into one word.
  std::vector<TextSpan> spans = {at("exam\u00AD", 72, 700, 40), at("ple", 72, 688, 20)};
  EXPECT_EQ(assemble_page_text(spans, {}), "example");
  // The same word drawn again 0.3 to the right, as is done to imitate bold type, has to appear
  // once.
  std::vector<TextSpan> bold = {at("Bold", 72, 700, 30), at("Bold", 72.3F, 700, 30)};
  EXPECT_EQ(assemble_page_text(bold, {}), "Bold");
}

// Builds a cell from its text alone or with spans and a box. Without a box, one_cell_table gives
// the table a 1 by 1 rectangle at the origin.
TableCell cell_with(std::string text, std::vector<TextSpan> spans = {}, std::optional<Rect> box = std::nullopt) {
  TableCell c;
  c.text = std::move(text);
  c.spans = std::move(spans);
  c.bbox = box;
  return c;
}

TEST(PageTextAssemblyTest, TablesAtTheirTopEdge) {
  ExtractedTable upper, lower;
  upper.bbox = Rect{72, 720, 200, 20};
  upper.col_count = 1;
  upper.rows = {TableRow{{cell_with("U")}}};
  // Copies the column count and box of the upper table; the box and the rows are then replaced, so
  // the two tables differ in position and content only.
  lower = upper;
  lower.bbox = Rect{72, 100, 200, 20};
  lower.rows = {TableRow{{cell_with("L")}}};
  std::vector<TextSpan> spans = {at("body", 72, 500, 40)};
  // The lower table is passed first on purpose. The expected order, U, body, L, then has to come
  // from the heights 720, 500 and 100 and not from the order of the list.
  std::vector<ExtractedTable> tables = {lower, upper};
  const std::string text = assemble_page_text(spans, tables);
  EXPECT_TRUE(text.starts_with("\nU")) << text;
  EXPECT_LT(text.find("U"), text.find("body"));
  EXPECT_LT(text.find("body"), text.find("L"));
}

TEST(PageTextCleanupTest, Steps) {
  struct Case {
    std::string in;
    bool ligatures;
    std::string out;
  };
  // Each row gives an input, the ligature switch and the result. In the first row the characters
  // U+00E2, U+0080 and U+0099 are the UTF-8 bytes of U+2019 read one by one, and they are put back
  // together; the similar pair in the second row stays. The ligature U+FB01 is split only with the
  // switch on, while the radical U+2F00 becomes U+4E00 without it. Lines of colour-space data go,
  // but a single such line or an ordinary sentence with a like word stays. Runs of line breaks are
  // cut to three.
  const Case cases[] = {
      {"it\u00E2\u0080\u0099s", false, "it\u2019s"},
      {"caf\u00C3\u00A9", false, "caf\u00C3\u00A9"},
      {"\uFB01ne", false, "\uFB01ne"},
      {"\uFB01ne", true, "fine"},
      {"\u2F00", false, "\u4E00"},
      {"a\n  WhitePoint /D65\nb", false, "a\nb"},
      {"/Gamma [1 2]", false, "/Gamma [1 2]"},
      {"Gammas are rays", false, "Gammas are rays"},
      {"a\nMatrix\nCalRGB\nb", false, "a\nb"},
      {"a\n\n\n\n\nb", false, "a\n\n\nb"},
      // Spaces beside East Asian text (U+1100 to U+11FF, U+3040 on) and
      // after primes go; other text beyond ASCII keeps them.
      {"\u6F22 1 \u6F22", false, "\u6F221\u6F22"},
      {"\u1100 (a)", false, "\u1100(a)"},
      {"(a) \uAC00", false, "(a)\uAC00"},
      {"\u10FF (a)", false, "\u10FF (a)"},
      {"\u1200 (a) \u303F", false, "\u1200 (a) \u303F"},
      {"\u3040 1", false, "\u30401"},
      {"\u3041 (a)", false, "\u3041(a)"},
      {"(a) \u11FF", false, "(a)\u11FF"},
      {"caf\u00E9 (1) 2", false, "caf\u00E9 (1) 2"},
      {"5\u2032 . x \u2033. 7", false, "5\u2032. x \u2033.7"},
      {"\u2034 .", false, "\u2034."},
      {"it\u00E2\u0080\u0099s \u2032 .", false, "it\u2019s \u2032."},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_page_text(c.in, c.ligatures), c.out) << c.in;
}

// A page whose /Span element carries /ActualText over MCIDs 0 and 1.
TaggedPdf actual_text_file(std::string actual) {
  // The text goes into a PDF literal string as it is, so it must not hold backslashes or
  // unbalanced parentheses.
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  f.add(100, "<< /Type /StructElem /S /Span /P 99 0 R /Pg 3 0 R /ActualText (" + actual + ") /K [0 1] >>");
  return f;
}

// Spans made here all share the baseline 700, so they form one line and differ only in text, x and
// marked-content id.
TextSpan marked(std::string text, float x, std::uint32_t mcid) {
  TextSpan s = at(std::move(text), x, 700);
  s.mcid = mcid;
  return s;
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TEST(ActualTextTest, ReplacesOnceOrKeepsLetters) {
  struct Case {
    std::string actual;
    std::vector<std::string> drawn, expected;
  };
  // "fi" takes the place of both drawn letters as a single span. ".." does not replace them and
  // the letters stay. "-" replaces the drawn en dash, and the empty second span disappears with
  // it.
  const Case cases[] = {
      {"fi", {"f", "i"}, {"fi"}},
      {"..", {"f", "i"}, {"f", "i"}},
      {"-", {"\u2013", ""}, {"-"}},
  };
  for (const Case& c : cases) {
    auto doc = testing::open_bytes(actual_text_file(c.actual).build());
    ASSERT_TRUE(doc);
    // The third span has no marked-content id and lies on another line. It has to come through
    // unchanged as the last one, whatever happens to the two before it.
    std::vector<TextSpan> spans = {marked(c.drawn[0], 72, 0), marked(c.drawn[1], 82, 1), at("tail", 100, 650)};
    // Changes the vector in place, so its length can shrink.
    doc->structure_content_pass(0, spans);
    auto got = texts(spans);
    ASSERT_EQ(got.back(), "tail");
    got.pop_back();
    EXPECT_EQ(got, c.expected) << c.actual;
  }
}

TEST(ActualTextTest, StructureOrderTextPlacesActualTextOnce) {
  auto doc = testing::open_bytes(actual_text_file("fi").build());
  ASSERT_TRUE(doc);
  std::vector<TextSpan> spans = {marked("f", 72, 0), marked("i", 82, 1)};
  // Both spans belong to the same element, so its text is written at one of them only; writing it
  // for each id would give "fi" twice.
  EXPECT_EQ(doc->extract_text_structure_order(0, spans, true), "fi");
}

// A tagged page drawing "f" and "i" as MCIDs 0 and 1 under a /Span with
// /ActualText (fi), a paragraph as MCID 2 and an untagged line.
std::string tagged_page_file() {
  const std::string content =
      "BT /F1 12 Tf 72 700 Td /Span <</MCID 0>> BDC (f) Tj EMC /Span <</MCID 1>> BDC (i) Tj EMC ET\n"
      "BT /F1 12 Tf 72 680 Td /P <</MCID 2>> BDC (tagged line) Tj EMC ET\n"
      "BT /F1 12 Tf 72 660 Td (free text) Tj ET\n";
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
           "/Contents 4 0 R /StructParents 0 >>");
  // The content already ends in a line break that is counted in /Length, so endstream follows it
  // directly.
  b.object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.object(6, "<< /Type /StructTreeRoot /K [7 0 R 8 0 R] >>");
  b.object(7, "<< /Type /StructElem /S /Span /P 6 0 R /Pg 3 0 R /ActualText (fi) /K [0 1] >>");
  // /K is a bare integer here, while the element before it uses an array; both forms are valid for
  // marked-content ids. Nothing in the tree refers to the last line of the content.
  b.object(8, "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 2 >>");
  auto at_xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 9 /Root 1 0 R");
  b.startxref(at_xref);
  return b.take();
}

TEST(PageTextTest, TaggedPageTakesStructureOrderAndActualText) {
  auto doc = testing::open_bytes(tagged_page_file());
  ASSERT_TRUE(doc);
  const std::string text = page_text(*doc, 0);
  // The two drawn letters give one "fi", the tagged paragraph follows, and the line outside the
  // tree still appears, after the tagged ones.
  EXPECT_EQ(text, "fi\ntagged line\nfree text") << text;
}

TEST(StructureTreeTest, SuspectsHidesTheTreeWithoutParsing) {
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  // /Suspects true says that the tagging may be unreliable. The plain accessor then answers null
  // even though the file has a structure tree.
  f.catalog_entries += " /MarkInfo << /Marked true /Suspects true >>";
  f.add(100, "<< /Type /StructElem /S /P /P 99 0 R /Pg 3 0 R /ActualText (x) /K 0 >>");
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->structure_tree(), nullptr);
  // The shared accessor still hands out an object, and a second call returns the same pointer, so
  // the result is kept and not built anew.
  auto shared = doc->structure_tree_shared();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(doc->structure_tree_shared(), shared);
  EXPECT_NE(doc->structure_tree_index(), nullptr);
}

TEST(StructureOrderTest, LineGapsAndUnreferencedContent) {
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  f.add(100, "<< /Type /StructElem /S /P /P 99 0 R /Pg 3 0 R /K [0 1] >>");
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  struct Case {
    float dy;
    std::string expected;
  };
  // The separator grows with the distance between baselines: a space at 14, then one, two and
  // three line breaks at 20, 30 and 50. This differs from assemble_page_text, which breaks the
  // line at 14 in the test above.
  const Case cases[] = {{14, "a b"}, {20, "a\nb"}, {30, "a\n\nb"}, {50, "a\n\n\nb"}};
  for (const Case& c : cases) {
    auto span = [&](std::string t, float y, std::uint32_t mcid) {
      // All spans start at the same x, so only the vertical distance can decide the separator.
      TextSpan s = testing::make_span({std::move(t), 72, y, 10, 12, 12});
      s.mcid = mcid;
      return s;
    };
    std::vector<TextSpan> spans = {span("a", 700, 0), span("b", 700 - c.dy, 1)};
    EXPECT_EQ(doc->extract_text_structure_order(0, spans, true), c.expected) << c.dy;
  }
  // The element refers to ids 0 and 1 only, so "zero" comes first. Ids 9 and 10 belong to no
  // element and follow in numeric order; sorted as strings, 10 would come before 9. The span
  // without an id comes last. The input order is different, so it cannot produce this result.
  std::vector<TextSpan> spans = {marked("ten", 72, 10), marked("nine", 200, 9), at("free", 72, 100),
                                 marked("zero", 72, 0)};
  const std::string text = doc->extract_text_structure_order(0, spans, true);
  EXPECT_LT(text.find("zero"), text.find("nine"));
  EXPECT_LT(text.find("nine"), text.find("ten"));
  EXPECT_LT(text.find("ten"), text.find("free"));
}

ExtractedTable one_cell_table(TableCell cell) {
  ExtractedTable t;
  // The box has to be read before the cell is moved into the row below, since the cell's content
  // must not be relied on after the move.
  t.bbox = cell.bbox.value_or(Rect{0, 0, 1, 1});
  t.col_count = 1;
  t.rows = {TableRow{{std::move(cell)}}};
  return t;
}

TEST(TableSpanSuppressionTest, ByMarkedContentId) {
  TextSpan inside = at("12", 100, 500);
  inside.mcid = 7;
  // The cell holds a span with id 7. The page span with that id is removed, while its twin with
  // the same text and position but no id stays, although it lies inside the cell box.
  std::vector<ExtractedTable> tables = {one_cell_table(cell_with("12", {inside}, Rect{90, 490, 50, 30}))};
  TextSpan other = at("12", 100, 500);
  std::vector<TextSpan> spans = {inside, other, at("body", 100, 300)};
  auto kept = suppress_table_spans(spans, tables);
  ASSERT_EQ(kept.size(), 2U);
  // The survivor at the front is the twin without an id, which shows that the right one of the two
  // was dropped and that the order is kept.
  EXPECT_FALSE(kept[0].mcid.has_value());
  EXPECT_EQ(kept[1].text, "body");
}

TEST(TableSpanSuppressionTest, ByBoxAndWords) {
  struct Case {
    std::string text;
    float x;
    bool removed;
  };
  // Cell box 100..150 x 500..520; the cell holds "total" twice.
  const Case cases[] = {
      {"total", 100, true},           // inside, words found
      {"total", 60, false},            // far out on the left
      {"missing", 100, false},        // a word the cell lacks
  };
  for (const Case& c : cases) {
    // None of these spans has a marked-content id, so the decision rests on the box and the words.
    std::vector<TextSpan> cell_spans = {at("total", 100, 500, 20), at("total", 125, 500, 20)};
    auto tables =
        std::vector<ExtractedTable>{one_cell_table(cell_with("total total", cell_spans, Rect{100, 500, 50, 20}))};
    // A span 20 wide at x 100 lies within 100 to 150. At x 60 it ends at 80 and misses the box
    // altogether, so it stays even though the cell contains its word.
    std::vector<TextSpan> spans = {at(c.text, c.x, 505, 20)};
    EXPECT_EQ(suppress_table_spans(spans, tables).empty(), c.removed) << c.text << " " << c.x;
  }
  // 0.05 beyond the cell box still counts as inside, 0.2 does not.
  for (auto [reach, removed] : {std::pair{0.05F, true}, std::pair{0.2F, false}}) {
    auto tables = std::vector<ExtractedTable>{
        one_cell_table(cell_with("total sum", {at("total", 100, 500, 20), at("sum", 125, 500, 20)},
                                 Rect{100, 500, 50, 20}))};
    // Moves the left edge out of the box by the given reach: 99.95 is still accepted, 99.8 is not.
    std::vector<TextSpan> spans = {at("total", 100 - reach, 505, 20)};
    EXPECT_EQ(suppress_table_spans(spans, tables).empty(), removed) << reach;
  }
}

TEST(TableSpanSuppressionTest, CellWordsCover) {
  // The bag counts repeated words. Two of "beta" are covered by the two in the cell, a third is
  // not. The last argument decides whether a part of a word is enough: "alp" passes for "alpha"
  // only when it is true.
  WordBag bag = word_bag("alpha beta beta");
  EXPECT_TRUE(cell_words_cover(bag, word_bag("beta beta"), false));
  EXPECT_FALSE(cell_words_cover(bag, word_bag("beta beta beta"), false));
  EXPECT_TRUE(cell_words_cover(bag, word_bag("alp"), true));
  EXPECT_FALSE(cell_words_cover(bag, word_bag("alp"), false));
}

TEST(LinkAnnotationTest, FixtureLinkLandsOnItsWords) {
  auto doc = fixture("016-libre-office-link_libre-office-link.pdf");
  ASSERT_TRUE(doc);
  auto spans = doc->extract_spans(0);
  ASSERT_TRUE(spans.has_value());
  std::vector<OrderedSpan> elements;
  for (std::size_t i = 0; i < spans->size(); ++i)
    elements.push_back(make_ordered_span((*spans)[i], i, OrderSource::Simple));
  // No rotated frame is given, so the elements are compared with the link rectangles in ordinary
  // page coordinates.
  doc->attach_link_annotations(0, elements, std::nullopt);
  bool found = false;
  for (const OrderedSpan& e : elements) {
    if (e.span.text.find("awesome blog.") != std::string::npos) {
      found = true;
      ASSERT_TRUE(e.link_annotation);
      EXPECT_EQ(*e.link_annotation, "https://martin-thoma.com/");
    }
  }
  // Without this check the test would also pass if no element held the words and the loop never
  // compared a link.
  EXPECT_TRUE(found);
}

TEST(LinkAnnotationTest, TouchingRectangleDoesNotAttach) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>");
  // The corners are given in reverse order. Put right, the rectangle covers x 100 to 200 and y 100
  // to 120.
  b.object(4, "<< /Type /Annot /Subtype /Link /Rect [200 120 100 100] /A << /S /URI /URI (https://a.example/) >> >>");
  b.object(5, "<< /Type /Annot /Subtype /Link /Rect [0 0 600 700] /A << /S /URI /URI (https://b.example/) >> >>");
  // This link leads to a place in the document and has no URI, so it must not supply an address to
  // an element.
  b.object(6, "<< /Type /Annot /Subtype /Link /Rect [0 0 600 700] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
  auto at_xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 7 /Root 1 0 R");
  b.startxref(at_xref);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  std::vector<OrderedSpan> elements;
  // "over" lies on both URI links and gets the first. "touch" starts at x 200, just where the
  // first rectangle ends, so that one does not count and the large second link is used. "far" lies
  // outside every rectangle and gets none.
  elements.push_back(make_ordered_span(at("over", 150, 105), 0, OrderSource::Simple));
  elements.push_back(make_ordered_span(at("touch", 200, 105), 1, OrderSource::Simple));
  elements.push_back(make_ordered_span(at("far", 650, 750), 2, OrderSource::Simple));
  // In the frame of text turned by a quarter, the first link covers x 100
  // to 120, y 412 to 512: only "turned" lies on it.
  std::vector<OrderedSpan> turned;
  turned.push_back(make_ordered_span(at("turned", 105, 450), 0, OrderSource::Simple));
  // The quarter turn takes a page point (x, y) to (y, 612 - x), which makes x 100 to 200 into y
  // 512 down to 412. The element at (105, 450) is therefore on the first link only if the frame is
  // applied.
  doc->attach_link_annotations(0, turned, RotatedFrame{0, 0, 612, 792, 90});
  ASSERT_TRUE(turned[0].link_annotation);
  EXPECT_EQ(*turned[0].link_annotation, "https://a.example/");

  doc->attach_link_annotations(0, elements, std::nullopt);
  ASSERT_TRUE(elements[0].link_annotation);
  EXPECT_EQ(*elements[0].link_annotation, "https://a.example/");
  ASSERT_TRUE(elements[1].link_annotation);
  EXPECT_EQ(*elements[1].link_annotation, "https://b.example/");
  EXPECT_FALSE(elements[2].link_annotation);
}

TEST(ActualTextTest, OrderedElementsRenumbered) {
  auto doc = testing::open_bytes(actual_text_file("fi").build());
  ASSERT_TRUE(doc);
  std::vector<OrderedSpan> elements;
  elements.push_back(make_ordered_span(marked("f", 72, 0), 0, OrderSource::Simple));
  elements.push_back(make_ordered_span(marked("i", 82, 1), 1, OrderSource::Simple));
  elements.push_back(make_ordered_span(at("tail", 100, 650), 2, OrderSource::Simple));
  doc->apply_actual_text(0, elements);
  ASSERT_EQ(elements.size(), 2U);
  EXPECT_EQ(elements[0].span.text, "fi");
  // Two elements became one, so the tail moves from position 2 to 1 and the numbering has no gap.
  EXPECT_EQ(elements[1].order, 1U);
}

TEST(PageTextHostileTest, CyclicAndDeepStructureTrees) {
  std::vector<TaggedPdf> files;
  TaggedPdf cycle = testing::tagged_with_root("[100 0 R]");
  // Element 100 has 101 as a child and 101 has 100, so following /K never ends by itself. Element
  // 101 also names itself under /Kids.
  cycle.add(100, "<< /Type /StructElem /S /P /P 99 0 R /Pg 3 0 R /K [0 101 0 R] /ActualText (x) >>");
  cycle.add(101, "<< /Type /StructElem /S /Span /P 100 0 R /K [100 0 R 1] /Kids [101 0 R] >>");
  files.push_back(cycle);
  TaggedPdf deep = testing::tagged_with_root("[100 0 R]");
  constexpr std::uint32_t kLevels = 100000;
  // Element 100 + i holds the marked-content id i and the next element, which makes a chain 100000
  // levels deep. A walk that uses stack for each level without a limit could run out of it.
  for (std::uint32_t i = 0; i < kLevels; ++i)
    deep.add(100 + i, "<< /Type /StructElem /S /Div /Pg 3 0 R /K [" + std::to_string(i) + " " +
                          std::to_string(101 + i) + " 0 R] >>");
  files.push_back(deep);
  for (const TaggedPdf& f : files) {
    auto doc = testing::open_bytes(f.build());
    ASSERT_TRUE(doc);
    std::vector<TextSpan> spans = {marked("a", 72, 0), marked("b", 82, 1)};
    (void)doc->structure_tree_index();
    const std::string text = doc->extract_text_structure_order(0, spans, true);
    // Only the size is bounded, because what matters is that the walk ends and does not repeat
    // content, not which text it settles on.
    EXPECT_LE(text.size(), 16U);
    auto page = doc->extract_text(0, ConversionOptions{});
    // An error is an acceptable outcome for such a file, but a successful extraction has to be
    // empty.
    if (page) {
      EXPECT_TRUE(page->empty());
    }
  }
}

TEST(PageTextHostileTest, MutatedFixtureCopies) {
  const char* names[] = {"001-trivial_minimal-document.pdf", "015-arabic_habibi.pdf",
                         "024-annotations_annotated_pdf.pdf", "026-latex-multicolumn_multicolumn.pdf"};
  std::uint32_t seed = 12345;
  // With a fixed seed each run makes the same edits, so a failing copy can be produced again. The
  // unsigned arithmetic wraps around by definition.
  auto next = [&] { return seed = seed * 1664525U + 1013904223U; };
  for (const char* name : names) {
    std::ifstream in(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + name, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also protects the remainder below, which would divide by zero for an empty file.
    ASSERT_FALSE(original.empty()) << name;
    for (int copy = 0; copy < 250; ++copy) {
      std::string bytes = original;
      const int edits = 1 + static_cast<int>(next() % 8);
      // The right side of an assignment is evaluated first, so the byte value is drawn before the
      // position. Changing this order would change all the copies that follow.
      for (int e = 0; e < edits; ++e) bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
      auto opened = PdfDocument::from_bytes(bytes);
      // Refusing a damaged file is a valid result; only files that still open go on to extraction.
      if (!opened) continue;
      auto& doc = *opened;
      // Damage can change the page count, so at most four pages are tried for each copy to bound
      // the running time.
      const std::uint64_t pages = std::min<std::uint64_t>(doc->page_count_or_zero(), 4);
      // The result is dropped: text and error are equally fine, and the test only asks that each
      // call returns.
      for (std::uint64_t p = 0; p < pages; ++p) (void)doc->extract_text(p, ConversionOptions{});
      (void)doc->take_structured_warnings();
    }
  }
}

}  // namespace
}  // namespace pdf_kolim
