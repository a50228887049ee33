#pragma once
// Text nodes of the tree walk: white space between nodes kept only where it
// separates words, line ends turned into spaces or line breaks by context,
// list continuation indents, and Markdown escaping.
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// `text`: the node's raw text, valid UTF-8 (the walk replaces invalid
// sequences first). Clears the shared document-start flag when it writes
// content.
void handle_text_node(std::string_view text, NodeId node, const ParsedDocument& doc, std::string& out,
                      const HtmlOptions& options, const ConversionContext& ctx, const DomContext& dom);

// The node's parent is an inline element followed by an inline sibling.
bool parent_continues_inline(NodeId node, const ParsedDocument& doc, const DomContext& dom);

}  // namespace vornet
