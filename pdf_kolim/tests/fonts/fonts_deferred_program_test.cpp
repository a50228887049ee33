// A descendant CIDFont's program decoded on first use, with the results and
// messages of the eager loader.
#include "pdf_kolim/fonts/deferred_program.h"

#include <gtest/gtest.h>

#include "font_dict_builder.h"
#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/filters.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;

// Type0 font 10 over CIDFontType2 12 whose descriptor 13 holds `files`.
std::unique_ptr<PdfDocument> type0_document(std::string base_font, std::string files,
                                            std::vector<FixtureObject> streams) {
  std::vector<FixtureObject> objects = {
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font +
               " /Encoding /Identity-H /ToUnicode 11 0 R /DescendantFonts [12 0 R] >>"},
      {11, "", to_unicode_cmap("<0000> <FFFF>", "<0001> <0041>")},
      {12, "<< /Subtype /CIDFontType2 /BaseFont /" + base_font +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 13 0 R "
               "/W [1 [500]] >>"},
      {13, "<< /Type /FontDescriptor " + files + " >>"}};
  for (auto& s : streams) objects.push_back(std::move(s));
  return document_with(objects);
}

FontInfo load(PdfDocument& doc) {
  auto font = load_font_from_dict(*doc.load_object(ObjectRef(10, 0)), doc);
  EXPECT_TRUE(font) << (font ? "" : font.error().display());
  return font ? std::move(*font) : FontInfo{};
}

TEST(DeferredProgram, DecodedOnlyWhenACodeNeedsIt) {
  const std::string program = fixture_002_dejavu();
  ASSERT_FALSE(program.empty());
  auto doc = type0_document("BAAAAA+DejaVuSans", "/FontFile2 14 0 R",
                            {{14, "/Filter /FlateDecode", flate_compress(program)}});
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Info);
  const FontInfo font = load(*doc);
  ASSERT_TRUE(font.deferred_program);
  EXPECT_FALSE(font.font_program);
  EXPECT_FALSE(sink.contains("Extracted embedded font"));
  // ToUnicode answers code 1 without the program.
  EXPECT_EQ(font_char_map(font, 1), "A");
  EXPECT_EQ(font.decoded_program.get(), nullptr);
  // An uncovered CID reaches the embedded cmap, which decodes it once.
  const auto& cmap = font.embedded_truetype_cmap();
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->glyph_to_unicode.size(), 27u);
  ASSERT_TRUE(font.program());
  EXPECT_EQ(font.program()->view(), program);
  EXPECT_TRUE(sink.contains(fmt::format("Font 'BAAAAA+DejaVuSans': Extracted embedded font from FontFile2 ({} bytes)",
                                        program.size())));
  EXPECT_TRUE(sink.contains("Font 'BAAAAA+DejaVuSans': Extracted TrueType cmap from descendant CIDFont (27 mappings)"));
  // The eager loader reads the same bytes from the descendant.
  const Object cid_font = *doc->load_object(ObjectRef(12, 0));
  auto eager = load_embedded_font_program(*cid_font.dict(), "x", *doc);
  ASSERT_TRUE(eager.program);
  EXPECT_EQ(eager.program->view(), program);
}

TEST(DeferredProgram, CasesLeftToTheEagerLoader) {
  const std::string program = fixture_002_dejavu();
  struct Case {
    std::string base_font;
    std::string files;
    bool deferred;
    bool program_at_load;
    bool program;
  };
  const std::vector<Case> cases = {
      // Two font files: the eager loader's order and messages decide.
      {"BAAAAA+DejaVuSans", "/FontFile2 14 0 R /FontFile3 15 0 R", false, true, true},
      // Not a reference: never a program.
      {"BAAAAA+DejaVuSans", "/FontFile2 14", false, false, false},
      // A missing object is null, which decodes to nothing.
      {"BAAAAA+DejaVuSans", "/FontFile2 99 0 R", true, false, false},
      // A predefined CJK name needs to know at load whether the program decodes.
      {"KozMinProVI-Medium", "/FontFile2 14 0 R", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_font + " " + c.files);
    auto doc = type0_document(c.base_font, c.files,
                              {{14, "/Filter /FlateDecode", flate_compress(program)}, {15, "/Subtype /OpenType", "x"}});
    ASSERT_TRUE(doc);
    const FontInfo font = load(*doc);
    EXPECT_EQ(font.deferred_program != nullptr, c.deferred);
    EXPECT_EQ(font.font_program.has_value() || font.decoded_program.get() != nullptr, c.program_at_load);
    EXPECT_EQ(font.program().has_value(), c.program);
  }
}

TEST(DeferredProgram, ADecodeFailureIsReportedAtFirstUse) {
  auto doc = type0_document("BAAAAA+Broken", "/FontFile2 14 0 R", {{14, "/Filter /NoSuchFilter", "abc"}});
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  const FontInfo font = load(*doc);
  ASSERT_TRUE(font.deferred_program);
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_FALSE(font.embedded_truetype_cmap());
  EXPECT_FALSE(font.program());
  // Both messages of the eager loader: the program, then the cmap's retry.
  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("Font 'BAAAAA+Broken': Failed to decode FontFile2 stream: "));
  EXPECT_TRUE(messages[1].starts_with("Font 'BAAAAA+Broken': Failed to decrypt/decode FontFile2 stream "));
}

TEST(DeferredProgram, ARecordKeptPastItsDocumentOwnsItsProgramBytes) {
  const std::string program = fixture_002_dejavu();
  // Subset-tagged fonts stay with their document and share its file buffer;
  // a font the process-wide cache keeps gets bytes of its own.
  for (const bool process_cached : {false, true}) {
    SCOPED_TRACE(process_cached);
    process_font_cache().clear();
    const std::string base_font = process_cached ? "DejaVuSans" : "BAAAAA+DejaVuSans";
    auto doc = type0_document(base_font, "/FontFile2 14 0 R", {{14, "/Filter /FlateDecode", flate_compress(program)}});
    ASSERT_TRUE(doc);
    auto fonts = load_resource_fonts(*doc, parse_pdf_object("<< /Font << /F1 10 0 R >> >>")->object);
    ASSERT_TRUE(fonts);
    ASSERT_EQ(fonts->size(), 1u);
    const SharedFontInfo font = fonts->front().second;
    ASSERT_TRUE(font->deferred_program);
    const Stream* stream = font->deferred_program->stream.as_stream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->data.is_slice(), !process_cached);
    EXPECT_EQ(process_font_cache().size(), process_cached ? 1u : 0u);
    doc.reset();
    // The program still decodes once the document is gone.
    ASSERT_TRUE(font->program());
    EXPECT_EQ(font->program()->view(), program);
  }
  process_font_cache().clear();
}

// A simple font's program holds the bytes the stream decodes to, whatever
// its declared lengths claim, with the same message on failure.
TEST(DeferredProgram, SimpleFontProgramBytesMatchTheDecodedStream) {
  const std::string program = fixture_002_dejavu();
  ASSERT_FALSE(program.empty());
  const std::string packed = flate_compress(program);
  const std::string raw_cff = std::string("\x01\x00\x04\x02", 4) + "not much of a CFF";
  const std::size_t n = program.size();
  struct Case {
    std::string file_key;
    std::string stream_dict;
    std::string data;
  };
  const Case cases[] = {
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", n), packed},
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", n - 1), packed},
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", n + 1), packed},
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", 2 * n), packed},
      {"FontFile2", "/Filter /FlateDecode", packed},
      {"FontFile2", "/Filter /FlateDecode /Length1 (x)", packed},
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", n), packed.substr(0, packed.size() / 2)},
      {"FontFile2", fmt::format("/Filter /FlateDecode /Length1 {}", n), "not deflate"},
      {"FontFile", fmt::format("/Filter /FlateDecode /Length1 {} /Length2 {} /Length3 0", n / 2, n - n / 2), packed},
      {"FontFile3", "/Subtype /Type1C /Filter /FlateDecode /Length1 21", flate_compress(raw_cff)},
      {"FontFile3", "/Subtype /Type1C", raw_cff},
      {"FontFile2", "", program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_key + " " + c.stream_dict);
    auto doc = document_with(
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+DejaVuSans /FontDescriptor 13 0 R >>"},
         {13, "<< /Type /FontDescriptor /Flags 32 /" + c.file_key + " 14 0 R >>"},
         {14, c.stream_dict, c.data}});
    ASSERT_TRUE(doc);
    const auto reference = decode_stream(*doc->load_object(ObjectRef(14, 0)), nullptr, 14, 0);
    platform::log::CaptureSink sink(platform::log::Level::Info);
    auto font = load_font_from_dict(*doc->load_object(ObjectRef(10, 0)), *doc);
    ASSERT_TRUE(font);
    if (!reference) {
      EXPECT_FALSE(font->font_program);
      EXPECT_TRUE(sink.contains("Font 'BAAAAA+DejaVuSans': failed to decode " + c.file_key + " stream 14 0 R: " +
                                reference.error().display()));
      continue;
    }
    const std::string bytes(reference->begin(), reference->end());
    ASSERT_TRUE(font->font_program);
    const bool wrapped = c.file_key == "FontFile3" && bytes.size() > 4 && bytes[0] == 1;
    EXPECT_EQ(font->font_program->view(), wrapped ? wrap_raw_cff_in_opentype(bytes) : bytes);
  }
}

// A TrueType or Type 1 font on the standard encoding asks its program's
// cmap before the encoding's own character.
TEST(DeferredProgram, StandardEncodedCodesAskTheProgramCmapFirst) {
  const std::string program = system_dejavu_sans();
  if (program.empty()) GTEST_SKIP() << kDejaVuSansPath << " is not installed";
  for (std::string_view subtype : {"TrueType", "Type1"}) {
    auto doc = document_with(
        {{10, fmt::format("<< /Type /Font /Subtype /{} /BaseFont /DejaVuSans /FontDescriptor 13 0 R >>", subtype)},
         {13, "<< /Type /FontDescriptor /Flags 32 /FontFile2 14 0 R >>"},
         {14, "", program}});
    ASSERT_TRUE(doc);
    const FontInfo font = load(*doc);
    // The standard encoding has quoteright and quoteleft at 0x27 and 0x60;
    // the program's cmap answers first.
    EXPECT_EQ(font_char_map(font, 0x27), "'") << subtype;
    EXPECT_EQ(font_char_map(font, 0x60), "`") << subtype;
    EXPECT_EQ(font_char_map(font, 0x41), "A") << subtype;
  }
}

}  // namespace
}  // namespace pdf_kolim
