/*
 * Gathers the embedded fonts of a document into one record per family name. The walk goes page by
 * page through the page's Resources entry, and build_maps turns each distinct font into a
 * character-to-glyph map and a glyph width map, cached by font pointer for later pages. Fonts
 * whose names differ only in their subset prefix share a record: the first font seen decides a map
 * entry, while the largest program supplies the bytes. The result comes out in name order because
 * the records sit in a sorted map.
 */
#include "pdf_kolim/fonts/document_fonts.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

struct FontMaps {
  std::map<std::uint32_t, std::uint16_t> char_to_glyph;
  std::map<std::uint16_t, std::uint16_t> glyph_widths;
};

// Cuts through the first plus sign, so "ABCDEF+Arial" and "GHIJKL+Arial" both become "Arial" and
// meet in one record. A name without a plus stays whole.
std::string family_name(std::string_view base_font) {
  if (auto plus = base_font.find('+'); plus != std::string_view::npos) base_font.remove_prefix(plus + 1);
  return std::string(base_font);
}

// The negated test also sends NaN to 0. The upper bound is checked before the cast, since
// converting an out-of-range double to an integer is undefined. 499.5 gives 500.
std::uint16_t width_value(float w) {
  const double rounded = std::round(static_cast<double>(w));  // halves away from zero
  if (!(rounded > 0)) return 0;
  return rounded >= 65535.0 ? 65535 : static_cast<std::uint16_t>(rounded);
}

// Drops the control characters below U+0020 except tab, line feed and carriage return.
bool skipped_character(char32_t c) { return c < 0x09 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F); }

// Code to glyph id under the font's CID-to-glyph map (composite) or CFF
// code map (simple); none when there is no way to tell.
std::optional<std::uint16_t> glyph_of_code(const FontInfo& font, std::uint32_t code) {
  if (font.is_type0()) {
    if (std::holds_alternative<cid_to_gid::Identity>(font.cid_to_gid_map)) return static_cast<std::uint16_t>(code);
    if (const auto* map = std::get_if<cid_to_gid::Explicit>(&font.cid_to_gid_map)) {
      // Codes past the end of the map stand for themselves: with 10 entries, code 12 gives glyph
      // 12.
      return code < map->gids.size() ? map->gids[code] : static_cast<std::uint16_t>(code);
    }
    return std::nullopt;
  }
  if (code >= 256) return std::nullopt;
  if (!font.cff_code_to_gid) return std::nullopt;
  if (const std::uint16_t* gid = font.cff_code_to_gid->find(static_cast<std::uint8_t>(code))) return *gid;
  return std::nullopt;
}

FontMaps build_maps(const FontInfo& font) {
  FontMaps out;
  if (font.to_unicode) {
    if (auto cmap = font.to_unicode->get()) {
      // Composite fonts are probed over the two-byte range, simple fonts over one byte.
      const std::uint32_t limit = font.is_type0() ? 65536 : 256;
      for (std::uint32_t code = 0; code < limit; ++code) {
        auto text = cmap->unicode_for(code);
        if (!text || text->empty() || *text == "\uFFFD") continue;
        std::size_t pos = 0;
        // Only the first code point of a longer text becomes the key.
        const char32_t c = platform::utf8::next_code_point(*text, pos);
        if (skipped_character(c)) continue;
        // Codes are visited in ascending order, so when two give the same character the higher
        // code's glyph stays.
        if (auto gid = glyph_of_code(font, code)) out.char_to_glyph[c] = *gid;
      }
    }
  }
  if (font.cid_widths) {
    std::vector<std::pair<std::uint16_t, float>> by_cid(font.cid_widths->begin(), font.cid_widths->end());
    // With the CIDs in order, the highest CID decides the width when several share a glyph,
    // whatever order cid_widths iterates in.
    std::sort(by_cid.begin(), by_cid.end());
    for (const auto& [cid, width] : by_cid) {
      std::uint16_t gid = cid;
      // For CIDFontType0 the CID itself serves as the glyph id. Other types go through the
      // explicit map where it covers the CID.
      if (font.cid_font_type != "CIDFontType0") {
        if (const auto* map = std::get_if<cid_to_gid::Explicit>(&font.cid_to_gid_map); map && cid < map->gids.size()) {
          gid = map->gids[cid];
        }
      }
      out.glyph_widths[gid] = width_value(width);
    }
  } else if (!font.is_type0() && font.cff_code_to_gid && !font.cff_code_to_gid->empty() && font.widths && font.first_char) {
    for (std::size_t i = 0; i < font.widths->size(); ++i) {
      // Entry i of the widths belongs to code first_char + i. The sum is 64-bit so that a large
      // first_char does not wrap round to a low code.
      const std::uint64_t code = std::uint64_t{*font.first_char} + i;
      if (code > 255) break;
      if (const std::uint16_t* gid = font.cff_code_to_gid->find(static_cast<std::uint8_t>(code))) {
        out.glyph_widths[*gid] = width_value((*font.widths)[i]);
      }
    }
  }
  return out;
}

}  // namespace

// Only a failed page count is returned as an error. A page or font set that fails to load is
// skipped and the rest is still collected.
PdfResult<std::vector<DocumentFont>> collect_document_fonts(PdfDocument& doc) {
  auto pages = doc.page_count();
  if (!pages) return std::unexpected(pages.error());
  std::map<std::string, DocumentFont> records;
  std::unordered_map<const FontInfo*, FontMaps> built;  // each record's maps once per call
  for (std::uint64_t index = 0; index < *pages; ++index) {
    auto page = doc.get_page(index);
    if (!page || !page->dict()) continue;
    const Object* resources_entry = page->dict()->get("Resources");
    // An absent entry, or a reference that fails to load, leaves this empty dictionary in place.
    Object resources = Dictionary();
    if (resources_entry) {
      if (auto ref = resources_entry->as_reference()) {
        if (auto loaded = doc.load_object(*ref)) resources = std::move(*loaded);
      } else {
        resources = *resources_entry;
      }
    }
    auto fonts = load_resource_fonts(doc, resources);
    if (!fonts) continue;
    for (const auto& [resource_name, font] : *fonts) {
      if (!font->program() || font->program()->empty()) continue;
      auto it = built.find(font.get());
      if (it == built.end()) it = built.emplace(font.get(), build_maps(*font)).first;
      const std::string name = family_name(font->base_font);
      auto [slot, created] = records.try_emplace(name);
      DocumentFont& record = slot->second;
      const std::string_view program = font->program()->view();
      // A larger program replaces the stored one, and equal sizes are settled by byte comparison,
      // so the chosen bytes do not depend on the order in which the fonts turn up.
      if (created) {
        record.name = name;
        record.font_data = std::string(program);
      } else if (program.size() > record.font_data.size() ||
                 (program.size() == record.font_data.size() && program > std::string_view(record.font_data))) {
        record.font_data = std::string(program);
      }
      // try_emplace keeps what an earlier font stored, so later fonts only fill gaps.
      for (const auto& [c, gid] : it->second.char_to_glyph) record.char_to_glyph.try_emplace(c, gid);
      for (const auto& [gid, w] : it->second.glyph_widths) record.glyph_widths.try_emplace(gid, w);
    }
  }
  std::vector<DocumentFont> out;
  out.reserve(records.size());
  for (auto& [name, record] : records) out.push_back(std::move(record));
  return out;
}

}  // namespace pdf_kolim
