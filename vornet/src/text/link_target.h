#pragma once
// The destination of a Markdown link written inside an attribute value.
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// The text between the first "](" and the first ")" after it, provided a
// "[" occurs before that "](" and the destination is not empty; otherwise
// the text itself, without a copy.
CowText markdown_link_target(std::string_view text);

}  // namespace vornet
