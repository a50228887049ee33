#pragma once
// Measures of inline runs that the builders share: blankness and plain text.
#include <span>
#include <string>

#include "dovrel/model.h"

namespace dovrel {

// Text or math that trims to nothing, a line break, an anchor, or a link
// without a target text whose children are all blank.
bool inline_is_blank(const Inline& in);

// Appends the plain text of the inlines: texts, image alt texts, TeX, "\n"
// per line break, "[ ]" / "[x]" per checkbox, link children; anchors and
// note references add nothing.
void append_plain_text(std::span<const Inline> inlines, std::string& out);

}  // namespace dovrel
