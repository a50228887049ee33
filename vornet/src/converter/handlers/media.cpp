/*
 * Reduces embedded media to what Markdown can show: a link to the address of a player or frame,
 * and the img of a picture. For players the link comes first and the remaining children follow as
 * fallback content. Breaks between these parts are written outside paragraphs and inline content
 * only.
 */
#include "converter/block/block_handlers.h"
#include "converter/inline/link.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/link_label_escape.h"
#include "text/link_target.h"
#include "text/node_text.h"
#include "text/trim.h"

namespace vornet {

namespace {

bool named(const ParsedDocument& doc, NodeId node, std::string_view name) {
  return doc.is_element(node) && doc.tag_name(node) == name;
}

// The media address as a link, label and destination alike; true when
// something was written.
bool write_media_link(std::string_view source, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx) {
  const CowText decoded = decode_node_text(source);
  const CowText target = markdown_link_target(decoded.view());
  // Tested before anything is written, so that the callers add no break for an address that comes
  // out empty.
  if (target.view().empty()) return false;
  SharedSlots& shared = *ctx.shared;
  ReferenceCollector* collector = shared.references ? &*shared.references : nullptr;
  // The address serves as its own label, with brackets escaped there because they could end the
  // label early.
  write_link(out, escape_link_brackets(target.view()).view(), target.view(), std::nullopt, target.view(), options,
             collector);
  shared.at_document_start = false;
  return true;
}

void block_break(std::string& out, const ConversionContext& ctx) {
  // A blank line here would split the paragraph or line that the media stands in.
  if (!ctx.in_paragraph && !ctx.inline_) out += "\n\n";
}

}  // namespace

void render_media(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string_view source;
  if (const Attribute* src = doc.find_attribute(node, "src"); src && !src->value.empty()) {
    source = src->value;
  } else {
    // Used when the element's own src is missing or empty. The loop ends at the first source
    // child, whether or not that child has a src, so later alternatives are not looked at.
    for (NodeId c : doc.children(node)) {
      if (!named(doc, c, "source")) continue;
      if (const Attribute* s = doc.find_attribute(c, "src")) source = s->value;
      break;
    }
  }
  if (!source.empty() && write_media_link(source, out, options, ctx)) block_break(out, ctx);

  std::string fallback;
  // Source children are left out, as they name addresses rather than content. The rest is gathered
  // apart so that it can be trimmed as a whole before it follows the link.
  for (NodeId c : doc.children(node))
    if (!named(doc, c, "source")) walk_node(c, doc, fallback, options, ctx, depth + 1, dom);
  if (fallback.empty()) return;
  out += trim_white_space(fallback);
  block_break(out, ctx);
}

void render_iframe(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                   const ConversionContext& ctx) {
  const Attribute* src = doc.find_attribute(node, "src");
  // A missing src, or one that leaves no target, writes neither link nor break.
  if (src && write_media_link(src->value, out, options, ctx)) block_break(out, ctx);
}

void render_picture(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // The first img child stands for the whole picture and goes through the ordinary walk. Other
  // children are passed over, and without an img nothing is written.
  for (NodeId c : doc.children(node)) {
    if (!named(doc, c, "img")) continue;
    walk_node(c, doc, out, options, ctx, depth + 1, dom);
    return;
  }
}

}  // namespace vornet
