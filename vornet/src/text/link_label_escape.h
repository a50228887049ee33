#pragma once
// Escaping of square brackets in a link label or image alternative text,
// so that the label cannot close early or hold a nested link.
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// Brackets of a nested inline or reference link (a pair directly followed
// by "(" or "[", unless the "[" follows "!") and unmatched "]" get a
// backslash; the input itself when it holds no bracket.
CowText escape_link_brackets(std::string_view text);

}  // namespace vornet
