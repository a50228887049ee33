#pragma once
// The first raw-HTML pass: closed script and style elements cut out whole,
// JSON-LD scripts and everything inside SVG kept. Also the searches and
// tests the other passes share: script / style end tags, the JSON-LD test
// and SVG tag tracking.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/utility/preprocessing/pass_search.h"
#include "text/cow_text.h"

namespace vornet {

CowText strip_script_style(std::string_view text);

// `tag`: a script start tag from '<' through '>'; true when its `type`
// attribute declares JSON-LD ("application/ld+json", parameters allowed).
bool is_json_ld_script_tag(std::string_view tag);

namespace preprocessing {

// When an SVG start or end tag begins at the '<' at `i`: raises or lowers
// `svg_depth` (never below 0) and returns the position after the tag; else
// npos and the depth is left alone.
std::size_t track_svg_tag(PassSearch& search, std::size_t i, std::uint32_t& svg_depth);

// The position after the first end tag of the search's element at or after
// `from`, looked for no further than the script / style search bound; npos
// when there is none.
std::size_t find_close_tag(CloseTagSearch& search, std::size_t from);

}  // namespace preprocessing
}  // namespace vornet
