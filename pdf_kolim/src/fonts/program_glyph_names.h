#pragma once
// Glyph names of an sfnt font program by glyph id: the post table's names
// (formats 1 and 2), else the charset of its `CFF ` table.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::fonts {

// One entry per glyph (maxp's count, or the CFF CharStrings count for a
// face with a `CFF ` table); empty entries for glyphs without a usable
// name (none, empty or ".notdef"), and no entries at all when no glyph has
// one. The names view `program` or constant tables. The error is the
// face's when the program cannot be opened.
std::expected<std::vector<std::optional<std::string_view>>, std::string> read_program_glyph_names(
    std::string_view program);

}  // namespace pdf_kolim::fonts
