#pragma once
// Glyph names of an sfnt font program by glyph id: the post table's names
// (formats 1 and 2), else the charset of its `CFF ` table.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::fonts {

class ProgramGlyphNames;

// The program's face, post table and charset, opened once so that each
// name is then one lookup. Names view the program or constant tables. The
// error is the face's when the program cannot be opened.
std::expected<std::shared_ptr<const ProgramGlyphNames>, std::string> open_program_glyph_names(
    std::string_view program);
// The usable name of glyph `gid`: none for a glyph without a name, with an
// empty one or ".notdef", and past the glyphs either table can name.
std::optional<std::string_view> program_glyph_name(const ProgramGlyphNames& names, std::size_t gid);
// One entry per glyph (maxp's count, or the CFF CharStrings count for a
// face with a `CFF ` table), each the glyph's usable name; no entries at
// all when no glyph has one.
std::vector<std::optional<std::string_view>> program_glyph_name_table(const ProgramGlyphNames& names);

}  // namespace pdf_kolim::fonts
