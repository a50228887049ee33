/*
 * Renders a figure as a block of its own and, for the other tags it is given, the content as an
 * emphasized caption. Both block forms first render the children into a separate string, so the
 * result can be trimmed and tested for emptiness before it is added to the output.
 */
#include "converter/block/block_handlers.h"
#include "converter/handler_helpers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// Images on their own lines or after a space stand side by side.
std::string join_image_runs(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a blank directly before "![" is dropped: "![a](x)\n![b](y)" becomes "![a](x)![b](y)",
    // while of two line feeds before an image the first one stays.
    if ((text[i] == '\n' || text[i] == ' ') && text.substr(i + 1).starts_with("![")) continue;
    joined += text[i];
  }
  return joined;
}

std::string_view trim_blank_and_line_feeds(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string render_children(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string text;
  ConversionContext child = ctx;
  // The children write to a new string, so a position in the caller's output does not apply to
  // them.
  child.block_start = 0;
  walk_children(node, doc, text, options, child, depth, dom);
  // A backslash is not white space, so the callers' trims would leave one at the end, where it
  // would escape the closing "*" of a caption.
  if (options.newline_style == NewlineStyle::Backslash) trailing_hard_breaks_to_newlines(text, 0);
  return text;
}

void render_figure(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                   const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                   const DomContext& dom) {
  if (tag == "figure") {
    if (ctx.inline_) {
      walk_children(node, doc, out, options, ctx, depth, dom);
      return;
    }
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n\n";
    const std::string text = join_image_runs(render_children(node, doc, options, ctx, depth, dom));
    const std::string_view trimmed = trim_blank_and_line_feeds(text);
    if (trimmed.empty()) return;
    out += trimmed;
    out += "\n\n";
    return;
  }
  const std::string text = render_children(node, doc, options, ctx, depth, dom);
  const std::string_view caption = trim_white_space(text);
  if (caption.empty()) return;
  if (!out.empty()) {
    // After a closing fence one more line feed makes the blank line. In the other case "text" gets
    // two line feeds and "text\n" gets one.
    if (out.size() > 3 && out.ends_with("```\n")) {
      out += '\n';
    } else {
      trim_trailing_blanks(out);
      if (!out.ends_with("\n\n")) out += out.ends_with('\n') ? "\n" : "\n\n";
    }
  }
  out += '*';
  out += caption;
  out += "*\n\n";
}

}  // namespace vornet
