#pragma once
// Glyph names to Unicode: the Adobe Glyph List (4,281 names, each to its
// first code point), the uniXXXX / uXXXX[XX] conventions, ligature names
// and a few symbol-font names the list lacks. All tables are constant.
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim {

// The Adobe Glyph List alone: exact, case-sensitive.
std::optional<char32_t> glyph_list_lookup(std::string_view name);

// The glyph list, the extra symbol names, uniXXXX, uXXXX[XX], the first
// piece of an underscore ligature name, then `map_glyph_to_unicode`. Logs
// unknown names at debug level.
std::optional<char32_t> lookup_glyph_name(std::string_view name);

// The text extractor's mapper: the glyph list, the part before the first
// full stop, then uniXXXX and uXXXX[XX] with control characters refused.
// Never logs.
std::optional<std::string> map_glyph_to_unicode(std::string_view name);

}  // namespace pdf_kolim
