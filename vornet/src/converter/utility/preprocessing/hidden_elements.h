#pragma once
// The raw-HTML pass that cuts out every element hidden by its own start tag
// (see hidden_tests.h), with everything up to its matching end tag.
#include <cstddef>
#include <string>
#include <string_view>

#include "converter/utility/preprocessing/pass_search.h"
#include "text/cow_text.h"

namespace vornet {

CowText remove_hidden_elements(std::string_view text);
// The same pass on a text the caller owns, edited in its own buffer; true
// when it changed.
bool remove_hidden_elements_in_place(std::string& text);

// `tag`: a start tag's text; `name`: its name. True when the tag ends with
// "/>" or the name is br, hr, img or input.
bool is_self_closing_tag(std::string_view tag, std::string_view name);

namespace preprocessing {

// For the start tag at `start` whose '>' is followed by `after`: the
// position after the matching end tag, counting nested elements of the same
// name and stepping over comments, CDATA sections and script / style
// contents; `after` when the element has no content of its own or no
// matching end tag is found.
std::size_t find_element_end(PassSearch& search, CloseTagSearch& script_end, CloseTagSearch& style_end,
                             std::size_t start, std::size_t after);

}  // namespace preprocessing
}  // namespace vornet
