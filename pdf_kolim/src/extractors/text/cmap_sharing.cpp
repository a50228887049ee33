// Subsets of one TrueType font on a page: a Type0 Identity subset without
// a program borrows the cmap of the sibling subset with the largest one.
#include <map>
#include <set>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

struct Donor {
  std::size_t entries = 0;
  const TrueTypeCmap* cmap = nullptr;  // lives in the donor font, held by the map
  std::string base_font;
};

bool identity_encoded(const FontInfo& font) {
  if (std::holds_alternative<font_encoding::Identity>(font.encoding)) return true;
  const auto* standard = std::get_if<font_encoding::Standard>(&font.encoding);
  return standard && standard->name.find("Identity") != std::string::npos;
}

// A Type0 Identity font without a cmap of its own.
bool may_borrow_truetype_cmap(const FontInfo& font) {
  return font.subtype == "Type0" && identity_encoded(font) && !font.embedded_truetype_cmap();
}

}  // namespace

void TextExtractor::share_truetype_cmaps() {
  // A font borrows only from another entry of the same name, and reading a
  // font's cmap decodes its whole program: names met once are not read.
  std::map<std::string_view, std::size_t, std::less<>> entries_by_name;
  for (const auto& [name, font] : page_fonts_)
    if (font) ++entries_by_name[strip_subset_prefix(font->base_font)];
  std::set<std::string_view, std::less<>> wanted;
  for (const auto& [name, font] : page_fonts_) {
    if (!font) continue;
    const std::string_view key = strip_subset_prefix(font->base_font);
    if (entries_by_name[key] > 1 && may_borrow_truetype_cmap(*font)) wanted.insert(key);
  }
  if (wanted.empty()) return;
  std::map<std::string, Donor, std::less<>> donors;
  for (const auto& [name, font] : page_fonts_) {
    if (!font || !wanted.contains(strip_subset_prefix(font->base_font))) continue;
    const auto& cmap = font->embedded_truetype_cmap();
    if (!cmap) continue;
    const std::size_t entries = cmap->glyph_to_unicode.size();
    const std::string key(strip_subset_prefix(font->base_font));
    auto it = donors.find(key);
    if (it == donors.end()) {
      donors.emplace(key, Donor{entries, &*cmap, font->base_font});
    } else if (entries > it->second.entries ||
               (entries == it->second.entries && font->base_font < it->second.base_font)) {
      it->second = Donor{entries, &*cmap, font->base_font};
    }
  }
  if (donors.empty()) return;
  for (auto& [name, font] : page_fonts_) {
    if (!font) continue;
    auto it = donors.find(strip_subset_prefix(font->base_font));
    if (it == donors.end() || !may_borrow_truetype_cmap(*font)) continue;
    LOG_INFO(kTarget, "Sharing TrueType cmap ({} entries) to '{}' (Identity-H, no embedded font)", it->second.entries,
             font->base_font);
    // The font may also sit in a document or process cache: change a copy.
    auto copy = std::make_shared<FontInfo>(*font);
    copy->set_truetype_cmap(*it->second.cmap);
    if (current_font_ == font) current_font_ = copy;
    font = std::move(copy);
  }
}

}  // namespace pdf_kolim
