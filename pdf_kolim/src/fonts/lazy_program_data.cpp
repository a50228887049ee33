#include "pdf_kolim/fonts/lazy_program_data.h"

#include "fonts/program_glyph_names.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {
constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";
}  // namespace

std::optional<TrueTypeCmap> extract_truetype_cmap(const FontInfo& font) {
  if (!font.has_truetype_program || !font.font_program || font.font_program->empty()) return std::nullopt;
  auto cmap = parse_truetype_cmap(font.font_program->view());
  if (!cmap) {
    LOG_WARN(kTarget, "Font '{}': TrueType cmap extraction failed: {}", font.base_font, cmap.error());
    return std::nullopt;
  }
  if (cmap->glyph_to_unicode.empty()) return std::nullopt;
  LOG_INFO(kTarget, "Lazy-extracted TrueType cmap for font '{}': {} mappings", font.base_font,
           cmap->glyph_to_unicode.size());
  return std::move(*cmap);
}

std::optional<GlyphNames> load_glyph_names_by_gid(const FontInfo& font) {
  if (!font.font_program || font.font_program->empty()) return std::nullopt;
  auto names = fonts::read_program_glyph_names(font.font_program->view());
  if (!names) {
    LOG_DEBUG(kTarget, "Font '{}': embedded program not readable for glyph names: {}", font.base_font, names.error());
    return std::nullopt;
  }
  std::size_t named = 0;
  for (const auto& name : *names) named += name.has_value();
  if (named == 0) {
    LOG_DEBUG(kTarget, "Font '{}': embedded program has no usable glyph names (post Format 3 or stripped)",
              font.base_font);
    return std::nullopt;
  }
  LOG_INFO(kTarget, "Font '{}': cached {} embedded glyph names (post/charset) for \u00a79.10.2 Priority 3c fallback",
           font.base_font, named);
  return std::move(*names);
}

const std::optional<TrueTypeCmap>& FontInfo::embedded_truetype_cmap() const {
  return truetype_cmap.get_or_init([&] { return extract_truetype_cmap(*this); });
}

const std::optional<GlyphNames>& FontInfo::embedded_glyph_names() const {
  return glyph_names_by_gid.get_or_init([&] { return load_glyph_names_by_gid(*this); });
}

std::optional<std::string_view> FontInfo::glyph_name_for_gid(std::uint16_t gid) const {
  const auto& names = embedded_glyph_names();
  if (!names || gid >= names->size() || !(*names)[gid]) return std::nullopt;
  return *(*names)[gid];
}

void FontInfo::set_truetype_cmap(TrueTypeCmap cmap) {
  truetype_cmap.replace(std::optional<TrueTypeCmap>(std::move(cmap)));
  char_cache = std::make_shared<CharCache>();
}

}  // namespace pdf_kolim
