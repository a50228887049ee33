// The page and document HTML entries over generated files and every
// real-world fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using platform::log::CaptureSink;
using platform::log::Level;
using testing::open_bytes;
using testing::PdfFixtureBuilder;
using testing::TextPagePdf;

// The fixture directory comes from a macro set at compile time, so the tests that read it first
// check that it exists and skip when it does not.
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";
// Held as the complete message because count_of compares whole strings. Any rewording of the
// warning in the library brings the count to 0.
constexpr std::string_view kLocked = "PDF is encrypted and could not be decrypted; returning empty HTML";

// Pages with one line of Helvetica each; none for an empty tree.
std::string pages_pdf(const std::vector<std::string>& lines) {
  // Objects 1 to 3 are the catalog, the page tree and the shared font. Page i is object 10 + 2i
  // and its content stream the number after it, so two lines give pages 10 and 12 with streams 11
  // and 13.
  PdfFixtureBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < lines.size(); ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, lines.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(10 + 2 * i);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                               "/Resources << /Font << /F1 3 0 R >> >> >>",
                               page + 1));
    // The line goes unescaped into a PDF literal string, so callers must put a backslash before
    // parentheses and backslashes of their own.
    b.stream_object(page + 1, "", fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", lines[i]));
  }
  // /Size is one above the highest object number: two lines end at object 13 and give 14.
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", 12 + 2 * lines.size())));
  return b.take();
}

// Each comparison adds 0 or 1. Equality is on the whole message, so a longer message that merely
// contains the needle does not count.
std::size_t count_of(const std::vector<std::string>& messages, std::string_view needle) {
  std::size_t n = 0;
  for (const std::string& m : messages) n += m == needle;
  return n;
}

TEST(PageHtml, DocumentBlocksPerPage) {
  auto two = open_bytes(pages_pdf({"First page", "Second page"}));
  ASSERT_TRUE(two);
  auto html = two->to_html_all(ConversionOptions{});
  ASSERT_TRUE(html) << html.error().display();
  // The whole string is compared, so the newlines around each block are part of the contract.
  // data-page counts from 1, while to_html takes page indexes from 0.
  EXPECT_EQ(*html,
            "<div class=\"page\" data-page=\"1\">\n<p>First page</p>\n</div>\n"
            "<div class=\"page\" data-page=\"2\">\n<p>Second page</p>\n</div>\n");

  // A tree with empty /Kids and /Count 0 must still open, and its conversion must succeed with an
  // empty string instead of reporting an error.
  auto none = open_bytes(pages_pdf({}));
  ASSERT_TRUE(none);
  auto empty = none->to_html_all(ConversionOptions{});
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_EQ(*empty, "");
}

TEST(PageHtml, MarkupInTextStaysText) {
  // The C++ literal's double backslash leaves one backslash in the PDF, which marks the
  // parenthesis as text. The page therefore reads alert(1), and only the angle brackets, the
  // ampersand and the quotes are escaped in the HTML. A single page from to_html also has no
  // surrounding page div.
  auto doc = open_bytes(pages_pdf({"<script>alert\\(1\\)</script> & \"q\""}));
  ASSERT_TRUE(doc);
  auto html = doc->to_html(0, ConversionOptions{});
  ASSERT_TRUE(html) << html.error().display();
  EXPECT_EQ(*html, "<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;</p>\n");
}

// A page of single CJK glyphs: glyph names uni4E00 ... through a simple
// font's /Differences, one glyph per text object, in vertical columns.
std::string cjk_glyph_pdf() {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  std::string content;
  // Codes A to J are 65 to 74, the range that /FirstChar, /LastChar and /Differences below
  // describe. The three must change together. A to E go at x 500 from y 700 down to 644, then F to
  // J start again at 700 with x 470.
  const char codes[] = "ABCDEFGHIJ";
  // Two columns written top to bottom, the right one first.
  for (int i = 0; i < 10; ++i)
    content += fmt::format("BT /F1 12 Tf {} {} Td ({}) Tj ET\n", i < 5 ? 500 : 470, 700 - 14 * (i % 5), codes[i]);
  b.stream_object(4, "", content);
  // A width of 1000 makes each glyph 12 points wide at size 12. The left column thus spans 470 to
  // 482 and leaves 18 points before the right one at 500.
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 74 "
              "/Widths [1000 1000 1000 1000 1000 1000 1000 1000 1000 1000] /Encoding << /Differences [65 /uni4E00 "
              "/uni4E8C /uni4E09 /uni56DB /uni4E94 /uni516D /uni4E03 /uni516B /uni4E5D /uni5341] >> >>");
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R"));
  return b.take();
}

TEST(PageHtml, CjkGlyphPageIsOneParagraph) {
  auto doc = open_bytes(cjk_glyph_pdf());
  ASSERT_TRUE(doc);
  auto html = doc->to_html(0, ConversionOptions{});
  ASSERT_TRUE(html) << html.error().display();
  // The expected order is the right column from top to bottom, then the left one. Reading by rows
  // would put the sixth glyph straight after the first or before it. Unlike the Helvetica pages
  // above, this output ends without a newline.
  EXPECT_EQ(*html, "<p>\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341</p>");
}

// A ruled two-column grid: the table detector finds it, but the page also
// has a column gutter, so the HTML road looks for no table.
TEST(PageHtml, NoTablesOnAPageWithAGutter) {
  // Twenty rows stand 14 points apart, with the left texts starting at 72 and the right ones at
  // 330.
  TextPagePdf pdf;
  for (int i = 0; i < 20; ++i) {
    pdf.text(72, 700 - 14 * i, fmt::format("Item {} on the left side list", i));
    pdf.text(330, 700 - 14 * i, fmt::format("{},{}00 Units on the right side", i + 1, i % 10));
  }
  // Twenty-one horizontal rules from y 711 down to 431 enclose the twenty rows. Row 0 has its
  // baseline at 700, between the rules at 711 and 697. The three vertical rules span the same
  // heights, and the middle one at 315 parts the columns.
  for (int i = 0; i <= 20; ++i) pdf.content += fmt::format("70 {} m 560 {} l S\n", 711 - 14 * i, 711 - 14 * i);
  for (const int x : {70, 315, 560}) pdf.content += fmt::format("{} 431 m {} 711 l S\n", x, x);
  auto doc = open_bytes(pdf.build());
  ASSERT_TRUE(doc);
  // The detector alone reads the two columns as a table.
  auto spans = doc->extract_spans(0);
  ASSERT_TRUE(spans);
  // This is the test's precondition. If the detector found nothing here, the missing table in the
  // HTML below would prove nothing about the gutter.
  ASSERT_FALSE(doc->conversion_tables(0, *spans, ConversionOptions{}, true).empty());
  auto html = doc->to_html(0, ConversionOptions{});
  ASSERT_TRUE(html) << html.error().display();
  EXPECT_EQ(html->find("<table>"), std::string::npos) << *html;
  // The text must survive as ordinary text. Without this check an empty result would also pass.
  EXPECT_NE(html->find("Item 0 on the left side list"), std::string::npos);
}

TEST(PageHtml, PositionedLayoutOnRequest) {
  auto doc = open_bytes(TextPagePdf{}.text(72, 700, "Hello").build());
  ASSERT_TRUE(doc);
  ConversionOptions options;
  // The expected left and top are the 72 and 700 given to text() above.
  options.preserve_layout = true;
  auto html = doc->to_html(0, options);
  ASSERT_TRUE(html) << html.error().display();
  EXPECT_EQ(*html, "<div style=\"position:absolute;left:72pt;top:700pt;font-size:10pt;\">Hello</div>\n");
}

TEST(PageHtml, LockedDocumentGivesNothingAndOneWarning) {
  const fs::path locked = kFixtures / "005-libreoffice-writer-password_libreoffice-writer-password.pdf";
  if (!fs::exists(locked)) GTEST_SKIP() << "fixtures not present";
  // Opening a locked file succeeds. The lock shows only in the conversions, which return an empty
  // string as a success.
  auto doc = PdfDocument::open(locked);
  ASSERT_TRUE(doc);
  {
    // Each block has a sink of its own, so the counts do not add up across calls.
    CaptureSink capture(Level::Warn);
    auto page = (*doc)->to_html(0, ConversionOptions{});
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, "");
    EXPECT_EQ(count_of(capture.messages(), kLocked), 1u);
  }
  {
    CaptureSink capture(Level::Warn);
    // The same document is asked again, so the warning must come once for each call and not just
    // the first time a document is converted.
    auto all = (*doc)->to_html_all(ConversionOptions{});
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, "");
    EXPECT_EQ(count_of(capture.messages(), kLocked), 1u);
  }
  // An error and a refused password both become false here. The document has already given empty
  // results, and these must not stick once it is unlocked.
  ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
  auto unlocked = (*doc)->to_html_all(ConversionOptions{});
  ASSERT_TRUE(unlocked) << unlocked.error().display();
  EXPECT_NE(unlocked->find("<p>"), std::string::npos);
}

TEST(PageHtml, PageImagesFollowTheText) {
  const fs::path file = kFixtures / "003-pdflatex-image_pdflatex-image.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "fixtures not present";
  auto doc = PdfDocument::open(file);
  ASSERT_TRUE(doc);
  ConversionOptions options;
  options.include_images = true;
  auto html = (*doc)->to_html(0, options);
  ASSERT_TRUE(html) << html.error().display();
  // The position found here is where the next search starts, so the alt text must belong to the
  // image block and not to something before it.
  const std::size_t block = html->find("<div class=\"page-images\">\n  <img src=\"data:image/");
  ASSERT_NE(block, std::string::npos) << *html;
  EXPECT_NE(html->find("alt=\"Image 1 from page 1\" style=\"max-width: 100%;\">\n", block), std::string::npos);
  // Nothing may follow the image block.
  EXPECT_TRUE(html->ends_with("</div>\n"));
}

// Every "<" of the output opens one of the elements the converters write.
void expect_only_own_markup(const std::string& html, const std::string& name) {
  // Three forms are accepted besides the closing cell tags: general elements with a fixed set of
  // attributes, cells with numeric spans only, and images with src, alt and one exact style.
  // Attribute values may hold no quote or angle bracket, so text that breaks out of an attribute
  // fails the match. A new element or attribute in the converters must be added here.
  static const std::regex kOwnTag(
      "^</?(p|h[1-6]|ol|ul|li|table|thead|tbody|tr|strong|em|a|div)( (class|data-page|style|href|rel|colspan|rowspan)="
      "\"[^\"<>]*\")*>|^<(td|th)( (colspan|rowspan)=\"[0-9]+\")*>|^</(td|th)>|^<img src=\"[^\"<>]*\" alt=\"[^\"<>]*\""
      " style=\"max-width: 100%;\">");
  // The search resumes one character further on, so a '<' nested inside what looks like a tag is
  // checked too.
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    // Each alternative needs its closing '>', so a tag longer than these 256 characters is
    // reported as stray.
    const std::string head = html.substr(at, 256);
    if (!std::regex_search(head, kOwnTag)) {
      ADD_FAILURE() << name << ": stray '<' at " << at << ": " << html.substr(at, 60);
      // One report for each output is enough. Going on could flood the log from a single unescaped
      // text.
      return;
    }
  }
}

TEST(PageHtml, EveryFixtureConvertsWithEscapedText) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not present";
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string name = entry.path().filename().string();
    auto doc = PdfDocument::open(entry.path());
    // Files that do not open are passed over and not counted.
    if (!doc) continue;
    // Without the password this document would convert to an empty string, and the markup check
    // would have nothing to look at.
    if (name.starts_with("005-")) {
      ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
    }
    for (const bool layout : {false, true}) {
      ConversionOptions options;
      options.preserve_layout = layout;
      auto html = (*doc)->to_html_all(options);
      if (!html) continue;  // a page failing is an answer, not a crash
      expect_only_own_markup(*html, name);
    }
    // A file counts once it has opened, even if its conversions return errors.
    ++files;
  }
  // Guards against a run that passes because the directory is nearly empty or most files no longer
  // open: at least 21 must get here.
  EXPECT_GT(files, 20u);
}

}  // namespace
}  // namespace pdf_kolim
