#pragma once
// Head metadata: the title, canonical link, base address and meta name /
// property pairs of a document's head, written as a front-matter block.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// Sorted by the keys' bytes; a later insert of a key replaces its value.
using MetadataMap = std::map<std::string, std::string, std::less<>>;

// The entries of the first head element in the node's subtree that gives
// any (depth first, document order); empty when none does.
MetadataMap extract_head_metadata(NodeId node, const ParsedDocument& doc, const HtmlOptions& options);

// "---", one "key: value" line per entry, "---", each line ending in a
// line feed. Line breaks inside keys and values become single spaces, so a
// page cannot forge entries or end the block early.
std::string render_front_matter(const MetadataMap& map);

// The block for the one-pass path, which has no tree: the head's source
// bytes [first, second) are parsed on their own. Nothing when
// extract_metadata is off, the range is absent or empty, or the head
// gives no entry.
std::optional<std::string> metadata_from_head_source(std::string_view input,
                                                     std::optional<std::pair<std::size_t, std::size_t>> head_range,
                                                     const HtmlOptions& options);

}  // namespace vornet
