/*
 * Writes keyboard and sample elements as code spans: the children are rendered as code, white
 * space is normalized, the edges are split off and the body goes into the span.
 */
#include "converter/handlers/code_block.h"
#include "converter/inline/inline_handlers.h"
#include "converter/walk.h"
#include "text/whitespace.h"

namespace vornet {

void handle_code_like_inline(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                             const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                             const DomContext& dom) {
  if (!doc.is_element(node) || (tag != "kbd" && tag != "samp")) return;
  std::string content;
  if (ctx.in_code) {
    walk_children(node, doc, content, options, ctx, depth, dom);
  } else {
    ConversionContext code_ctx = ctx;
    // Tells the handlers below to leave out their markers, which a code span would show literally.
    code_ctx.in_code = true;
    walk_children(node, doc, content, options, code_ctx, depth, dom);
  }
  if (content.empty()) return;
  const CowText normalized = normalize_whitespace_cow(content);
  const Chomped parts = chomp_inline(normalized.view());
  // With no body there is nothing to delimit, so just the edges are written.
  if (parts.body.empty()) {
    out += parts.prefix;
    out += parts.suffix;
    return;
  }
  out += parts.prefix;
  // A backtick inside must not end the span: the inline-code delimiter rule.
  append_code_span(out, parts.body);
  push_unless_blank_follows(out, parts.suffix, true, node, doc, dom);
}

}  // namespace vornet
