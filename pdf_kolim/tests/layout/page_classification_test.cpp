// Page classification: the verdict rules on measured signals, the
// document summary, and whole pages read from small generated files and
// the shared fixtures.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/page_classification.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;
using R = ClassificationReason;

// One Letter page with `content`, Helvetica as /F1, and `info` as the
// trailer's /Info dictionary body when given.
std::unique_ptr<PdfDocument> one_page(const std::string& content, const std::string& info = "") {
  // Object numbers are wired by hand: catalog 1, page tree 2, page 3, contents 4, font 5 and the
  // optional info dictionary 6. Changing one means changing each reference to it, such as "4 0 R"
  // in the page.
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.stream_object(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // /Size counts object numbers from 0, so 7 leaves room for number 6 whether or not an info
  // dictionary is written.
  std::string trailer = "/Size 7 /Root 1 0 R";
  if (!info.empty()) {
    b.object(6, "<< " + info + " >>");
    trailer += " /Info 6 0 R";
  }
  // The cross-reference table goes in after the last object, and its result is what startxref is
  // given. take() comes last because it hands over the finished bytes.
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), trailer));
  auto doc = PdfDocument::from_bytes(b.take());
  // A failed parse is recorded here without ending the test, and the caller then gets null.
  // Callers therefore assert on the pointer before using it.
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : nullptr;
}

std::string repeated(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// One row for classify_signals: `signals` and `quality` go in, the other three fields are expected
// back. A `quality` of nullopt stands for text with no quality complaint.
struct VerdictCase {
  const char* name;
  PageSignals signals;
  std::optional<R> quality;
  PageKind kind;
  R reason;
  float confidence;
};

// Only the signals passed here are set. The invisible text share, the text area and the structure
// flag keep their defaults, so a test that needs them sets them on the result.
PageSignals signals(std::uint64_t glyphs, std::uint64_t paths, float image, float density = 0,
                    ImageCodec codec = ImageCodec::None, ProducerPrior prior = ProducerPrior::Unknown,
                    float garbled = 0) {
  PageSignals s;
  s.text_glyph_count = glyphs;
  s.vector_path_count = paths;
  s.image_area_ratio = image;
  s.vector_path_density = density;
  s.codec = codec;
  s.producer_prior = prior;
  s.garbled_ratio = garbled;
  return s;
}

TEST(PageVerdict, RulesInOrder) {
  // Neighbouring rows differ in one input to pin what it decides. Without text or images, 23 paths
  // still count as Empty and 24 turn the page Scanned. A full-page image gets 0.95 with a fax
  // codec but 0.85 as JPEG. The last row repeats the signals of the plain text page, so the
  // quality reason alone makes it Scanned.
  const std::vector<VerdictCase> cases = {
      {"blank", signals(0, 0, 0), std::nullopt, PageKind::Empty, R::Empty, 0.99f},
      {"24 paths only", signals(0, 24, 0, 1), std::nullopt, PageKind::Scanned, R::NoTextLayerPresent, 0.8f},
      {"23 paths only", signals(0, 23, 0, 1), std::nullopt, PageKind::Empty, R::Empty, 0.8f},
      {"1 path only", signals(0, 1, 0, 1), std::nullopt, PageKind::Empty, R::Empty, 0.8f},
      {"10 clean glyphs", signals(10, 0, 0), std::nullopt, PageKind::Text, R::NativeTextHighConfidence, 0.6f},
      {"30 glyphs, a third garbled", signals(30, 0, 0, 0, ImageCodec::None, ProducerPrior::Unknown, 1.0f / 3),
       std::nullopt, PageKind::Scanned, R::GlyphMappingMissing, 0.8f},
      {"half-page image, scanner", signals(0, 0, 0.5f, 0, ImageCodec::Dct, ProducerPrior::Scanner), std::nullopt,
       PageKind::Scanned, R::NoTextLayerPresent, 0.85f},
      {"half-page image, other", signals(0, 0, 0.5f, 0, ImageCodec::Dct, ProducerPrior::Authoring), std::nullopt,
       PageKind::Scanned, R::NoTextLayerPresent, 0.7f},
      {"full-page fax scan", signals(0, 0, 1, 0, ImageCodec::Ccitt), std::nullopt, PageKind::Scanned,
       R::NoTextLayerPresent, 0.95f},
      {"full-page JPEG scan", signals(0, 0, 1, 0, ImageCodec::Dct), std::nullopt, PageKind::Scanned,
       R::NoTextLayerPresent, 0.85f},
      {"text beside a picture", signals(100, 0, 0.3f), std::nullopt, PageKind::ImageText, R::Ok, 0.75f},
      {"plain text page", signals(100, 0, 0), std::nullopt, PageKind::Text, R::NativeTextHighConfidence, 0.8f},
      {"text failing the quality check", signals(100, 0, 0), R::TextLayerBelowThreshold, PageKind::Scanned,
       R::TextLayerBelowThreshold, 0.8f},
  };
  for (const VerdictCase& c : cases) {
    const PageClassification v = classify_signals(c.signals, c.quality);
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name;
    EXPECT_FLOAT_EQ(v.confidence, c.confidence) << c.name;
    // Only the blank row expects 0.99, so that confidence doubles as the mark for page_is_empty. A
    // page with 1 path has the kind Empty too, yet its flag must stay false. The exact float
    // comparison holds because both sides are the same literal.
    EXPECT_EQ(v.signals.page_is_empty, c.confidence == 0.99f) << c.name;
  }
}

TEST(PageVerdict, OcrScanWithInvisibleTextAndTagging) {
  PageSignals s = signals(100, 0, 0.9f);
  s.invisible_text_ratio = 0.5f;
  EXPECT_FLOAT_EQ(classify_signals(s, std::nullopt).confidence, 0.85f);
  // Cleared so that the next confidence comes from the text area and the structure flag, not from
  // the invisible share.
  s.invisible_text_ratio = 0;
  s.text_area_ratio = 0.2f;
  s.has_reliable_structure = true;
  EXPECT_FLOAT_EQ(classify_signals(s, std::nullopt).confidence, 0.9f);
  // The same signals reached 0.9 just above, yet a quality reason still takes over as the
  // verdict's reason, reliable structure or not.
  EXPECT_EQ(classify_signals(s, R::GlyphMappingMissing).reason, R::GlyphMappingMissing);
}

TEST(PageVerdict, ProducerKeywordsArePlainSubstrings) {
  EXPECT_EQ(producer_prior_of("democratic party"), ProducerPrior::Scanner);  // holds "ocr"
  EXPECT_EQ(producer_prior_of("scanner x"), ProducerPrior::Scanner);
  EXPECT_EQ(producer_prior_of("libreoffice 7.4"), ProducerPrior::Authoring);
  EXPECT_EQ(producer_prior_of("acme pdf"), ProducerPrior::Unknown);
}

TEST(PageVerdict, Summary) {
  using K = PageKind;
  // Text is 2 of 3 pages in the Mixed row and 4 of 6 in the MostlyText row, the same share of all
  // pages. They differ once the empty page is left out, which makes the second 4 of 5.
  const std::vector<std::pair<std::vector<K>, ClassificationSummary>> cases = {
      {{}, ClassificationSummary::Empty},
      {{K::Empty, K::Empty}, ClassificationSummary::Empty},
      {{K::Text, K::Text, K::Scanned}, ClassificationSummary::Mixed},
      {{K::Text, K::Text, K::Text, K::Text, K::Scanned, K::Empty}, ClassificationSummary::MostlyText},
      {{K::Scanned, K::Scanned, K::Scanned, K::Scanned, K::ImageText}, ClassificationSummary::MostlyScanned},
  };
  for (const auto& [kinds, summary] : cases) EXPECT_EQ(summarize_page_kinds(kinds), summary);
  EXPECT_EQ(page_kind_verdict_name(K::Text), "text_layer");
  EXPECT_EQ(page_kind_name(K::Text), "text");
  EXPECT_EQ(classification_summary_name(ClassificationSummary::Mixed), "mixed");
}

TEST(ClassifyPage, GeneratedPages) {
  struct Case {
    const char* name;
    std::string content;
    PageKind kind;
    R reason;
    float confidence;
  };
  // The same thresholds reached through real content streams: each "re S" must count as one path
  // for 24 boxes to turn Scanned. The two texts, 11 and 59 characters long, fall on either side of
  // the step in confidence from 0.6 to 0.8.
  const std::vector<Case> cases = {
      {"blank", "", PageKind::Empty, R::Empty, 0.99f},
      {"24 ruled boxes", repeated("10 10 20 20 re S\n", 24), PageKind::Scanned, R::NoTextLayerPresent, 0.8f},
      {"3 ruled boxes", repeated("10 10 20 20 re S\n", 3), PageKind::Empty, R::Empty, 0.8f},
      {"short text", "BT /F1 12 Tf 72 700 Td (Hello there) Tj ET", PageKind::Text,
       R::NativeTextHighConfidence, 0.6f},
      {"a paragraph",
       "BT /F1 12 Tf 72 700 Td (The quick brown fox jumps over the lazy dog again and again) Tj ET",
       PageKind::Text, R::NativeTextHighConfidence, 0.8f},
  };
  for (const Case& c : cases) {
    auto doc = one_page(c.content);
    ASSERT_TRUE(doc);
    auto v = doc->classify_page(0);
    ASSERT_TRUE(v) << c.name << ": " << v.error().display();
    EXPECT_EQ(v->kind, c.kind) << c.name;
    EXPECT_EQ(v->reason, c.reason) << c.name;
    EXPECT_FLOAT_EQ(v->confidence, c.confidence) << c.name;
    EXPECT_EQ(v->page, 0u);
  }
}

TEST(ClassifyPage, InvisibleTextShareAndProducer) {
  // Mode 3 draws text invisibly, and nothing is shown between q and Q while the mode is 0. If Q
  // did not restore the mode, the four glyphs of the TJ array would count as visible and the share
  // would be one half instead of 1.
  auto doc = one_page("BT /F1 12 Tf 3 Tr 72 700 Td (abcd) Tj q 0 Tr Q [(ab) -20 (cd)] TJ ET",
                      "/Producer (Scanner X) /Creator (Writer)");
  ASSERT_TRUE(doc);
  auto v = doc->classify_page(0);
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->signals.invisible_text_ratio, 1.0f);  // Q brought mode 3 back
  EXPECT_EQ(v->signals.producer_prior, ProducerPrior::Scanner);
}

TEST(ClassifyDocument, PagesNeedingOcrAndErrors) {
  auto doc = one_page(repeated("10 10 20 20 re S\n", 30));
  ASSERT_TRUE(doc);
  auto d = doc->classify_document();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->pages, std::vector<PageKind>{PageKind::Scanned});
  // Pages are listed by zero-based index, so the only page is 0.
  EXPECT_EQ(d->pages_needing_ocr, std::vector<std::uint64_t>{0});
  EXPECT_EQ(d->summary, ClassificationSummary::MostlyScanned);
  // An index past the last page has to give an error, not an Empty verdict.
  auto missing = doc->classify_page(5);
  EXPECT_FALSE(missing);
}

TEST(ClassifyDocument, Fixtures) {
  const std::string root = PDF_KOLIM_FIXTURE_ROOT "/pdf/";
  struct Case {
    const char* file;
    std::vector<PageKind> kinds;
    std::vector<std::uint64_t> ocr;
  };
  const std::vector<Case> cases = {
      {"002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf", {PageKind::Text}, {}},
      {"007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf", {PageKind::Scanned}, {0}},
  };
  for (const Case& c : cases) {
    auto doc = PdfDocument::open(root + c.file);
    // The document is dereferenced next, so a file that fails to open ends the test here instead
    // of moving on to the next row.
    ASSERT_TRUE(doc) << c.file;
    auto d = (*doc)->classify_document();
    ASSERT_TRUE(d) << c.file;
    EXPECT_EQ(d->pages, c.kinds) << c.file;
    EXPECT_EQ(d->pages_needing_ocr, c.ocr) << c.file;
  }
}

TEST(ClassifyDocument, LockedDocumentFails) {
  auto doc = PdfDocument::open(PDF_KOLIM_FIXTURE_ROOT "/pdf/005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  // Opening a locked file succeeds; it is the classify calls below that must report the
  // encryption.
  ASSERT_TRUE(doc);
  if (!(*doc)->is_locked()) GTEST_SKIP() << "fixture opens with the empty password";
  auto d = (*doc)->classify_document();
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().is<PdfError::EncryptedPdf>());
  auto p = (*doc)->classify_page(0);
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().is<PdfError::EncryptedPdf>());
}

TEST(ClassifyPage, MillionLinePathsEndBounded) {
  // The operator cap per stream stops the walk; the call must come back.
  auto doc = one_page(repeated("0 0 m 1 1 l S\n", 1'000'000));
  ASSERT_TRUE(doc);
  auto v = doc->classify_page(0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind, PageKind::Scanned);
  // The exact count depends on where the cap falls, so only a non-zero one is required.
  EXPECT_GT(v->signals.vector_path_count, 0u);
}

}  // namespace
}  // namespace pdf_kolim
