/*
 * Checks page text at several levels: documents opened from fixture files or built in memory,
 * hand-placed spans assembled into lines, and finished strings put through cleanup. The later
 * tests build tagged files and follow marked content into the structure tree, for replacement text
 * and for structure order. There a span's mcid must match a number in an element's /K for the two
 * to meet. Spans use PDF coordinates, so a smaller y is lower on the page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/page_text/actual_text_decisions.h"
#include "document/page_text/page_text_assembly.h"
#include "document/page_text/page_text_cleanup.h"
#include "document_test_files.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "span_builders.h"
#include "structure_test_util.h"
#include "tagged_pdf.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::TaggedPdf;

// ASSERT macros cannot be used in a function that returns a value, so a failed open is recorded
// without stopping and gives null. Callers must assert on the pointer before they dereference it.
std::unique_ptr<PdfDocument> fixture(std::string_view name) {
  auto doc = PdfDocument::open(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(name));
  EXPECT_TRUE(doc.has_value()) << name;
  return doc ? std::move(*doc) : nullptr;
}

// Pages count from 0. A failed extraction is recorded and gives an empty string, so the caller's
// own checks still run; error() is reached just when there is no text.
std::string page_text(PdfDocument& doc, std::uint64_t page) {
  auto text = doc.extract_text(page, ConversionOptions{});
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().display());
  return text ? *text : std::string();
}

TEST(PageTextTest, MinimalDocument) {
  auto doc = fixture("001-trivial_minimal-document.pdf");
  ASSERT_TRUE(doc);
  const std::string text = page_text(*doc, 0);
  EXPECT_TRUE(text.starts_with("Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod\n")) << text;
  // The word has to come out rejoined: its whole form is present and its first half with a hyphen
  // is not.
  EXPECT_NE(text.find("takimata"), std::string::npos);
  EXPECT_EQ(text.find("taki-"), std::string::npos);
  EXPECT_TRUE(text.ends_with("amet.\n\n\n1")) << text;
}

TEST(PageTextTest, MulticolumnSecondPage) {
  auto doc = fixture("026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(doc);
  const std::string text = page_text(*doc, 1);
  EXPECT_TRUE(text.starts_with("lacus vel est. Curabitur consectetuer.")) << text.substr(0, 200);
}

TEST(PageTextTest, ArabicAndRotatedCopy) {
  auto doc = fixture("015-arabic_habibi.pdf");
  auto rotated = fixture("015-arabic_habibi-rotated.pdf");
  ASSERT_TRUE(doc && rotated);
  const std::string text = page_text(*doc, 0);
  EXPECT_NE(text.find("حَبيبي habibi"), std::string::npos) << text;
  // The whole text is compared, so rotation may change neither the order nor the spacing.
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
  // Extraction runs first so that there has been a chance to gather warnings. What the first take
  // returns is ignored; the second has to find nothing left.
  page_text(*doc, 0);
  doc->take_structured_warnings();
  EXPECT_TRUE(doc->take_structured_warnings().empty());
}

TEST(PageTextTest, PageObjectNotADictionary) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "42");
  // The table is written after the last object, as its rows are collected from the objects added
  // so far, and startxref needs the offset it returns. /Size 4 counts objects 0 to 3.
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
  // The page has neither /Contents nor /Resources, so annotations are its sole source of text.
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>");
  b.object(4, "<< /Type /Annot /Subtype /FreeText /Rect [10 10 100 40] /Contents (  Note  ) >>");
  b.object(5, "<< /Type /Annot /Subtype /Square /Rect [10 100 100 140] /Contents (Box) >>");
  auto at_xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R");
  b.startxref(at_xref);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  std::string expected;
  // The expected text comes from the document itself, which leaves trimming and the choice of
  // annotations open here. The search for "Note" below keeps two empty strings from passing as
  // equal.
  doc->append_annotation_text(0, expected);
  const std::string text = page_text(*doc, 0);
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find("Note"), std::string::npos);
}

TEST(PageTextAssemblyTest, LineBreaksFromBaselineDistance) {
  struct Case {
    float dy;
    std::string expected;
  };
  // Distances of 30 and 60 both give three line breaks: the gap is capped and does not grow with
  // the distance.
  const Case cases[] = {{14, "one\ntwo"}, {30, "one\n\n\ntwo"}, {60, "one\n\n\ntwo"}, {12, "one\ntwo"}};
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = {at("one", 72, 700, 300), at("two", 72, 700 - c.dy, 300)};
    EXPECT_EQ(assemble_page_text(spans, {}), c.expected) << c.dy;
  }
}

TEST(PageTextAssemblyTest, SoftHyphenAcrossLineAndDoublePrint) {
  // The soft hyphen ends one line and the word goes on 12 units lower, so both the hyphen and the
  // line break must vanish.
  std::vector<TextSpan> spans = {at("exam\u00AD", 72, 700, 40), at("ple", 72, 688, 20)};
  EXPECT_EQ(assemble_page_text(spans, {}), "example");
  // The same word drawn again 0.3 units to the right is one word printed twice for weight, and is
  // kept once.
  std::vector<TextSpan> bold = {at("Bold", 72, 700, 30), at("Bold", 72.3F, 700, 30)};
  EXPECT_EQ(assemble_page_text(bold, {}), "Bold");
}

TEST(PageTextAssemblyTest, TablesAtTheirTopEdge) {
  ExtractedTable upper, lower;
  upper.bbox = Rect{72, 720, 200, 20};
  upper.col_count = 1;
  upper.rows = {TableRow{{TableCell{.text = "U"}}}};
  lower = upper;
  lower.bbox = Rect{72, 100, 200, 20};
  lower.rows = {TableRow{{TableCell{.text = "L"}}}};
  std::vector<TextSpan> spans = {at("body", 72, 500, 40)};
  // The lower table is listed first on purpose: the output must follow the positions 720, 500 and
  // 100, not the order of the list.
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
  // The first input is a right single quote whose three UTF-8 bytes were each read as a character,
  // and it is repaired; the similar two-character form in the second is left alone. Ligatures are
  // split just when asked for, while the radical U+2F00 becomes the ideograph U+4E00 regardless.
  // Colour space lines between text are dropped, but a word such as "Gammas" must not set that
  // off. Five newlines shrink to three.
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
  };
  for (const Case& c : cases) EXPECT_EQ(clean_page_text(c.in, c.ligatures), c.out) << c.in;
}

// A page whose /Span element carries /ActualText over MCIDs 0 and 1.
TaggedPdf actual_text_file(std::string actual) {
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  // The text goes into a PDF literal string unescaped, so a backslash or an unbalanced parenthesis
  // in it would change the syntax of the file.
  f.add(100, "<< /Type /StructElem /S /Span /P 99 0 R /Pg 3 0 R /ActualText (" + actual + ") /K [0 1] >>");
  return f;
}

// The y is fixed at 700, which keeps marked spans on one line; x orders them and mcid ties them to
// the element.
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
  // One replacement stands for both spans in the first and last case, even where the second span
  // is empty. The text ".." does not replace real letters, so the drawn ones stay.
  const Case cases[] = {
      {"fi", {"f", "i"}, {"fi"}},
      {"..", {"f", "i"}, {"f", "i"}},
      {"-", {"\u2013", ""}, {"-"}},
  };
  for (const Case& c : cases) {
    auto doc = testing::open_bytes(actual_text_file(c.actual).build());
    ASSERT_TRUE(doc);
    // The tail gets no mcid here, so it lies outside the element and must come through unchanged
    // and last. It is taken off before the rest is compared.
    std::vector<TextSpan> spans = {marked(c.drawn[0], 72, 0), marked(c.drawn[1], 82, 1), at("tail", 100, 650)};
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
  // Both spans belong to the same element, so its text must appear once: "fi" and not "fifi".
  EXPECT_EQ(doc->extract_text_structure_order(0, spans, true), "fi");
}

TEST(StructureTreeTest, SuspectsHidesTheTreeWithoutParsing) {
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  f.catalog_entries += " /MarkInfo << /Marked true /Suspects true >>";
  f.add(100, "<< /Type /StructElem /S /P /P 99 0 R /Pg 3 0 R /ActualText (x) /K 0 >>");
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  // The suspect mark makes this accessor answer null, while the shared one still hands out a tree
  // and the index is still there. Asking again gives the same pointer, so the result is held and
  // not made anew.
  EXPECT_EQ(doc->structure_tree(), nullptr);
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
  // A step of 14 gives a space here, where assemble_page_text gives a line break; 20, 30 and 50
  // give one, two and three breaks.
  const Case cases[] = {{14, "a b"}, {20, "a\nb"}, {30, "a\n\nb"}, {50, "a\n\n\nb"}};
  for (const Case& c : cases) {
    auto span = [&](std::string t, float y, std::uint32_t mcid) {
      TextSpan s = testing::make_span({std::move(t), 72, y, 10, 12, 12});
      s.mcid = mcid;
      return s;
    };
    std::vector<TextSpan> spans = {span("a", 700, 0), span("b", 700 - c.dy, 1)};
    EXPECT_EQ(doc->extract_text_structure_order(0, spans, true), c.expected) << c.dy;
  }
  // The element names 0 and 1, so 9 and 10 are unreferenced. They follow by number, although "ten"
  // is listed first and stands further left, and the span without an mcid comes last.
  std::vector<TextSpan> spans = {marked("ten", 72, 10), marked("nine", 200, 9), at("free", 72, 100),
                                 marked("zero", 72, 0)};
  const std::string text = doc->extract_text_structure_order(0, spans, true);
  EXPECT_LT(text.find("zero"), text.find("nine"));
  EXPECT_LT(text.find("nine"), text.find("ten"));
  EXPECT_LT(text.find("ten"), text.find("free"));
}

}  // namespace
}  // namespace pdf_kolim
