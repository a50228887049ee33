/*
 * Checks how headers and footers are found and erased, from the page-count arithmetic up to whole
 * documents. The small tests fix how many pages a text must appear on, which texts can be compared
 * and how far a text may shift between pages. The document tests build PDFs in memory, erase
 * through the document and read the pages back with extract_spans, so they see what a later reader
 * of the same document would see. The last test covers the search index, which must not outlive an
 * erasure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/repeated_band_text.h"
#include "document_test_files.h"
#include "multi_page_text_pdf.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/search_index.h"
#include "pdf_kolim/text_span.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::artifact_at;
using testing::multi_page_text_pdf;
using testing::open_bytes;
using testing::text_at;

// The "|" after each span keeps a search from matching text that runs across two spans. A failed
// extraction is recorded here, because the empty string returned would satisfy a check that a text
// is gone.
std::string page_words(PdfDocument& doc, std::uint64_t page) {
  auto spans = doc.extract_spans(page);
  EXPECT_TRUE(spans.has_value());
  std::string out;
  if (spans)
    for (const TextSpan& s : *spans) out += s.text + "|";
  return out;
}

// The product is rounded in float before the ceiling: 0.6F is slightly above 0.6, and in double
// 0.6F * 10 would be just over 6 and give 7. Results are held between 1 and the page count, so -1
// gives 1 and 1.5 gives 10; NaN asks for all pages.
TEST(RequiredPages, SinglePrecisionCeiling) {
  struct Case {
    float t;
    std::uint64_t pages, required;
  };
  const Case cases[] = {{0.6F, 10, 6}, {0.5F, 10, 5}, {0.55F, 10, 6}, {1.5F, 10, 10}, {-1.0F, 10, 1},
                        {0.0F, 10, 1}, {NAN, 7, 7},     {INFINITY, 4, 4}, {0.01F, 3, 1}};
  for (const Case& c : cases) EXPECT_EQ(required_pages(c.t, c.pages), c.required) << c.t << " " << c.pages;
}

// Text made of digits alone is refused, as page numbers would be; a single letter, as in "p. 12",
// is enough to make it comparable.
TEST(RepeatedBandText, ComparableTexts) {
  EXPECT_FALSE(is_comparable_band_text("12"));
  EXPECT_FALSE(is_comparable_band_text("1234"));
  EXPECT_FALSE(is_comparable_band_text("\u00b2\u00b3"));  // superscript digits count as numeric
  EXPECT_TRUE(is_comparable_band_text("Page"));
  EXPECT_TRUE(is_comparable_band_text("p. 12"));
}

// Puts the same text on pages 0 to pages - 1, with odd pages shifted right by dx, so a nonzero dx
// yields two alternating places.
std::map<std::string, std::vector<BandOccurrence>> footer_on(std::uint64_t pages, float dx = 0) {
  std::map<std::string, std::vector<BandOccurrence>> by_text;
  for (std::uint64_t p = 0; p < pages; ++p)
    by_text["Company Confidential"].push_back({p, {72 + dx * static_cast<float>(p % 2), 30, 100, 10}});
  return by_text;
}

// The threshold needs 6 pages, so 6 pass and 5 fail. A shift of 40 still counts as one place. At
// 50 the ten pages split into five at each x, and neither half would reach 6.
TEST(RepeatedBandText, EnoughPagesAtOnePlace) {
  const std::uint64_t r = required_pages(0.6F, 10);
  EXPECT_EQ(repeated_band_occurrences(footer_on(6), r).size(), 6u);
  EXPECT_TRUE(repeated_band_occurrences(footer_on(5), r).empty());
  // A header that moves by 50 across pages is not a running header.
  EXPECT_TRUE(repeated_band_occurrences(footer_on(10, 50), r).empty());
  EXPECT_EQ(repeated_band_occurrences(footer_on(10, 40), r).size(), 10u);
}

// "Untagged Head" repeats at one place on both pages, and 0.5 of 2 pages asks for just one. It
// must stay all the same: when tagged headers are there to erase, repetition alone does not add to
// them.
TEST(HeaderFooterRemoval, TaggedHeadersAreErasedAndNothingElse) {
  std::vector<std::string> pages;
  for (int i = 0; i < 2; ++i)
    pages.push_back(artifact_at(72, 760, "Running Head", "Header") + text_at(400, 770, "Untagged Head") +
                    text_at(72, 400, "Body text here"));
  auto doc = open_bytes(multi_page_text_pdf(pages));
  ASSERT_TRUE(doc);
  // Has to exist before the removal runs, or the message checked below would not be captured.
  CaptureSink capture(Level::Info);
  auto removed = doc->remove_headers_footers(PageBand::Top, 0.5F);
  ASSERT_TRUE(removed.has_value()) << removed.error().display();
  EXPECT_EQ(*removed, 2u);
  EXPECT_TRUE(capture.contains("Removed 2 spec-compliant artifacts from headers"));
  for (std::uint64_t p = 0; p < 2; ++p) {
    const std::string words = page_words(*doc, p);
    EXPECT_EQ(words.find("Running Head"), std::string::npos) << words;
    EXPECT_NE(words.find("Untagged Head"), std::string::npos) << words;
    EXPECT_NE(words.find("Body text here"), std::string::npos) << words;
  }
}

// 0.5 of one page rounds up to 1, which the lone head would meet, so a single page has to be ruled
// out separately from the threshold.
TEST(HeaderFooterRemoval, OnePageErasesNothing) {
  auto doc = open_bytes(multi_page_text_pdf({text_at(72, 760, "Lonely Head") + text_at(72, 400, "Body")}));
  ASSERT_TRUE(doc);
  auto removed = doc->remove_headers_footers(PageBand::Top, 0.5F);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(*removed, 0u);
  EXPECT_NE(page_words(*doc, 0).find("Lonely Head"), std::string::npos);
}

TEST(HeaderFooterRemoval, RepeatedFooterOnEnoughPagesIsErased) {
  std::vector<std::string> pages;
  // The footer is on the first six pages, exactly the 0.6 * 10 needed. The body text also recurs,
  // but at y 400 it lies outside the bottom band.
  for (int i = 0; i < 10; ++i)
    pages.push_back((i < 6 ? text_at(72, 30, "Company Confidential") : std::string()) +
                    text_at(72, 400, fmt::format("Body of page {}", i + 1)) + text_at(300, 20, std::to_string(i + 1)));
  auto doc = open_bytes(multi_page_text_pdf(pages));
  ASSERT_TRUE(doc);
  auto removed = doc->remove_headers_footers(PageBand::Bottom, 0.6F);
  ASSERT_TRUE(removed.has_value()) << removed.error().display();
  EXPECT_GE(*removed, 6u);
  for (std::uint64_t p = 0; p < 10; ++p) {
    const std::string words = page_words(*doc, p);
    EXPECT_EQ(words.find("Company Confidential"), std::string::npos) << p << " " << words;
    EXPECT_NE(words.find("Body of page"), std::string::npos) << p << " " << words;
  }
}

// The two calls treat the threshold differently. remove_artifacts refuses 1.5 and NaN with an
// error but accepts 1.0, while remove_headers_footers takes 1.5 as a demand for every page.
TEST(HeaderFooterRemoval, ThresholdChecks) {
  auto doc = open_bytes(multi_page_text_pdf({text_at(72, 760, "Head A"), text_at(72, 760, "Head B")}));
  ASSERT_TRUE(doc);
  auto refused = doc->remove_artifacts(1.5F);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "Invalid operation: Threshold must be between 0.0 and 1.0");
  EXPECT_FALSE(doc->remove_artifacts(NAN).has_value());
  auto clamped = doc->remove_headers_footers(PageBand::Top, 1.5F);
  ASSERT_TRUE(clamped.has_value());
  EXPECT_EQ(*clamped, 0u);  // two different heads: neither on both pages
  auto both = doc->remove_artifacts(1.0F);
  ASSERT_TRUE(both.has_value());
}

// A space is added between spans only where the text does not already end in one: "one" ends at 3
// and "two " starts at 4, but "three" starts at 8, right where "two " ends. Ranges are half open
// and the third number is the span's index.
TEST(SearchPreparation, IndexJoinsSpansAndIsRebuiltAfterErasure) {
  std::vector<TextSpan> spans(3);
  spans[0].text = "one";
  spans[1].text = "two ";
  spans[2].text = "three";
  const PageSearchIndex index = build_search_index(spans);
  EXPECT_EQ(index.text, "one two three");
  EXPECT_EQ(index.ranges[1], (SearchSpanRange{4, 8, 1}));
  EXPECT_EQ(index.ranges[2], (SearchSpanRange{8, 13, 2}));
  EXPECT_EQ(index.boxes.size(), 3u);

  auto doc = open_bytes(multi_page_text_pdf({text_at(72, 760, "Top line") + text_at(72, 400, "Body")}));
  ASSERT_TRUE(doc);
  auto first = doc->prepare_search(0);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE((*first)->text.find("Top line"), std::string::npos);
  auto again = doc->prepare_search(0);
  ASSERT_TRUE(again.has_value());
  // The same pointer shows that the index is kept between calls rather than built again.
  EXPECT_EQ(first->get(), again->get());
  // The rectangle covers y 750 to 780, so it takes in the line at 760 and leaves the body at 400.
  // Adding it must discard the kept index, or a search would still find the erased text.
  ASSERT_TRUE(doc->add_erase_rect(0, {60, 750, 200, 30}).has_value());
  auto rebuilt = doc->prepare_search(0);
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_NE(first->get(), rebuilt->get());
  EXPECT_EQ((*rebuilt)->text.find("Top line"), std::string::npos) << (*rebuilt)->text;
}

}  // namespace
}  // namespace pdf_kolim
