/*
 * Renders container elements to Markdown by appending to the caller's out, with blank lines
 * between blocks. handle_section_element picks a renderer by tag; captions and head content have
 * their own entry points. Some paths render the children into a separate string first, so that an
 * element with only white space inside adds nothing, while others walk straight into out. Where
 * ctx.inline_ is set, the block spacing is left out.
 */
#include "converter/block/block_handlers.h"
#include "converter/handler_helpers.h"
#include "converter/inline/inline_handlers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// True while out still lacks a closing blank line. That includes empty text, so callers check for
// empty first to avoid leading newlines.
bool blank_after(std::string_view out) { return out.size() == 1 || !out.ends_with("\n\n"); }

void render_sectioning_block(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                             const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  // Rendered apart from out, because the separator before the block may be written only once the
  // content is known not to be blank.
  const std::string text = render_children(node, doc, options, ctx, depth, dom);
  if (trim_white_space(text).empty()) return;
  if (!out.empty() && blank_after(out)) out += "\n\n";
  out += text;
  // Tops the ending up to two newlines: "a" gains two, "a\n" gains one and "a\n\n" none.
  if (!text.ends_with('\n')) out += "\n\n";
  else if (text.size() == 1 || !text.ends_with("\n\n")) out += '\n';
}

void render_menu(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // Both options and context are copied, so the dash bullet and the list state reach only this
  // menu's children. Clearing the ordered state keeps a menu nested in a numbered list from
  // passing that numbering on.
  HtmlOptions dashes = options;
  dashes.bullets = "-";
  ConversionContext child = ctx;
  child.ordered_item_number = 0;
  child.in_ordered_list = false;
  child.in_list = true;
  const std::size_t before = out.size();
  walk_children(node, doc, out, dashes, child, depth, dom);
  if (ctx.inline_) {
    while (out.ends_with('\n')) out.pop_back();
  } else if (out.size() > before) {
    // Reached only if the children wrote something; an empty menu leaves out as it was.
    ensure_blank_line(out);
  }
}

void handle_interactive_block(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                              const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                              const DomContext& dom) {
  if (tag == "summary") {
    ConversionContext child = ctx;
    // The markers are added below, around the whole summary, so the children are told that they
    // already stand in strong text.
    if (!ctx.inline_ && !ctx.in_strong) child.in_strong = true;
    const std::string text = render_children(node, doc, options, child, depth, dom);
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return;
    if (ctx.inline_) {
      out += trimmed;
      return;
    }
    const std::string marker = symbol_text(options, 2);
    out += marker;
    out += trimmed;
    out += marker;
    out += "\n\n";
    return;
  }
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  if (tag == "dialog") {
    // Marks where the dialog's own output begins, so the trimming below cannot eat spaces written
    // by earlier elements.
    const std::size_t start = out.size();
    walk_children(node, doc, out, options, ctx, depth, dom);
    while (out.size() > start && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    if (out.size() > start && !out.ends_with("\n\n")) out += out.ends_with('\n') ? "\n" : "\n\n";
    return;
  }
  // Remaining case, details: trimmed at both ends, unlike the sectioning blocks, which keep their
  // text as rendered.
  const std::string text = render_children(node, doc, options, ctx, depth, dom);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  if (!out.empty() && blank_after(out)) out += "\n\n";
  out += trimmed;
  out += "\n\n";
}

}  // namespace

void handle_section_element(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                            const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                            const DomContext& dom) {
  if (tag == "q") {
    handle_inline_semantic(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "figure" || tag == "figcaption") {
    render_figure(tag, node, doc, out, options, ctx, depth, dom);
  } else if (tag == "menu") {
    render_menu(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "dialog" || tag == "details" || tag == "summary") {
    handle_interactive_block(tag, node, doc, out, options, ctx, depth, dom);
  } else {
    // Any tag not matched above lands here, not just the sectioning names.
    render_sectioning_block(node, doc, out, options, ctx, depth, dom);
  }
}

void handle_caption(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string text;
  walk_children(node, doc, text, options, ctx, depth, dom);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  out += '*';
  for (char c : trimmed) {
    // Hyphens are escaped one by one: "A-B" is written as "*A\-B*".
    if (c == '-') out += '\\';
    out += c;
  }
  out += "*\n\n";
}

void handle_script_style_head(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                              const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                              const DomContext& dom) {
  // Script and style end here and write nothing.
  if (tag != "head") return;
  for (NodeId c : doc.children(node)) {
    if (!doc.is_element(c)) continue;
    const auto name = dom.tag_name(c, doc);
    if (name && (*name == "p" || *name == "div" || *name == "body" || *name == "main" || *name == "article" ||
                 *name == "section")) {
      // One matching direct child is enough to walk the whole head, siblings included. Returning
      // at once keeps a second match from writing it all again.
      walk_children(node, doc, out, options, ctx, depth, dom);
      return;
    }
  }
}

}  // namespace vornet
