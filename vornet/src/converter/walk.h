#pragma once
// The tree walk: converts one node and, through the element handlers, its
// subtree. Every handler takes the common arguments in this order: node,
// document, output, options, context, depth, node tables.
#include <cstdint>
#include <string>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

void walk_node(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
               const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// Walks every child of `node` in order at depth + 1 with `ctx`.
void walk_children(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                   const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

}  // namespace vornet
