/*
 * Declares the tag dispatcher for lists and the handlers behind it, which append to the caller's
 * output and read the surrounding list state from the context. The ol and ul handlers meet in
 * walk_list_children, which prepares the context that each li reads.
 */
#pragma once
// Lists: ol, ul and their items (task items included), and dl / dt / dd.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// True after handing ol, ul, li, dl, dt or dd to its handler.
bool handle_list_element(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                         const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                         const DomContext& dom);

// Numbering begins at the start attribute, or at 1 if it is absent or no integer.
void handle_ordered_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_unordered_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                           const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
// The number, bullet depth and looseness come from ctx, not from the node, so they must be set
// before the call.
void handle_list_item(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
// Outside inline mode, a list whose content trims to nothing writes nothing.
void handle_definition_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
// dt (`description` false) and dd (true).
void handle_definition_part(NodeId node, bool description, const ParsedDocument& doc, std::string& out,
                            const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                            const DomContext& dom);

// `depth` is the list's own; children are walked at depth + 1. `start` matters only if `ordered`
// is true. Separators around the list are left to the caller.
void walk_list_children(NodeId list, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                        const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom, bool ordered,
                        bool loose, std::uint64_t child_list_depth, std::int64_t start);

}  // namespace vornet
