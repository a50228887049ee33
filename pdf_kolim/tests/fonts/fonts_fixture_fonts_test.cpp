// Fonts of the real fixtures: code-to-Unicode of the fonts they draw with,
// every page font loading, and the document font collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/document_fonts.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

std::string fixture_path(std::string_view file) { return std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(file); }

// Returns null after recording the failure, because ASSERT needs a void function. Callers must
// check the pointer before using it.
std::unique_ptr<PdfDocument> open_fixture(std::string_view file) {
  auto doc = PdfDocument::open(fixture_path(file));
  if (!doc) {
    ADD_FAILURE() << file << ": " << doc.error().display();
    return nullptr;
  }
  // The result is dropped, so a document that stays locked is still returned and it falls to the
  // caller's checks to notice.
  if ((*doc)->is_encrypted()) (void)(*doc)->authenticate("openpassword");
  return std::move(*doc);
}

// The fonts of one page by resource name.
std::vector<std::pair<std::string, SharedFontInfo>> page_fonts(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  // A page that can't be read, or has no resources, yields an empty list without a failure; only a
  // failed font load is reported. Callers that expect fonts must therefore check the size.
  if (!page || !page->dict()) return {};
  const Object* resources = page->dict()->get("Resources");
  if (!resources) return {};
  auto fonts = load_resource_fonts(doc, *resources);
  EXPECT_TRUE(fonts) << fonts.error().display();
  return fonts ? std::move(*fonts) : std::vector<std::pair<std::string, SharedFontInfo>>{};
}

// Looks on the first page only and returns null, with a recorded failure, when the resource name
// isn't there.
SharedFontInfo page_font(PdfDocument& doc, std::string_view name) {
  for (auto& [resource, font] : page_fonts(doc, 0)) {
    if (resource == name) return font;
  }
  ADD_FAILURE() << "no font " << name;
  return nullptr;
}

// Takes ints and builds the string byte by byte, since a plain literal would end at the first zero
// byte, and two-byte codes are full of those.
std::string hex_bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

struct DecodeCase {
  std::string_view file;
  std::string_view font;
  std::string bytes;
  std::string_view expected;
};

TEST(FixtureFonts, DecodeTextOfRealFonts) {
  // In the first row code 12 is the fi ligature, so 0C 6C 6C 65 64 reads "fi" + "lled". In the
  // second, /Differences starts at 27 with ff, which makes 28 (0x1C) fi: "mis" + "fi" + "ts". The
  // other rows use two-byte codes, such as 0x0028 for 'E'.
  const DecodeCase cases[] = {
      // Type 1 program, no /Encoding nor ToUnicode: built-in "dup 12 /fi".
      {"026-latex-multicolumn_multicolumn.pdf", "F19", hex_bytes({0x0C, 0x6C, 0x6C, 0x65, 0x64}), "filled"},
      // Bare CFF with /Differences [27 /ff /fi].
      {"021-pdfa_crazyones-pdfa.pdf", "R11", hex_bytes({0x6D, 0x69, 0x73, 0x1C, 0x74, 0x73}), "misfits"},
      {"011-google-doc-document_google-doc-document.pdf", "F5",
       hex_bytes({0x00, 0x28, 0x00, 0x5B, 0x00, 0x44, 0x00, 0x50, 0x00, 0x53, 0x00, 0x4F, 0x00, 0x48}), "Example"},
      {"022-pdfkit_pdfkit.pdf", "F7", hex_bytes({0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x02, 0x00, 0x05}),
       "Header"},
      {"015-arabic_habibi.pdf", "XGBNKK", hex_bytes({0x00, 0x4B, 0x00, 0x44, 0x00, 0x45, 0x00, 0x4C, 0x00, 0x45, 0x00, 0x4C}),
       "\u062D\u064E\u0628\u064A\u0628\u064A habibi"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = open_fixture(c.file);
    ASSERT_TRUE(doc);
    SharedFontInfo font = page_font(*doc, c.font);
    ASSERT_TRUE(font);
    EXPECT_EQ(decode_text_bytes(c.bytes, font.get(), false), c.expected);
  }
}

// Every /Resources /Font entry of every page whose object exists loads; decoding every code of
// every font never fails.
TEST(FixtureFonts, EveryPageFontLoads) {
  // Counted so that a directory without PDF files can't let the test pass with nothing checked.
  std::size_t fonts_seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf")) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto doc = open_fixture(entry.path().filename().string());
    ASSERT_TRUE(doc);
    const std::uint64_t pages = doc->page_count_or_zero();
    for (std::uint64_t i = 0; i < pages; ++i) {
      auto page = doc->get_page(i);
      ASSERT_TRUE(page);
      const Object* resources = page->dict()->get("Resources");
      if (!resources) continue;
      // A copy, because the value may be an indirect reference and is then replaced by the object
      // it points to. The font dictionary below is handled the same way.
      Object res = *resources;
      if (auto ref = res.as_reference()) res = *doc->load_object(*ref);
      const Object* fonts = res.dict() ? res.dict()->get("Font") : nullptr;
      Object font_dict = fonts ? *fonts : Object();
      if (auto ref = font_dict.as_reference()) font_dict = *doc->load_object(*ref);
      // Entries whose object exists (a damaged file may lose some).
      std::size_t declared = 0;
      if (font_dict.dict()) {
        for (const auto& [name, value] : font_dict.dict()->entries()) {
          auto ref = value.as_reference();
          // A direct value always counts. A reference counts only if it loads as a dictionary; a
          // failed load becomes a default Object and adds 0.
          declared += !ref || doc->load_object(*ref).value_or(Object()).dict() != nullptr;
        }
      }
      auto loaded = page_fonts(*doc, i);
      EXPECT_EQ(loaded.size(), declared) << "page " << i;
      for (const auto& [name, font] : loaded) {
        ++fonts_seen;
        // All 256 byte values in order. A font with two-byte codes reads them as pairs instead:
        // 0x0001, 0x0203 and so on. The decoded text is ignored; only completing the call matters.
        std::string all;
        for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
        (void)decode_text_bytes(all, font.get(), false);
      }
    }
  }
  EXPECT_GT(fonts_seen, 50u);
}

TEST(FixtureFonts, Type3FontsPushStructuredWarnings) {
  auto doc = open_fixture("011-google-doc-document_google-doc-document.pdf");
  ASSERT_TRUE(doc);
  (void)doc->warning_list().take();
  // The list was emptied just before, so what is taken afterwards comes from loading the fonts and
  // not from opening the file.
  for (std::uint64_t i = 0; i < doc->page_count_or_zero(); ++i) (void)page_fonts(*doc, i);
  std::vector<StructuredWarning> type3;
  for (auto& w : doc->warning_list().take()) {
    if (w.category == WarningCategory::Type3Font) type3.push_back(w);
  }
  ASSERT_EQ(type3.size(), 2u);
  for (const auto& w : type3) EXPECT_EQ(w.spec_section, std::optional<std::string_view>("9.6.4"));
}

TEST(FixtureFonts, DocumentFontsOfLatexAndGoogleDocs) {
  {
    auto doc = open_fixture("026-latex-multicolumn_multicolumn.pdf");
    ASSERT_TRUE(doc);
    auto fonts = collect_document_fonts(*doc);
    ASSERT_TRUE(fonts);
    std::vector<std::string> names;
    for (const auto& f : *fonts) {
      names.push_back(f.name);
      EXPECT_TRUE(f.char_to_glyph.empty()) << f.name;  // no ToUnicode
      EXPECT_FALSE(f.font_data.empty());
    }
    // The order is that of plain string comparison, which puts "CMBX12" before "CMBX7".
    EXPECT_EQ(names, (std::vector<std::string>{"CMBX10", "CMBX12", "CMBX7", "CMR10", "CMR12", "CMR17"}));
  }
  {
    auto doc = open_fixture("011-google-doc-document_google-doc-document.pdf");
    ASSERT_TRUE(doc);
    auto fonts = collect_document_fonts(*doc);
    ASSERT_TRUE(fonts);
    std::vector<std::string> names;
    for (const auto& f : *fonts) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Arial-BoldMT", "Arial-ItalicMT", "ArialMT"}));
    // The last entry is ArialMT, because '-' sorts before 'M'. The check depends on that order.
    const DocumentFont& arial = fonts->back();
    ASSERT_TRUE(arial.char_to_glyph.contains('E'));
    // The same code that the decoding test above reads as 'E' in this document, here looked up in
    // the other direction.
    EXPECT_EQ(arial.char_to_glyph.at('E'), 0x28);
    EXPECT_FALSE(arial.glyph_widths.empty());
  }
}

}  // namespace
}  // namespace pdf_kolim
