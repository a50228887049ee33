// Page order for words and lines: article beads worth handing to the
// strategy, pages written at a quarter turn, and rotated notes after the
// upright flow.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "document/passes/rotated_run_lines.h"
#include "pipeline/page_order.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;

// The box is always 20 by 10 with its corner at (x, y), so the centre lies at (x + 10, y + 5).
// Fields not set here keep their TextSpan defaults.
TextSpan span_at(float x, float y, const char* text = "word") {
  TextSpan s;
  s.text = text;
  s.bbox = {x, y, 20, 10};
  return s;
}

// Ten spans centred in the two beads or outside them.
std::vector<TextSpan> spans_with_inside(int inside) {
  // The inside spans go up in steps of 10 from y 500, with centres from (110, 505) to at most
  // (110, 595). That is within the left bead (x 50 to 250, y 100 to 700) and also within the upper
  // stacked one (y 400 to 700). The rest share one place, centre (510, 55), which is right of and
  // below both side-by-side beads.
  std::vector<TextSpan> out;
  for (int i = 0; i < 10; ++i) out.push_back(i < inside ? span_at(100, 500 + 10 * i) : span_at(500, 50));
  return out;
}

// Beads are accepted only where they say something a plain left-to-right reading would not, here
// the right column before the left. Beads one above the other share their x range, so even listing
// the lower one first is refused. Coverage counts too: 9 of 10 spans inside is enough and 7 is
// not. The exact limit between them is not fixed by this test. A lone bead and a page without
// spans are refused as well.
TEST(PageOrderBeads, UsedOnlyWhenTheyReorderColumns) {
  const Rect left{50, 100, 200, 600}, right{300, 100, 200, 600};
  const std::vector<Rect> right_first{right, left}, left_first{left, right};
  const std::vector<Rect> stacked{{50, 400, 200, 300}, {50, 50, 200, 300}};
  EXPECT_TRUE(useful_article_beads(right_first, spans_with_inside(9)));
  EXPECT_FALSE(useful_article_beads(left_first, spans_with_inside(9)));
  EXPECT_FALSE(useful_article_beads(std::vector<Rect>{stacked[1], stacked[0]}, spans_with_inside(9)));
  EXPECT_FALSE(useful_article_beads(right_first, spans_with_inside(7)));
  EXPECT_FALSE(useful_article_beads(std::vector<Rect>{right}, spans_with_inside(10)));
  EXPECT_FALSE(useful_article_beads(right_first, {}));
}

// Builds a one-page PDF whose content stream is `content`, with Helvetica as /F1; `page_entries`
// is pasted into the page dictionary, for example "/Rotate 90". The cross-reference rows are taken
// after the last object is added, and /Size 6 covers objects 1 to 5 plus the free head 0.
// EXPECT_TRUE does not stop the function, so a failed parse returns null and each caller has to
// assert on the pointer before using it.
std::unique_ptr<PdfDocument> one_page(const std::string& content, const std::string& page_entries = "") {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> " +
               page_entries + " >>");
  b.stream_object(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : nullptr;
}

// A page without text is a success holding an empty list, not an error, so the result and its
// emptiness are checked separately.
TEST(PageOrder, EmptyPageGivesNothing) {
  auto doc = one_page("");
  ASSERT_TRUE(doc);
  auto o = page_order(*doc, 0, false);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->empty());
}

// Only text and position are compared, not the sequence of the lines. The equal sizes catch a lost
// or added span, and the search below catches one left in turned coordinates.
TEST(PageOrder, TurnedTextKeepsItsCoordinates) {
  // Text at 90 and -90 degrees is ordered in a turned frame and turned
  // back; a page with /Rotate 90 is ordered as it stands.
  struct Case {
    const char* name;
    std::string content;
    std::string page_entries;
  };
  const std::vector<Case> cases = {
      {"90 degrees",
       "BT /F1 12 Tf 0 1 -1 0 100 100 Tm (first line) Tj ET BT /F1 12 Tf 0 1 -1 0 130 100 Tm (second line) Tj ET",
       ""},
      {"-90 degrees",
       "BT /F1 12 Tf 0 -1 1 0 100 600 Tm (first line) Tj ET BT /F1 12 Tf 0 -1 1 0 130 600 Tm (second line) Tj ET",
       ""},
      {"page turned by /Rotate", "BT /F1 12 Tf 72 700 Td (first line) Tj 0 -20 Td (second line) Tj ET",
       "/Rotate 90"},
  };
  for (const Case& c : cases) {
    auto doc = one_page(c.content, c.page_entries);
    ASSERT_TRUE(doc);
    auto spans = doc->extract_spans(0);
    ASSERT_TRUE(spans);
    auto o = page_order(*doc, 0, false);
    ASSERT_TRUE(o) << c.name;
    ASSERT_EQ(o->size(), spans->size()) << c.name;
    for (const OrderedSpan& os : *o) {
      // Turning a box into another frame and back can round its floats, so positions match within
      // 0.01 instead of exactly.
      const bool found = std::any_of(spans->begin(), spans->end(), [&](const TextSpan& s) {
        return s.text == os.span.text && std::abs(s.bbox.x - os.span.bbox.x) < 0.01f &&
               std::abs(s.bbox.y - os.span.bbox.y) < 0.01f;
      });
      EXPECT_TRUE(found) << c.name << ": " << os.span.text;
    }
  }
}

// Three upright body lines come with two notes at 90 degrees. The size check has to be fatal,
// because n - 1 and n - 2 are unsigned and would wrap on a shorter list.
TEST(PageOrder, RotatedNotesComeLastWithoutConfidence) {
  auto doc = one_page(
      "BT /F1 12 Tf 72 700 Td (Body line one) Tj 0 -14 Td (Body line two) Tj 0 -14 Td (Body line three) Tj ET "
      "BT /F1 8 Tf 0 1 -1 0 40 300 Tm (note one) Tj ET "
      "BT /F1 8 Tf 0 1 -1 0 40 500 Tm (note two) Tj ET");
  ASSERT_TRUE(doc);
  auto o = page_order(*doc, 0, false);
  ASSERT_TRUE(o);
  ASSERT_GE(o->size(), 5u);
  const std::size_t n = o->size();
  // The order numbers run on without a gap from the upright flow into the notes, so `order` equals
  // the list index throughout.
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((*o)[i].order, i);
  EXPECT_NE((*o)[n - 1].span.rotation_degrees, 0.0f);
  EXPECT_NE((*o)[n - 2].span.rotation_degrees, 0.0f);
  EXPECT_EQ((*o)[n - 1].confidence, 0.0f);
  EXPECT_EQ((*o)[0].span.rotation_degrees, 0.0f);
}

TEST(PageOrder, SpansAloneComeInTheRecordsOrder) {
  // Every road: upright, a turned frame, a turned page, rotated notes
  // after the flow, and nothing. The index order of the cached spans is
  // given where the spans are ordered as they stand.
  struct Page {
    // `indexed` says whether page_span_order should give a result. It is false for the turned
    // frame and for the page with rotated notes, and true for the /Rotate page and for the empty
    // page, whose index list is simply empty.
    std::string content, entries;
    bool indexed;
  };
  const std::vector<Page> pages = {
      {"BT /F1 12 Tf 72 700 Td (upright one) Tj 0 -14 Td (upright two) Tj ET "
       "BT /F1 12 Tf 320 700 Td (right column) Tj ET",
       "", true},
      {"BT /F1 12 Tf 0 1 -1 0 100 100 Tm (first line) Tj ET BT /F1 12 Tf 0 1 -1 0 130 100 Tm (second line) Tj ET",
       "", false},
      {"BT /F1 12 Tf 72 700 Td (first line) Tj 0 -20 Td (second line) Tj ET", "/Rotate 90", true},
      {"BT /F1 12 Tf 72 700 Td (Body line one) Tj 0 -14 Td (Body line two) Tj 0 -14 Td (Body line three) Tj ET "
       "BT /F1 8 Tf 0 1 -1 0 40 300 Tm (note one) Tj ET BT /F1 8 Tf 0 1 -1 0 40 500 Tm (note two) Tj ET",
       "", false},
      {"", "", true},
  };
  for (const auto& [content, entries, indexed] : pages) {
    auto doc = one_page(content, entries);
    ASSERT_TRUE(doc);
    for (const bool keep_artifacts : {false, true}) {
      // These calls also read the page, which page_span_order below depends on, since it answers
      // only for a page already cached.
      const auto records = page_order(*doc, 0, keep_artifacts);
      const auto spans = page_order_spans(*doc, 0, keep_artifacts);
      ASSERT_TRUE(records && spans) << content;
      ASSERT_EQ(spans->size(), records->size()) << content;
      for (std::size_t k = 0; k < spans->size(); ++k) EXPECT_EQ((*spans)[k], (*records)[k].span) << content << " " << k;
    }
    const auto by_index = page_span_order(*doc, 0);
    ASSERT_EQ(by_index.has_value(), indexed) << content;
    if (!by_index) continue;
    // The indices point into the span list returned beside them. Picking the spans in that order
    // has to give the same list as page_order_spans with artifacts kept.
    std::vector<TextSpan> picked;
    for (const std::size_t i : by_index->order) picked.push_back((*by_index->spans)[i]);
    EXPECT_EQ(picked, *page_order_spans(*doc, 0, true)) << content;
  }
  // A page not read yet is not cached: no index order.
  auto fresh = one_page("BT /F1 12 Tf 72 700 Td (upright one) Tj ET");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(page_span_order(*fresh, 0).has_value());
}

TEST(PageOrder, RotatedRunLinesOfADocumentPage) {
  auto doc = one_page("BT /F1 12 Tf 72 700 Td (ab cd) Tj 0 -30 Td (next line) Tj ET");
  ASSERT_TRUE(doc);
  auto lines = group_spans_into_rotated_runs(*doc, 0);
  ASSERT_TRUE(lines) << lines.error().display();
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].text, "ab cd");
  EXPECT_EQ((*lines)[1].text, "next line");
  // The texts and boxes alone, from the same page.
  auto texts = rotated_run_line_texts(*doc, 0);
  ASSERT_TRUE(texts) << texts.error().display();
  ASSERT_EQ(texts->size(), lines->size());
  for (std::size_t i = 0; i < texts->size(); ++i)
    EXPECT_EQ((*texts)[i], (RunLineText{(*lines)[i].text, (*lines)[i].bbox})) << i;
  auto empty = one_page("");
  ASSERT_TRUE(empty);
  auto none = group_spans_into_rotated_runs(*empty, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(group_spans_into_rotated_runs(*empty, 3));
  auto no_texts = rotated_run_line_texts(*empty, 0);
  ASSERT_TRUE(no_texts);
  EXPECT_TRUE(no_texts->empty());
  EXPECT_FALSE(rotated_run_line_texts(*empty, 3));
}

}  // namespace
}  // namespace pdf_kolim
