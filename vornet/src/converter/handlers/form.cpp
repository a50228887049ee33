/*
 * Writes form elements as plain Markdown text, choosing the layout by tag name. Some tags have
 * their content rendered apart, trimmed and dropped when empty; others let the children write
 * straight to the output and add line feeds afterwards. In inline context the separating line
 * feeds are left out, so the text can stand within a line. The result tells the caller whether the
 * tag was handled, not whether anything was written.
 */
#include "converter/block/block_handlers.h"
#include "converter/inline/inline_handlers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

std::string content_of(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                       const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string text;
  walk_children(node, doc, text, options, ctx, depth, dom);
  return std::string(trim_white_space(text));
}

// Children in place, then `ending` when they wrote something.
void children_then(std::string_view ending, NodeId node, const ParsedDocument& doc, std::string& out,
                   const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                   const DomContext& dom) {
  // Comparing sizes shows whether the children wrote anything, so an empty control leaves no stray
  // blank lines.
  const std::size_t before = out.size();
  walk_children(node, doc, out, options, ctx, depth, dom);
  if (out.size() > before && !ctx.inline_) out += ending;
}

}  // namespace

bool render_form_control(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                         const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                         const DomContext& dom) {
  if (tag == "form" || tag == "fieldset") {
    if (ctx.inline_) {
      walk_children(node, doc, out, options, ctx, depth, dom);
      return true;
    }
    // Rendered before the separator is written, so an empty form leaves the output as it was.
    const std::string text = content_of(node, doc, options, ctx, depth, dom);
    if (text.empty()) return true;
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n\n";
    out += text;
    out += "\n\n";
  } else if (tag == "label") {
    const std::string text = content_of(node, doc, options, ctx, depth, dom);
    if (text.empty()) return true;
    out += text;
    if (!ctx.inline_) out += "\n\n";
  } else if (tag == "input") {
  } else if (tag == "meter" || tag == "textarea" || tag == "button" || tag == "output" || tag == "progress") {
    children_then("\n\n", node, doc, out, options, ctx, depth, dom);
  } else if (tag == "select" || tag == "datalist") {
    // Outside inline context each option that has text ends its own line, so "a\nb\n" plus this
    // one line feed closes the list with a blank line.
    children_then("\n", node, doc, out, options, ctx, depth, dom);
  } else if (tag == "legend") {
    ConversionContext child = ctx;
    // The marker written below already makes the legend strong, so the children are told that they
    // stand in strong text. Inline, no marker is written and the flag keeps its value.
    if (!ctx.inline_) child.in_strong = true;
    const std::string text = content_of(node, doc, options, child, depth, dom);
    if (text.empty()) return true;
    if (ctx.inline_) {
      out += text;
      return true;
    }
    const std::string marker = symbol_text(options, 2);
    out += marker;
    out += text;
    out += marker;
    out += "\n\n";
  } else if (tag == "option") {
    const std::string text = content_of(node, doc, options, ctx, depth, dom);
    if (text.empty()) return true;
    // The presence of the attribute counts, whatever its value: a selected "Red" becomes "* Red",
    // or plain "Red" inline.
    if (doc.find_attribute(node, "selected") && !ctx.inline_) out += "* ";
    out += text;
    if (!ctx.inline_) out += '\n';
  } else if (tag == "optgroup") {
    // A missing or empty label writes no marker pair; the options follow in either case.
    if (const Attribute* label = doc.find_attribute(node, "label"); label && !label->value.empty()) {
      const std::string marker = symbol_text(options, 2);
      out += marker;
      out += label->value;
      out += marker;
      out += '\n';
    }
    walk_children(node, doc, out, options, ctx, depth, dom);
  } else {
    // Reached with the output untouched. A known tag without content returns true instead, since
    // it needs no other handling.
    return false;
  }
  return true;
}

}  // namespace vornet
