/*
 * Tests how a format is chosen and how input reaches the reader for it. Readers is a table of
 * plain functions, so the tests fill it with stubs that answer with their own name, or leave rows
 * empty to stand for readers that were not built. PDF takes a separate lane to Markdown, driven
 * here by a fake engine with canned outcomes for the whole-file pass and the page-subset pass.
 * Since plain functions carry no state, the fake is reached through the global g_fake, which
 * fake_readers() must set first.
 */
#include <gtest/gtest.h>

#include "dovrel/convert.h"
#include "platform/log.h"
#include "shared/model_helpers.h"

namespace dovrel {
namespace {

using test::para;
using test::para_text;

// Apart from case the match is exact: a leading dot or a trailing space is not stripped, and a
// known extension inside a longer text does not count.
TEST(FormatFromExtension, CaseFoldedWholeNames) {
  EXPECT_EQ(format_from_extension("DOCX"), DocFormat::Docx);
  EXPECT_EQ(format_from_extension("Docm"), DocFormat::Docx);
  EXPECT_EQ(format_from_extension("XLSB"), DocFormat::Spreadsheet);
  EXPECT_EQ(format_from_extension("pps"), DocFormat::Ppt);
  EXPECT_EQ(format_from_extension("ppsm"), DocFormat::Pptx);
  EXPECT_EQ(format_from_extension("odp"), DocFormat::Odp);
  for (const char* none : {"htm", "html", "txt", "dotx", "", ".docx", "docx "})
    EXPECT_EQ(format_from_extension(none), std::nullopt) << none;
}

// An explicit format is taken even when the content clearly says otherwise. Without one, unknown
// content is an error and not a default format.
TEST(ResolveFormat, NamedFormatWinsOverContent) {
  EXPECT_EQ(resolve_format("{\\rtf1 x}", DocFormat::Docx), DocFormat::Docx);
  EXPECT_EQ(resolve_format("{\\rtf1 x}", std::nullopt), DocFormat::Rtf);
  auto r = resolve_format("hello", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unsupported input: unrecognized file content: name the format explicitly");
}

// Each stub answers with a model whose one paragraph names it.
template <const char* Name>
DocResult<DocumentModel> stub(std::string_view) {
  DocumentModel m;
  m.blocks.push_back(para(Name));
  return m;
}
// Named arrays with static storage, because a string literal cannot be a template argument.
constexpr char kDoc[] = "read_doc", kDocx[] = "read_docx", kOdf[] = "read_odf", kPpt[] = "read_ppt",
               kPptx[] = "read_pptx", kRtf[] = "read_rtf", kEpub[] = "read_epub", kSheet[] = "read_spreadsheet",
               kCsv[] = "read_csv";

Readers stub_readers() {
  // Filled by position, so the order must follow the members of Readers. The stubs share one
  // signature and the compiler would accept a swap; the dispatch test below is what catches it.
  return Readers{stub<kDoc>, stub<kDocx>, stub<kOdf>, stub<kPpt>, stub<kPptx>,
                 stub<kRtf>, stub<kEpub>, stub<kSheet>, stub<kCsv>, {}, {}, {}};
}

// Gives the stub's name or the error text, so that successes and failures fit one table of
// strings.
std::string reader_used(std::string_view data, DocFormat format, const Readers& readers) {
  auto model = convert(data, format, readers);
  if (!model) return model.error().display();
  return para_text(model->blocks.at(0));
}

TEST(Convert, DispatchesToTheFormatsReader) {
  const Readers readers = stub_readers();
  // Only Doc looks at the content here: with the full RTF marker it goes to the RTF reader, while
  // "{\rt" is too short and stays with read_doc. Docx keeps its reader even for RTF bytes. Pdf has
  // no model to return and answers with an error.
  const std::tuple<std::string_view, DocFormat, const char*> cases[] = {
      {"{\\rtf1 x}", DocFormat::Doc, "read_rtf"},   {"{\\rt", DocFormat::Doc, "read_doc"},
      {"{\\rtf1 x}", DocFormat::Docx, "read_docx"}, {"x", DocFormat::Odt, "read_odf"},
      {"x", DocFormat::Ods, "read_odf"},            {"x", DocFormat::Odp, "read_odf"},
      {"x", DocFormat::Ppt, "read_ppt"},            {"x", DocFormat::Pptx, "read_pptx"},
      {"x", DocFormat::Rtf, "read_rtf"},            {"x", DocFormat::Epub, "read_epub"},
      {"x", DocFormat::Spreadsheet, "read_spreadsheet"}, {"x", DocFormat::Csv, "read_csv"},
      {"%PDF-1.7", DocFormat::Pdf,
       "unsupported input: PDF converts directly to Markdown; use to_markdown or to_markdown_bytes"},
  };
  for (const auto& [data, format, expected] : cases)
    EXPECT_EQ(reader_used(data, format, readers), expected) << static_cast<int>(format);
}

TEST(Convert, EmptyRowsAreReadersNotBuilt) {
  // All rows start empty and just the RTF one is filled. Doc is therefore available or not
  // depending on the bytes, as dispatch would decide, and converting without a reader is an error
  // and not a crash.
  Readers readers;
  readers.rtf = stub<kRtf>;
  EXPECT_TRUE(reader_available(DocFormat::Doc, "{\\rtf1", readers));
  EXPECT_FALSE(reader_available(DocFormat::Doc, "{\\rt", readers));
  EXPECT_FALSE(reader_available(DocFormat::Csv, "a,b", readers));
  EXPECT_FALSE(reader_available(DocFormat::Pdf, "%PDF-", readers));
  EXPECT_FALSE(convert("a,b", DocFormat::Csv, readers));
  EXPECT_FALSE(pdf_to_markdown("%PDF-", readers));
}

// ---- the PDF lane, over a fake triage engine ---------------------------------

struct FakeTriage {
  // The first two are canned answers, set by the test. The last records which pages the subset
  // pass was asked for and stays empty if that pass did not run.
  PdfTriageOutcome whole;
  PdfTriageOutcome subset;
  std::vector<std::uint32_t> subset_asked;
};
FakeTriage* g_fake = nullptr;

PdfTriageOutcome fake_whole(std::string_view) { return g_fake->whole; }
PdfTriageOutcome fake_pages(std::string_view, std::span<const std::uint32_t> pages) {
  g_fake->subset_asked.assign(pages.begin(), pages.end());
  return g_fake->subset;
}

Readers fake_readers(FakeTriage& fake) {
  // Keeps the address, so `fake` must outlive the calls. A test can assign a new value to the same
  // variable and go on using the readers it already has.
  g_fake = &fake;
  Readers readers;
  readers.pdf = PdfTriage{fake_whole, fake_pages};
  return readers;
}

PdfTriageResult result(std::vector<std::uint32_t> ocr, std::uint32_t pages, std::optional<std::string> markdown,
                       PdfType type = PdfType::TextBased, bool broken = false) {
  return PdfTriageResult{std::move(ocr), pages, type, broken, std::move(markdown)};
}

TEST(PdfToMarkdown, SubsetPassConfirmsOcrPages) {
  // The whole-file pass suspects page 2, and the subset pass is asked about index 1: results count
  // pages from 1, requests from 0. As it confirms nothing, the text is accepted and gets its
  // missing final newline.
  FakeTriage fake{result({2}, 3, "# A"), result({}, 3, std::nullopt), {}};
  const Readers readers = fake_readers(fake);
  EXPECT_EQ(pdf_to_markdown("%PDF", readers), "# A\n");
  EXPECT_EQ(fake.subset_asked, (std::vector<std::uint32_t>{1}));

  // Here the subset pass confirms every suspect, so the text is withheld. Neighbouring pages are
  // joined into ranges in the message: 1, 2, 3 becomes 1-3 and 7, 8 becomes 7-8.
  fake = FakeTriage{result({1, 2, 3, 5, 7, 8}, 10, "text"), result({1, 2, 3, 5, 7, 8}, 10, std::nullopt), {}};
  auto r = pdf_to_markdown("%PDF", readers);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "pages 1-3, 5, 7-8 of 10 need OCR");
  EXPECT_EQ(fake.subset_asked, (std::vector<std::uint32_t>{0, 1, 2, 4, 6, 7}));

  // With no suspects the subset pass is skipped, and a newline already at the end is not doubled.
  fake = FakeTriage{result({}, 1, "done\n"), result({}, 1, std::nullopt), {}};
  EXPECT_EQ(pdf_to_markdown("%PDF", readers), "done\n");
  EXPECT_TRUE(fake.subset_asked.empty());
}

TEST(PdfToMarkdown, NoTextWarnsOfBrokenFontsFirst) {
  // White space alone counts as no text, just like missing Markdown further down. The font warning
  // is logged even though the conversion then fails.
  FakeTriage fake{result({}, 3, " \n", PdfType::Scanned, true), result({}, 3, std::nullopt), {}};
  const Readers readers = fake_readers(fake);
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  auto r = pdf_to_markdown("%PDF", readers);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unsupported input: PDF has no extractable text (Scanned, 3 pages)");
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"broken font encodings detected; extracted text may be garbled"}));
  fake.whole = result({}, 2, std::nullopt, PdfType::Mixed);
  EXPECT_EQ(pdf_to_markdown("%PDF", readers).error().display(),
            "unsupported input: PDF has no extractable text (Mixed, 2 pages)");
}

TEST(PdfToMarkdown, EngineErrorsMapToDocErrors) {
  using K = PdfTriageError::Kind;
  // Parse and NotPdf carry the engine's text along, InvalidStructure and Encrypted have fixed
  // wording, and Io passes on the wrapped error.
  const std::pair<PdfTriageError, const char*> cases[] = {
      {{K::Parse, "x", {}}, "malformed document: x"},
      {{K::InvalidStructure, "", {}}, "malformed document: invalid PDF structure"},
      {{K::NotPdf, "y", {}}, "malformed document: not a PDF: y"},
      {{K::Encrypted, "", {}}, "document is encrypted"},
      {{K::Io, "", platform::IoError::custom(platform::IoKind::Other, "disk")}, "io error: disk"},
  };
  for (const auto& [error, display] : cases) {
    FakeTriage fake{std::unexpected(error), result({}, 1, std::nullopt), {}};
    const Readers readers = fake_readers(fake);
    EXPECT_EQ(pdf_to_markdown("%PDF", readers).error().display(), display);
    // The subset pass fails the same way.
    fake = FakeTriage{result({1}, 1, "x"), std::unexpected(error), {}};
    // Page 1 is marked as a suspect so that the subset pass runs at all. Its failure wins over the
    // Markdown already in hand.
    EXPECT_EQ(pdf_to_markdown("%PDF", readers).error().display(), display);
  }
}

}  // namespace
}  // namespace dovrel
