#pragma once
// Text of parsed nodes as the tree path reads it: raw bytes decoded as
// UTF-8 (invalid sequences become U+FFFD), then character references
// decoded when the text holds '&'. Also the white-space test of the
// sibling scans.
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// The decoded text; the input itself, not copied, when it is valid UTF-8
// without '&'.
CowText decode_node_text(std::string_view raw);
// Appends decode_node_text(raw) to `out`.
void append_node_text(std::string& out, std::string_view raw);

// Whether the text, decoded as UTF-8 with replacement, is empty or only
// Unicode White_Space (U+00A0 included; a written reference is content).
bool is_unicode_blank(std::string_view raw);

}  // namespace vornet
