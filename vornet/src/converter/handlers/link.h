#pragma once
// The a element: its content alone (no href), an autolink, a heading whose
// content is a link, or an inline / reference link.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

void handle_link(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// (level, heading node) when the link's only significant child is h1-h6.
std::optional<std::pair<std::uint8_t, NodeId>> find_heading_in_link(NodeId node, const ParsedDocument& doc,
                                                                    const DomContext& dom);

// Whether `href` begins with a URL scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":".
bool begins_with_scheme(std::string_view href);

}  // namespace vornet
