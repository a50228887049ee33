// The fonts of a whole document: its embedded programs by family, and the
// family behind every font resource name page by page.
#include <algorithm>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"

namespace pdf_kolim {
namespace {

std::string_view family_of(std::string_view base_font) {
  const std::size_t plus = base_font.find('+');
  return plus == std::string_view::npos ? base_font : base_font.substr(plus + 1);
}

// The page's fonts bound into a fresh extractor; none when the page or its
// fonts cannot be read.
std::optional<PageFontMap> page_fonts(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  if (!page || !page->dict()) return std::nullopt;
  Object resources{Dictionary{}};
  if (const Object* value = page->dict()->get("Resources")) {
    if (auto ref = value->as_reference()) {
      if (auto loaded = doc.load_object(*ref)) resources = std::move(*loaded);
    } else {
      resources = *value;
    }
  }
  TextExtractor extractor;
  extractor.set_document(&doc);
  if (!doc.load_page_fonts(resources, extractor)) return std::nullopt;
  return extractor.fonts();
}

}  // namespace

PdfResult<std::vector<std::pair<std::string, std::string>>> PdfDocument::embedded_font_programs() {
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::map<std::string, std::string, std::less<>> programs;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto fonts = page_fonts(*this, i);
    if (!fonts) continue;
    for (const auto& [name, font] : *fonts) {
      if (!font || !font->font_program || font->font_program->view().empty()) continue;
      const std::string_view program = font->font_program->view();
      const std::string_view family = family_of(font->base_font);
      auto it = programs.find(family);
      if (it == programs.end()) {
        programs.emplace(std::string(family), std::string(program));
      } else if (program.size() > it->second.size() || (program.size() == it->second.size() && program > it->second)) {
        it->second = std::string(program);
      }
    }
  }
  return std::vector<std::pair<std::string, std::string>>(programs.begin(), programs.end());
}

PdfResult<std::vector<std::map<std::string, std::string>>> PdfDocument::document_fonts() {
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<std::map<std::string, std::string>> out;
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::map<std::string, std::string> families;
    if (auto fonts = page_fonts(*this, i)) {
      for (const auto& [name, font] : *fonts) {
        if (font) families.emplace(name, std::string(family_of(font->base_font)));
      }
    }
    out.push_back(std::move(families));
  }
  return out;
}

}  // namespace pdf_kolim
