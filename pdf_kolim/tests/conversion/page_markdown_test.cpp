// Pages and whole documents as Markdown through the engine's options:
// running headers and footers, the repeat threshold, page joins.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "document/page_markdown/running_header_removal.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;

// Pages of Helvetica text; each page's content given whole.
std::string pages_pdf(const std::vector<std::string>& contents) {
  PdfFixtureBuilder b;
  // Page i is object 4 + 2i and its stream the next number. Three pages use 4, 6 and 8 with
  // streams 5, 7 and 9, and the size below becomes 10.
  const std::uint32_t first = 4;
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", first + 2 * i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(first + 2 * i);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                               "/Resources << /Font << /F1 3 0 R >> >> >>",
                               page + 1));
    // The content is written as given, so callers supply complete operators and can put several
    // text objects on one page.
    b.stream_object(page + 1, "", contents[i]);
  }
  const auto size = first + 2 * static_cast<std::uint32_t>(contents.size());
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size)));
  return b.take();
}

// Each line is its own text object. BT resets the text position, so Td counts from the page origin
// and lines can be joined in any order without shifting one another.
std::string line(float y, const std::string& text) {
  return fmt::format("BT /F1 11 Tf 72 {} Td ({}) Tj ET\n", y, text);
}

// A header and a numbered footer on every page, the body different.
std::vector<std::string> report_pages(int n) {
  // On a page 792 points high, the header at 760 and the footer at 40 lie near the edges. The
  // header is the same on each page but the footer's first number changes, so removal has to
  // recognise the footer despite that.
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i)
    out.push_back(line(760, "Quarterly Report") + line(500, fmt::format("Body of section {}", i)) +
                  line(40, fmt::format("Page {} of {}", i, n)));
  return out;
}

std::string markdown_all(const std::string& pdf, bool remove) {
  // The document is parsed anew on each call, so no state from an earlier conversion can affect
  // the result.
  auto doc = PdfDocument::from_bytes(pdf);
  // ASSERT macros cannot be used in a function that returns a value. The failure is recorded here
  // and the early return keeps the empty result from being dereferenced.
  EXPECT_TRUE(doc.has_value());
  if (!doc) return {};
  ConversionOptions options;
  options.remove_headers_footers = remove;
  auto out = (*doc)->to_markdown_all(options);
  EXPECT_TRUE(out.has_value());
  return out ? *out : std::string();
}

TEST(RunningHeaders, RepeatThreshold) {
  // These pairs fit half the page count, rounded down, plus one: 5 pages give 2 + 1 = 3, and 10
  // give 5 + 1 = 6. A line must therefore stand on more than half of the pages.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{3, 2}, {4, 3}, {5, 3}, {10, 6}};
  for (auto [pages, threshold] : cases) EXPECT_EQ(running_header_threshold(pages), threshold) << pages;
}

TEST(RunningHeaders, RepeatedMarginLinesLeaveEveryPage) {
  const std::string pdf = pages_pdf(report_pages(3));
  // The unfiltered run shows that both lines are really extracted, so their absence below is due
  // to the removal.
  const std::string kept = markdown_all(pdf, false);
  EXPECT_NE(kept.find("Quarterly Report"), std::string::npos) << kept;
  EXPECT_NE(kept.find("Page 2 of 3"), std::string::npos) << kept;
  const std::string removed = markdown_all(pdf, true);
  EXPECT_EQ(removed.find("Quarterly Report"), std::string::npos) << removed;
  // This catches the footer of all three pages at once. The body lines cannot trigger it, since
  // their "of" is followed by "section".
  EXPECT_EQ(removed.find("of 3"), std::string::npos) << removed;
  for (int i = 1; i <= 3; ++i) EXPECT_NE(removed.find(fmt::format("Body of section {}", i)), std::string::npos);
  EXPECT_EQ(removed, markdown_all(pdf, true)) << "a second call on a fresh document agrees";
}

TEST(RunningHeaders, TwoPagesNeverLoseText) {
  // The header stands on both pages here and must still be kept, although the option is on.
  const std::string out = markdown_all(pages_pdf(report_pages(2)), true);
  EXPECT_NE(out.find("Quarterly Report"), std::string::npos) << out;
}

TEST(RunningHeaders, ATextOnTooFewPagesStays) {
  // Four pages need three repeats; the line stands on two.
  std::vector<std::string> pages = report_pages(4);
  pages[0] += line(720, "Draft copy");
  pages[1] += line(720, "Draft copy");
  const std::string out = markdown_all(pages_pdf(pages), true);
  EXPECT_NE(out.find("Draft copy"), std::string::npos) << out;
  // Shows that removal did run on this document: the header on all four pages is gone while the
  // line on two of them stays.
  EXPECT_EQ(out.find("Quarterly Report"), std::string::npos) << out;
}

TEST(PageMarkdown, PagesJoinWithARule) {
  const std::string pdf = pages_pdf({line(700, "One"), line(700, "Two"), line(700, "Three")});
  // The separator takes the place of the newline that would end a page, so only the last page
  // keeps one. Page index 1 converted alone below gives "Two" with its own newline.
  EXPECT_EQ(markdown_all(pdf, false), "One\n\n---\n\nTwo\n\n---\n\nThree\n");
  auto doc = PdfDocument::from_bytes(pdf);
  ASSERT_TRUE(doc);
  auto second = (*doc)->to_markdown(1, ConversionOptions{});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "Two\n");
  // An index past the three pages is an error, not an empty text.
  EXPECT_FALSE((*doc)->to_markdown(7, ConversionOptions{}).has_value());
}

TEST(PageMarkdown, NoPagesGiveNoText) { EXPECT_EQ(markdown_all(pages_pdf({}), false), ""); }

// Ownership moves out of the open result to the caller, and a failed open becomes a null pointer.
// Callers assert on it, so an absent fixture fails these tests instead of skipping them.
std::unique_ptr<PdfDocument> fixture(std::string_view name) {
  auto doc = PdfDocument::open(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(name));
  return doc ? std::move(*doc) : nullptr;
}

TEST(PageMarkdown, LockedDocumentGivesNothing) {
  auto doc = fixture("005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  ASSERT_TRUE(doc);
  auto page = doc->to_markdown(0, ConversionOptions{});
  auto all = doc->to_markdown_all(ConversionOptions{});
  ASSERT_TRUE(page && all);
  EXPECT_EQ(*page, "");
  EXPECT_EQ(*all, "");
  // Unlocks the document that has just given two empty results, so the next conversion must read
  // the pages afresh.
  ASSERT_TRUE(doc->authenticate("openpassword").value_or(false));
  auto unlocked = doc->to_markdown_all(ConversionOptions{});
  ASSERT_TRUE(unlocked);
  EXPECT_NE(unlocked->find("Lorem ipsum dolor sit amet"), std::string::npos) << *unlocked;
}

TEST(PageMarkdown, ScannedPageWarnsCountingPagesFromOne) {
  auto doc = fixture("007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf");
  ASSERT_TRUE(doc);
  auto out = doc->to_markdown(0, ConversionOptions{});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "");
  // The message counts pages from one, while the warning's page field checked below counts from
  // zero: the same page is 1 here and 0 there.
  const std::string message =
      "page 1 has no extractable text layer; it looks like a scan and OCR is what would recover its content";
  // The loop passes over unrelated warnings and would also pass with no warnings at all, so the
  // flag proves that the expected one came.
  bool found = false;
  for (const StructuredWarning& w : doc->take_structured_warnings()) {
    if (w.message != message) continue;
    found = true;
    EXPECT_EQ(w.category, WarningCategory::NoTextLayer);
    EXPECT_EQ(w.page, std::optional<std::uint64_t>(0));
  }
  EXPECT_TRUE(found);

  // Without scan warnings the page converts the same and leaves none.
  ConversionOptions quiet;
  quiet.scan_warnings = false;
  // The same document is used again, so the check below also relies on the first call to
  // take_structured_warnings having emptied the list.
  auto again = doc->to_markdown(0, quiet);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *out);
  for (const StructuredWarning& w : doc->take_structured_warnings()) EXPECT_NE(w.category, WarningCategory::NoTextLayer);
}

TEST(PageMarkdown, ImagesFollowTheTextAsDataUris) {
  auto doc = fixture("003-pdflatex-image_pdflatex-image.pdf");
  ASSERT_TRUE(doc);
  ConversionOptions options;
  options.include_images = true;
  auto out = doc->to_markdown(0, options);
  ASSERT_TRUE(out);
  // On failure only the first 400 characters are printed, because the embedded image data can be
  // very long.
  EXPECT_NE(out->find("\n\n---\n\n![Image 1 from page 1](data:image/"), std::string::npos) << out->substr(0, 400);
}

TEST(PageMarkdown, RegionOptionsDropText) {
  auto doc = PdfDocument::from_bytes(pages_pdf({line(700, "Keep me") + line(100, "Drop me")}));
  ASSERT_TRUE(doc);
  ConversionOptions options;
  // The region covers the full width from y 0 to 300. It takes in the line at 100 and leaves the
  // one at 700.
  options.exclude_regions = {Rect{0, 0, 612, 300}};
  auto out = (*doc)->to_markdown(0, options);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "Keep me\n");
}

}  // namespace
}  // namespace pdf_kolim
