#pragma once
// Set-up of a page's fonts for the text extractor: the font dictionary's
// entries with their references, the loaded fonts a document cache does
// not hold yet, the display names spans take, and the page's root
// marked-content scope.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct FontRefEntry {
  std::string_view name;
  std::optional<ObjectRef> reference;  // absent for a direct value
};

std::vector<FontRefEntry> font_ref_entries(const Dictionary& fonts);

// (name copy, font) for every pair whose name is not in the set, in order.
std::vector<std::pair<std::string, SharedFontInfo>> fonts_not_in_set(
    std::span<const std::pair<std::string, SharedFontInfo>> fonts, const std::set<std::string, std::less<>>& names);

// Per span: the non-empty display name of the font its name maps to.
std::vector<std::optional<std::string>> span_font_display_names(
    std::span<const TextSpan> spans, const std::map<std::string, SharedFontInfo, std::less<>>& fonts);

// The bottom scope of the extractor's stack becomes page `page_index`.
void set_root_page_scope(TextExtractor& extractor, std::uint32_t page_index);

}  // namespace pdf_kolim
