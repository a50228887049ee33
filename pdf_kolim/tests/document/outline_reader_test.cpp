/*
 * Builds small PDFs in memory, opens them and checks the outline tree and the destinations read
 * from them. A tree is rendered into one string, so a single comparison covers titles, order,
 * nesting and targets. outline_file supplies a shared document whose last item the test chooses,
 * which lets a test add a loop to an otherwise fixed tree. Results are wrapped twice: the outer
 * level says whether reading failed, the inner one whether there is an outline or destination at
 * all. Loops are checked through the captured log, so the sink has to exist before outline() is
 * called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_kolim/outline.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::open_bytes;
using testing::PdfFixtureBuilder;

// Writes each item as "title@page", "title#name" or "title", with its
// children in brackets.
void render(const std::vector<OutlineItem>& items, std::string& out) {
  for (const OutlineItem& item : items) {
    out += item.title;
    // The page index is tried first; without one the target has to be a name, because std::get
    // throws for another alternative and so fails the test.
    if (item.dest) {
      if (const auto page = item.dest->page_index())
        out += fmt::format("@{}", *page);
      else
        out += "#" + std::get<OutlineDest::Named>(item.dest->value).name;
    }
    // A leaf gets no brackets, so an item A on page 0 with one leaf child B on page 2 gives "A@0
    // [B@2; ]; ".
    if (!item.children.empty()) {
      out += " [";
      render(item.children, out);
      out += "]";
    }
    out += "; ";
  }
}

// Three pages; an outline three levels deep reaching pages by a /Dest
// array, a named destination, a /GoTo action (direct and by reference), a
// name that leads nowhere, and a last item whose /Next leads back to the
// first.
std::string outline_file(std::string_view last_item) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Names << /Dests 20 0 R >> >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R >>");
  b.object(5, "<< /Type /Page /Parent 2 0 R >>");
  b.object(10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>");
  b.object(11, "<< /Title (Chapter 1) /Dest [3 0 R /Fit] /First 14 0 R /Next 12 0 R >>");
  b.object(14, "<< /Title (Section 1.1) /Dest (sec11) /First 16 0 R /Next 15 0 R >>");
  b.object(16, "<< /Title <FEFF0044006500650070002000FC> /A << /S /GoTo /D [5 0 R /XYZ 0 0 0] >> >>");
  b.object(15, "<< /Title (Section 1.2) /Dest /missing >>");
  b.object(12, "<< /Title (Chapter 2) /A 17 0 R /Next 13 0 R >>");
  b.object(17, "<< /S /GoTo /D [4 0 R /Fit] >>");
  b.object(13, last_item);
  b.object(20, "<< /Names [(sec11) << /D [4 0 R /Fit] >>] >>");
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 21 /Root 1 0 R");
  b.startxref(xref);
  return b.take();
}

TEST(OutlineReader, ThreeLevelsWithEveryKindOfDestination) {
  // This last item has no /Title, so "(No Title)" is expected in its place, and its /Dest names
  // object 99, which the file does not hold, so it is rendered without a target. Its /Next returns
  // to item 11.
  auto doc = open_bytes(outline_file("<< /Dest [99 0 R /Fit] /Next 11 0 R >>"));
  ASSERT_TRUE(doc);
  CaptureSink capture(Level::Warn);
  auto outline = doc->outline();
  ASSERT_TRUE(outline.has_value()) << outline.error().display();
  ASSERT_TRUE(outline->has_value());
  std::string out;
  render(**outline, out);
  EXPECT_EQ(out,
            "Chapter 1@0 [Section 1.1@1 [Deep \u00fc@2; ]; Section 1.2#missing; ]; Chapter 2@1; (No Title); ");
  std::size_t cycle_warnings = 0;
  for (const auto& m : capture.messages())
    if (m.find("reached a second time") != std::string::npos) ++cycle_warnings;
  EXPECT_EQ(cycle_warnings, 1u);
}

TEST(OutlineReader, ItemThatIsItsOwnChildIsCutOnce) {
  auto doc = open_bytes(outline_file("<< /Title (Self) /First 13 0 R /Next 13 0 R >>"));
  ASSERT_TRUE(doc);
  CaptureSink capture(Level::Warn);
  auto outline = doc->outline();
  ASSERT_TRUE(outline.has_value() && outline->has_value());
  std::string out;
  render(**outline, out);
  EXPECT_EQ(out,
            "Chapter 1@0 [Section 1.1@1 [Deep \u00fc@2; ]; Section 1.2#missing; ]; Chapter 2@1; Self; ");
  std::size_t cycle_warnings = 0;
  for (const auto& m : capture.messages())
    if (m.find("reached a second time") != std::string::npos) ++cycle_warnings;
  // Both /First and /Next lead back to item 13, yet one warning is expected, and Self is rendered
  // once and without children.
  EXPECT_EQ(cycle_warnings, 1u);
}

TEST(OutlineReader, DestinationsThatLoopEndAsNothing) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Dests << /a << /D (b) >> /b << /D (a) >> >> >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "4 0 R");
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 5 /Root 1 0 R");
  b.startxref(xref);
  auto doc = open_bytes(b.take());
  ASSERT_TRUE(doc);
  auto named = doc->resolve_outline_dest(Object::string("a"));
  ASSERT_TRUE(named.has_value());
  ASSERT_TRUE(named->has_value());
  // The names a and b lead to each other, so no page is found and the name first asked for comes
  // back.
  EXPECT_EQ((*named)->value, (OutlineDest{OutlineDest::Named{"a"}}.value));
  // Object 4 holds just a reference to itself: the result is absent, not an error.
  auto self = doc->resolve_outline_dest(Object::reference(4, 0));
  ASSERT_TRUE(self.has_value());
  EXPECT_FALSE(self->has_value());
  // A page given by number leads to no page of this document.
  auto page_number = doc->resolve_outline_dest(Object(Array{Object::integer(0), Object::name("Fit")}));
  ASSERT_TRUE(page_number.has_value());
  EXPECT_FALSE(page_number->has_value());
}

TEST(OutlineReader, NoOutlineIsAbsent) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  auto outline = doc->outline();
  ASSERT_TRUE(outline.has_value());
  EXPECT_FALSE(outline->has_value());
}

TEST(OutlineReader, FixtureTitlesInOrder) {
  auto doc = PdfDocument::open(PDF_KOLIM_FIXTURE_ROOT "/pdf/006-pdflatex-outline_pdflatex-outline.pdf");
  ASSERT_TRUE(doc) << doc.error().display();
  auto outline = (*doc)->outline();
  ASSERT_TRUE(outline.has_value()) << outline.error().display();
  ASSERT_TRUE(outline->has_value());
  std::string out;
  render(**outline, out);
  // Page indexes count from 0, so Foo@1 lies on the second page.
  EXPECT_EQ(out, "Foo@1; Bar@1; Baz@1; Foo@1; Bar@2; Baz@2; Foo@2; Bar@3; Baz@3; ");
}

}  // namespace
}  // namespace pdf_kolim
