/*
 * Covers text taken from whole documents, from the helpers that join page texts up to
 * to_plain_text_all and extract_all_text. The joining helpers run on a small fake page source; the
 * other tests open PDFs built in memory or read from the fixture folder. The two document calls
 * treat a failing page differently: the first returns an error for the whole document, the second
 * logs a warning and leaves that page empty. Several expected texts come from the single-page
 * calls, so those tests check how pages are joined rather than what a page says.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/page_joining.h"
#include "document_test_files.h"
#include "multi_page_text_pdf.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::multi_page_text_pdf;
using testing::open_bytes;
using testing::text_at;

const std::vector<std::string> kPages = {"p1", "p2", "p3"};

// The failing page is tested before the index is used, so it may lie outside kPages. Passing 9
// therefore means that no page fails; any other page must be below 3, as the index is not checked.
PdfResult<std::string> page_or_fail(std::uint64_t page, std::uint64_t failing) {
  if (page == failing) return std::unexpected(PdfError::invalid_pdf("broken page"));
  return kPages[page];
}

TEST(PageJoining, SeparatorsAndFailures) {
  auto all = join_pages_or_fail(3, "\n\n---\n\n", [](std::uint64_t p) { return page_or_fail(p, 9); });
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, "p1\n\n---\n\np2\n\n---\n\np3");
  // One failing page gives up the whole result, including the page read before it.
  EXPECT_FALSE(join_pages_or_fail(3, "\n\n---\n\n", [](std::uint64_t p) { return page_or_fail(p, 1); }).has_value());
  // With no pages the result is empty text, not an error, and no separator is written.
  EXPECT_EQ(*join_pages_or_fail(0, "x", [](std::uint64_t p) { return page_or_fail(p, 9); }), "");

  // Shared by both runs below. The run without a failure must add nothing, so the final list of
  // just page 1 checks both.
  std::vector<std::uint64_t> failed;
  const auto skip = [&](std::uint64_t failing) {
    return join_pages_skipping_failures(
        3, "\f", [&](std::uint64_t p) { return page_or_fail(p, failing); },
        [&](std::uint64_t p, const PdfError&) { failed.push_back(p); });
  };
  EXPECT_EQ(skip(9), "p1\fp2\fp3");
  // The failed page keeps its place between two separators, so counting form feeds still leads to
  // the right page.
  EXPECT_EQ(skip(1), "p1\f\fp3");
  EXPECT_EQ(failed, std::vector<std::uint64_t>{1});
}

TEST(PageJoining, ReservationIsCapped) {
  // Room is set aside at 4096 bytes a page for at most 1024 pages, which is 4,194,304 bytes.
  // Without the cap, a claimed count of 8,000,000 pages would ask for over 32 billion bytes before
  // any page is read.
  EXPECT_EQ(reserved_document_bytes(3), 3u * 4096);
  EXPECT_EQ(reserved_document_bytes(8'000'000), 1024u * 4096);
}

TEST(DocumentText, ThreePages) {
  auto doc = open_bytes(multi_page_text_pdf(
      {text_at(72, 700, "Alpha"), text_at(72, 700, "Beta"), text_at(72, 700, "Gamma")}));
  ASSERT_TRUE(doc);
  auto plain = doc->to_plain_text_all(ConversionOptions{});
  ASSERT_TRUE(plain.has_value()) << plain.error().display();
  // Each page text ends with its own line feed and the separator starts with two, which makes
  // three before the dashes.
  EXPECT_EQ(*plain, "Alpha\n\n\n---\n\nBeta\n\n\n---\n\nGamma\n");
  auto all = doc->extract_all_text();
  ASSERT_TRUE(all.has_value()) << all.error().display();
  std::string expected;
  // A page that fails gives "?" here, so it cannot pass for an empty page.
  for (std::uint64_t p = 0; p < 3; ++p) expected += (p > 0 ? "\f" : "") + doc->extract_text_default(p).value_or("?");
  EXPECT_EQ(*all, expected);
  // Guards against both sides being equal only because the page texts are empty.
  EXPECT_NE(all->find("Beta"), std::string::npos);
}

TEST(DocumentText, FailingPageIsLoggedAndLeftEmpty) {
  // /Count claims a third page that the tree does not hold.
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The pages carry no MediaBox of their own and inherit this one.
  b.object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 3 /MediaBox [0 0 612 792] >>");
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.object(10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
  b.stream_object(11, "", text_at(72, 700, "First"));
  b.object(12, "<< /Type /Page /Parent 2 0 R /Contents 13 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
  b.stream_object(13, "", text_at(72, 700, "Third"));
  // Size is one above the highest object number, 13; the numbers 4 to 9 stay unused.
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 14 /Root 1 0 R"));
  auto doc = open_bytes(b.take());
  ASSERT_TRUE(doc);
  // Must exist before the extraction, or the warning would be missed.
  CaptureSink capture(Level::Warn);
  auto all = doc->extract_all_text();
  ASSERT_TRUE(all.has_value()) << all.error().display();
  // The page reading "Third" has index 1, since the tree holds only two pages. The missing one is
  // index 2, the number in the warning, and leaves the closing form feed.
  const auto first = doc->extract_text_default(0), third = doc->extract_text_default(1);
  ASSERT_TRUE(first && third);
  EXPECT_EQ(*all, *first + "\f" + *third + "\f");
  EXPECT_TRUE(capture.contains("Failed to extract text from page 2: ")) << ::testing::PrintToString(capture.messages());
  EXPECT_FALSE(doc->to_plain_text_all(ConversionOptions{}).has_value());
}

TEST(DocumentText, TaggedDocumentReadsThroughThePageTextExtraction) {
  // MCID 0 is drawn first here, but the structure tree below lists the element for MCID 1 first.
  // Reading by the tree thus reverses the order of the content stream.
  const std::string content =
      "BT /F1 12 Tf 72 680 Td /P <</MCID 0>> BDC (second in tree) Tj EMC ET\n"
      "BT /F1 12 Tf 72 700 Td /P <</MCID 1>> BDC (first in tree) Tj EMC ET\n";
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
           "/Contents 4 0 R /StructParents 0 >>");
  b.stream_object(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.object(6, "<< /Type /StructTreeRoot /K [7 0 R 8 0 R] >>");
  b.object(7, "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 1 >>");
  b.object(8, "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>");
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 9 /Root 1 0 R"));
  auto doc = open_bytes(b.take());
  ASSERT_TRUE(doc);
  // Without a parsed tree the comparison below could hold for an untagged reading too.
  ASSERT_NE(doc->structure_tree(), nullptr);
  auto spans = doc->extract_spans(0);
  ASSERT_TRUE(spans.has_value());
  auto expected = doc->extract_page_text(0, *spans, ConversionOptions{});
  ASSERT_TRUE(expected.has_value());
  auto text = doc->to_plain_text(0, ConversionOptions{});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, *expected);
  EXPECT_LT(text->find("first in tree"), text->find("second in tree")) << *text;
}

TEST(DocumentText, LockedDocumentGivesNothingWithOneWarning) {
  auto doc = PdfDocument::open(PDF_KOLIM_FIXTURE_ROOT "/pdf/005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  ASSERT_TRUE(doc);
  {
    // The inner block ends the capture before the document is unlocked.
    CaptureSink capture(Level::Warn);
    auto text = (*doc)->to_plain_text_all(ConversionOptions{});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "");
    // Counts exact matches, since the message must come once for the document and not once for
    // each page.
    std::size_t warnings = 0;
    for (const auto& m : capture.messages())
      if (m == "PDF is encrypted and could not be decrypted; returning empty text") ++warnings;
    EXPECT_EQ(warnings, 1u);
  }
  // An error from the call counts as a refusal, just like a false answer.
  ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
  auto text = (*doc)->to_plain_text_all(ConversionOptions{});
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Lorem ipsum"), std::string::npos) << *text;
}

TEST(DocumentText, EveryFixtureConverts) {
  for (const auto& entry : std::filesystem::directory_iterator(PDF_KOLIM_FIXTURE_ROOT "/pdf")) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string name = entry.path().filename().string();
    auto doc = PdfDocument::open(entry.path());
    // Fixtures that do not open are skipped; this test is about those that do.
    if (!doc) continue;
    if (name.starts_with("005-")) {
      ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
    }
    auto plain = (*doc)->to_plain_text_all(ConversionOptions{});
    auto all = (*doc)->extract_all_text();
    EXPECT_TRUE(plain.has_value() || all.has_value()) << name;
    // Plain text may be empty only if the other extraction failed or found nothing either.
    if (plain && all && !all->empty()) {
      EXPECT_FALSE(plain->empty()) << name;
    }
    (void)take_thread_warnings();
  }
}

}  // namespace
}  // namespace pdf_kolim
