// Fuzz target: font dictionaries of a whole document. Every page's fonts
// are loaded, every one-byte code (and the first CIDs of Type0 fonts) is
// decoded and measured, and the document's font collection runs; decoded
// text is always valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/document_fonts.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "platform/utf8.h"

namespace {

void exercise(const pdf_kolim::SharedFontInfo& font) {
  std::string bytes;
  for (int code = 0; code < 256; ++code) bytes.push_back(static_cast<char>(code));
  for (int cid = 0; cid < 512; ++cid) {
    bytes.push_back(static_cast<char>(cid >> 8));
    bytes.push_back(static_cast<char>(cid));
  }
  for (bool preserve : {false, true}) {
    const std::string text = pdf_kolim::decode_text_bytes(bytes, font.get(), preserve);
    if (!platform::utf8::is_valid(text)) std::abort();
  }
  std::string out;
  (void)pdf_kolim::decode_glyph_codes(out, font, bytes);
  if (!platform::utf8::is_valid(out)) std::abort();
  for (pdf_kolim::CharCode c : pdf_kolim::char_codes(bytes, font.get())) {
    (void)font->glyph_width(static_cast<std::uint16_t>(c.code));
    if (c.length < 1 || c.length > 2) std::abort();
  }
  (void)font->space_width();
  (void)font->text_provenance();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  const std::uint64_t pages = std::min<std::uint64_t>((*doc)->page_count_or_zero(), 8);
  for (std::uint64_t i = 0; i < pages; ++i) {
    auto page = (*doc)->get_page(i);
    if (!page || !page->dict()) continue;
    const pdf_kolim::Object* resources = page->dict()->get("Resources");
    if (!resources) continue;
    auto fonts = pdf_kolim::load_resource_fonts(**doc, *resources);
    if (!fonts) continue;
    for (const auto& [name, font] : *fonts) exercise(font);
  }
  if (pages > 0) (void)pdf_kolim::collect_document_fonts(**doc);
  return 0;
}
