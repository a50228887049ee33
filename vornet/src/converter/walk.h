#pragma once
// The tree walk: converts one node and, through the element handlers, its
// subtree. Every handler takes the common arguments in this order: node,
// document, output, options, context, depth, node tables.
#include <cstdint>
#include <string>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "converter/text_node.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

void walk_node(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
               const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// Whether a child at `child_depth` that is a text may go straight to the
// text handler: it would pass walk_node's tests unchanged.
inline bool texts_go_direct(const ConversionContext& ctx, std::uint64_t child_depth) {
  return ctx.shared->source_is_utf8 && child_depth < ctx.shared->depth_limit;
}

// walk_node for a child at `child_depth`, a text straight to its handler
// when texts_go_direct said so: most children are texts, and the call's
// frame costs as much as a short text.
inline void walk_child(NodeId child, bool texts_direct, const ParsedDocument& doc, std::string& out,
                       const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t child_depth,
                       const DomContext& dom) {
  if (texts_direct && doc.is_text(child)) handle_text_node(doc.text(child), child, doc, out, options, ctx, dom);
  else walk_node(child, doc, out, options, ctx, child_depth, dom);
}

// Whether walk_node hands an element of the list family (li, dt, dd) to
// its handler as it is, once its depth and exclusion pass: no option is set
// that removes, strips, preserves or rewrites before the handler.
inline bool list_elements_go_direct(const HtmlOptions& options, const SharedSlots& shared) {
  return options.preprocessing_preset != PreprocessingPreset::Aggressive && shared.strip_tag_set.empty() &&
         shared.preserve_tag_set.empty() && options.newline_style == NewlineStyle::Spaces;
}

// Walks every child of `node` in order at depth + 1 with `ctx`.
void walk_children(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                   const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

}  // namespace vornet
