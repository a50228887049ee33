/*
 * Derives data from a font's embedded program on demand and keeps the results in lazily filled
 * cells of FontInfo. Everything starts from FontInfo::program(), which chooses between bytes
 * already present and a deferred program that must be decoded. The parsers for the cmap, the CFF
 * charset and the glyph names then work on a view of those bytes. Failures are logged or passed
 * over and become empty results, so callers see missing data and not errors.
 */
#include "pdf_kolim/fonts/lazy_program_data.h"

#include "fonts/program_glyph_names.h"
#include "pdf_kolim/fonts/cff_encoding.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {
constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";
}  // namespace

std::optional<TrueTypeCmap> extract_truetype_cmap(const FontInfo& font) {
  const auto& program = font.program();
  if (!font.has_truetype_program || !program || program->empty()) return std::nullopt;
  auto cmap = parse_truetype_cmap(program->view());
  if (!cmap) {
    LOG_WARN(kTarget, "Font '{}': TrueType cmap extraction failed: {}", font.base_font, cmap.error());
    return std::nullopt;
  }
  // A cmap that parsed but has no mappings is reported as none, so a caller that gets a value can
  // count on at least one mapping.
  if (cmap->glyph_to_unicode.empty()) return std::nullopt;
  LOG_INFO(kTarget, "Lazy-extracted TrueType cmap for font '{}': {} mappings", font.base_font,
           cmap->glyph_to_unicode.size());
  return std::move(*cmap);
}

namespace {

// The record's glyph-name reader with the messages of its names, opened
// once; none without a readable program.
const std::shared_ptr<const fonts::ProgramGlyphNames>& names_reader(const FontInfo& font) {
  // The table of all names and the lookup of a single glyph share this reader, so the program is
  // opened for both at once. Null is a valid stored result, and both users test for it.
  return font.glyph_name_reader.get_or_init([&]() -> std::shared_ptr<const fonts::ProgramGlyphNames> {
    const auto& program = font.program();
    if (!program || program->empty()) return nullptr;
    auto names = fonts::open_program_glyph_names(program->view());
    if (!names) {
      LOG_DEBUG(kTarget, "Font '{}': embedded program not readable for glyph names: {}", font.base_font, names.error());
      return nullptr;
    }
    // Only the messages count the names, which walks every glyph.
    if (platform::log::enabled(platform::log::Level::Info)) {
      std::size_t named = 0;
      // A glyph without a name still has an entry in the table, so has_value() is added up instead
      // of taking the table's size.
      for (const auto& name : fonts::program_glyph_name_table(**names)) named += name.has_value();
      if (named == 0) {
        LOG_DEBUG(kTarget, "Font '{}': embedded program has no usable glyph names (post Format 3 or stripped)",
                  font.base_font);
      } else {
        LOG_INFO(kTarget, "Font '{}': cached {} embedded glyph names (post/charset) for \u00a79.10.2 Priority 3c fallback",
                 font.base_font, named);
      }
    }
    return std::move(*names);
  });
}

}  // namespace

std::optional<GlyphNames> load_glyph_names_by_gid(const FontInfo& font) {
  const auto& reader = names_reader(font);
  if (!reader) return std::nullopt;
  auto names = fonts::program_glyph_name_table(*reader);
  if (names.empty()) return std::nullopt;
  return names;
}

const std::optional<platform::SharedBytes>& FontInfo::program() const {
  // Bytes in font_program take precedence over a deferred program. With neither, the empty
  // font_program itself is returned, which lets the function give a reference in every case.
  if (font_program || !deferred_program) return font_program;
  return decoded_program.get_or_init([&] { return decode_deferred_program(*deferred_program); }).program;
}

// An empty map stands for several cases alike: not a Type0 font, no program, a charset that could
// not be read, or one without entries.
const SortedMap<std::uint16_t, std::uint16_t>& FontInfo::cff_cid_to_gid() const {
  return cff_cid_gids.get_or_init([&] {
    SortedMap<std::uint16_t, std::uint16_t> out;
    if (!is_type0() || !program()) return out;
    if (auto map = read_cff_cid_to_gid(program()->view()); map && !map->empty()) {
      LOG_DEBUG(kTarget, "Font '{}': CID-keyed CFF, {} CID->GID entries from the charset", base_font, map->size());
      out = std::move(*map);
    }
    return out;
  });
}

const std::optional<TrueTypeCmap>& FontInfo::embedded_truetype_cmap() const {
  return truetype_cmap.get_or_init([&] {
    // A CIDFontType2 descendant's cmap, read where the eager loader would
    // have set it; otherwise the record's own extraction.
    if (!font_program && deferred_program) {
      (void)program();
      // The program() call above must come first: it fills decoded_program, which is dereferenced
      // here without a check. If the deferred program yields no cmap, control falls through to the
      // general extraction.
      if (auto cmap = deferred_truetype_cmap(*deferred_program, *decoded_program.get())) return cmap;
    }
    return extract_truetype_cmap(*this);
  });
}

const std::optional<GlyphNames>& FontInfo::embedded_glyph_names() const {
  return glyph_names_by_gid.get_or_init([&] { return load_glyph_names_by_gid(*this); });
}

std::optional<std::string_view> FontInfo::glyph_name_for_gid(std::uint16_t gid) const {
  // One lookup in the program's tables: the few names asked make no table
  // of every glyph.
  const auto& reader = names_reader(*this);
  if (!reader) return std::nullopt;
  return fonts::program_glyph_name(*reader, gid);
}

void FontInfo::set_truetype_cmap(TrueTypeCmap cmap) {
  // Overrides whatever the cell holds, including a cmap extracted earlier.
  truetype_cmap.replace(std::optional<TrueTypeCmap>(std::move(cmap)));
  // Characters cached under the previous cmap could be wrong now. A new cache object is installed
  // instead of emptying the old one, so other holders of the old cache do not see it change.
  char_cache = std::make_shared<CharCache>();
}

}  // namespace pdf_kolim
