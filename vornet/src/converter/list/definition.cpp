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

}  // namespace

void handle_definition_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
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
