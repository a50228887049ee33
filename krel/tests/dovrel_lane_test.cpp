/*
 * Drives run_dovrel_lane with stub readers to pin how it picks a reader, renders the model as
 * Markdown and words its refusals. A Readers table starts empty and a test fills the slots it
 * needs, so an unfilled slot leads to the not-built message. The PDF stubs answer from g_scenario,
 * which has to be set before the lane runs. The last test calls doc_error_to_documents_error
 * directly to check how kinds and page numbers carry over.
 */
#include <gtest/gtest.h>

#include "documents/lanes.h"

namespace krel::documents {
namespace {

dovrel::DocResult<dovrel::DocumentModel> heading_reader(std::string_view data) {
  // The input picks the outcome: bad fails, and other text becomes a level 1 heading.
  if (data == "bad") return std::unexpected(dovrel::DocError::malformed_in("word/document.xml", "broken"));
  dovrel::DocumentModel m;
  m.blocks.emplace_back(dovrel::Heading{{dovrel::Inline{dovrel::Text{std::string(data)}}}, std::nullopt, 1});
  return m;
}

struct Scenario {
  dovrel::PdfTriageOutcome whole, subset;
};
// The triage callbacks take no context argument, so they reach the test's data through this
// pointer.
Scenario* g_scenario = nullptr;
dovrel::PdfTriageOutcome whole_pass(std::string_view) { return g_scenario->whole; }
dovrel::PdfTriageOutcome subset_pass(std::string_view, std::span<const std::uint32_t>) { return g_scenario->subset; }

dovrel::PdfTriageResult triage(std::vector<std::uint32_t> ocr, std::uint32_t pages, std::optional<std::string> md) {
  return dovrel::PdfTriageResult{std::move(ocr), pages, dovrel::PdfType::Scanned, false, std::move(md)};
}

TEST(DovrelLane, ConvertsThroughTheReaderAndTheWriter) {
  dovrel::Readers readers;
  readers.docx = heading_reader;
  EXPECT_EQ(run_dovrel_lane("Title", DocFormat::Docx, readers), "# Title\n");
  auto e = run_dovrel_lane("bad", DocFormat::Docx, readers).error();
  EXPECT_EQ(e.kind, DocumentsError::Kind::Message);
  EXPECT_EQ(e.message, "malformed document (word/document.xml): broken");
  // Formats without a reader keep the refusal, named as the front names them.
  e = run_dovrel_lane("a,b\n", DocFormat::Csv, readers).error();
  EXPECT_EQ(e.message, "unsupported format \"csv\": the dovrel engine lane is not built into this release");
  e = run_dovrel_lane("x", DocFormat::Spreadsheet, readers).error();
  EXPECT_EQ(e.message, "unsupported format \"xlsx\": the dovrel engine lane is not built into this release");
  e = run_dovrel_lane("%PDF-1.7", DocFormat::Pdf, readers).error();
  EXPECT_EQ(e.message, "unsupported format \"pdf\": the dovrel engine lane is not built into this release");
  // RTF bytes named doc need the RTF reader.
  readers.doc = heading_reader;
  EXPECT_TRUE(run_dovrel_lane("doc", DocFormat::Doc, readers));
  // The doc slot is filled, yet the RTF signature selects the empty RTF slot. The refusal still
  // names the requested format.
  e = run_dovrel_lane("{\\rtf1 x}", DocFormat::Doc, readers).error();
  EXPECT_EQ(e.message, "unsupported format \"doc\": the dovrel engine lane is not built into this release");
}

TEST(DovrelLane, PdfPagesNeedingOcrCountFromZero) {
  // Triage numbers pages from one and the front from zero, so 2 and 3 come out as 1 and 2 while
  // the count stays 3. The text x is not returned while pages need OCR.
  Scenario scenario{triage({2, 3}, 3, "x"), triage({2, 3}, 3, std::nullopt)};
  g_scenario = &scenario;
  dovrel::Readers readers;
  readers.pdf = dovrel::PdfTriage{whole_pass, subset_pass};
  auto e = run_dovrel_lane("%PDF-1.7", DocFormat::Pdf, readers).error();
  EXPECT_EQ(e.kind, DocumentsError::Kind::NeedsOcr);
  EXPECT_EQ(e.pages, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(e.page_count, 3u);
  // Assigning into the same object keeps g_scenario valid. With no page left for OCR, the Markdown
  // is returned with a final newline.
  scenario = Scenario{triage({}, 1, "# A"), triage({}, 1, std::nullopt)};
  EXPECT_EQ(run_dovrel_lane("%PDF-1.7", DocFormat::Pdf, readers), "# A\n");
}

TEST(DovrelLane, DocErrorsBecomeFrontErrors) {
  auto e = doc_error_to_documents_error(dovrel::DocError::needs_ocr({2, 3}, 3));
  EXPECT_EQ(e.kind, DocumentsError::Kind::NeedsOcr);
  EXPECT_EQ(e.pages, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(e.page_count, 3u);
  // Page 0 stays 0; an unsigned subtraction would wrap it to 4294967295.
  e = doc_error_to_documents_error(dovrel::DocError::needs_ocr({0}, 1));
  EXPECT_EQ(e.pages, (std::vector<std::uint32_t>{0}));
  e = doc_error_to_documents_error(dovrel::DocError::encrypted());
  EXPECT_EQ(e.kind, DocumentsError::Kind::Message);
  EXPECT_EQ(e.message, "document is encrypted");
  e = doc_error_to_documents_error(dovrel::DocError::resource_limit(dovrel::limits::kMaxExpansion, "d"));
  EXPECT_EQ(e.message, "resource limit exceeded (max_expansion): d");
  e = doc_error_to_documents_error(dovrel::DocError::io(platform::IoError::custom(platform::IoKind::NotFound, "gone")));
  EXPECT_EQ(e.kind, DocumentsError::Kind::Io);
  EXPECT_EQ(e.io.kind, platform::IoKind::NotFound);
  EXPECT_EQ(e.io.text, "gone");
}

}  // namespace
}  // namespace krel::documents
