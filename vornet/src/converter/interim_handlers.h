#pragma once
// Stand-ins for the element families whose own handlers are not in this
// build: they keep the content and set blocks apart, so that no text of a
// page is lost while those handlers are missing.
#include <cstdint>
#include <string>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// A block: a blank line before and after (none in inline mode or a table
// cell, where a space joins), the children in between.
void walk_block_in_place(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
// A table: one line per row, cells joined by a space.
void walk_table_in_place(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

}  // namespace vornet
