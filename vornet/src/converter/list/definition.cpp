#include "converter/list/list_handlers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

std::string render_children(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string text;
  walk_children(node, doc, text, options, ctx, depth, dom);
  return text;
}

// Whether the walk of the list's children writes only what its terms and
// descriptions give, without reading what came before: each part renders
// into its own string, and walk_node touches the output before a part's
// handler only for exclusions and the options list_elements_go_direct
// tests.
bool parts_write_blindly(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                         const ConversionContext& ctx, const DomContext& dom) {
  if (!list_elements_go_direct(options, *ctx.shared) || !ctx.shared->excluded_nodes.empty()) return false;
  for (NodeId c : doc.children(node)) {
    const TagInfo* info = dom.name_info(c, doc);
    if (!info) return false;
    const std::string_view name = info->name;  // compared inline, not through the library
    if (name != "dt" && name != "dd") return false;
  }
  return true;
}

}  // namespace

void handle_definition_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  if (parts_write_blindly(node, doc, options, ctx, dom)) {
    // Written in place: each part is its trimmed text and a line break or
    // two, so the list's trimmed text is all of it but the last breaks.
    const bool separate = !out.empty() && (out.size() == 1 || !out.ends_with("\n\n"));
    const std::size_t start = out.size();
    if (depth + 1 < ctx.shared->depth_limit) {
      // walk_node would hand each part to its handler as it is.
      for (NodeId c : doc.children(node))
        handle_definition_part(c, std::string_view(dom.name_info(c, doc)->name) == "dd", doc, out, options, ctx,
                               depth + 1, dom);
    } else {
      walk_children(node, doc, out, options, ctx, depth, dom);
    }
    if (out.size() == start) return;
    while (out.back() == '\n') out.pop_back();
    if (separate) out.insert(start, "\n\n");
    out += "\n\n";
    return;
  }
  const std::string text = render_children(node, doc, options, ctx, depth, dom);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  if (!out.empty() && (out.size() == 1 || !out.ends_with("\n\n"))) out += "\n\n";
  out += trimmed;
  out += "\n\n";
}

void handle_definition_part(NodeId node, bool description, const ParsedDocument& doc, std::string& out,
                            const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                            const DomContext& dom) {
  const std::string text = render_children(node, doc, options, ctx, depth, dom);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  out += trimmed;
  if (!ctx.inline_) out += description ? "\n\n" : "\n";
}

}  // namespace vornet
