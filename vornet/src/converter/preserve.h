#pragma once
// Elements of the preserve-tags option, written back as raw HTML with their
// subtree instead of being converted.
#include <cstdint>
#include <string>

#include "parser/document.h"

namespace vornet {

// Children are written only while an element sits less than this many
// levels below the preserved one.
inline constexpr std::uint64_t kPreservedHtmlDepthLimit = 64;

std::string write_preserved_html(NodeId node, const ParsedDocument& doc);

// Appends one node: texts as written, comments dropped, elements with their
// attributes (others, then id, then class) and, unless void, an end tag.
void serialize_preserved_node(NodeId node, const ParsedDocument& doc, std::string& out, std::uint64_t depth);

}  // namespace vornet
