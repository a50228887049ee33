/*
 * Prepares font data for a page: it lists a font dictionary's entries, filters out fonts already
 * named in a set, looks up a display name per span, and passes the page index to the extractor.
 */
#include "document/spans/page_font_setup.h"

namespace pdf_kolim {

std::vector<FontRefEntry> font_ref_entries(const Dictionary& fonts) {
  std::vector<FontRefEntry> out;
  out.reserve(fonts.size());
  for (const auto& [name, value] : fonts) out.push_back(FontRefEntry{name, value.as_reference()});
  return out;
}

std::vector<std::pair<std::string, SharedFontInfo>> fonts_not_in_set(
    std::span<const std::pair<std::string, SharedFontInfo>> fonts, const std::set<std::string, std::less<>>& names) {
  std::vector<std::pair<std::string, SharedFontInfo>> out;
  for (const auto& [name, font] : fonts)
    if (!names.contains(name)) out.emplace_back(name, font);
  return out;
}

std::vector<std::optional<std::string>> span_font_display_names(
    std::span<const TextSpan> spans, const std::map<std::string, SharedFontInfo, std::less<>>& fonts) {
  std::vector<std::optional<std::string>> out;
  out.reserve(spans.size());
  for (const TextSpan& span : spans) {
    const auto it = fonts.find(span.font_name);
    // The order guards each step: the font must be found and non-null before its display name is
    // read. An unknown font, a missing name and an empty name all give nullopt, so out[k] still
    // belongs to spans[k].
    if (it != fonts.end() && it->second && it->second->display_name && !it->second->display_name->empty()) {
      out.emplace_back(*it->second->display_name);
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

void set_root_page_scope(TextExtractor& extractor, std::uint32_t page_index) {
  extractor.set_page_index(page_index);
}

}  // namespace pdf_kolim
