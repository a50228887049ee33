#pragma once
// What a font record draws from its embedded program only when a code
// needs it: the TrueType cmap of a FontFile2 program, and the names of the
// program's glyphs by glyph id (post table, then the CFF charset). Each is
// built once per record through FontInfo's accessors (which also decode a
// deferred program and read its CID-keyed charset); these are the builds.
#include <optional>

#include "pdf_kolim/fonts/font_info.h"

namespace pdf_kolim {

// The FontFile2 program's cmap when it maps at least one glyph.
std::optional<TrueTypeCmap> extract_truetype_cmap(const FontInfo& font);
// One entry per glyph id, when at least one glyph has a usable name.
std::optional<GlyphNames> load_glyph_names_by_gid(const FontInfo& font);

}  // namespace pdf_kolim
