/*
 * Converts a quote element by rendering its children into a separate string and then prefixing
 * each line of the result. Nested quotes get their deeper markers from this: the inner call
 * returns lines already prefixed, and the outer call prefixes them again. Spacing before the quote
 * depends on whether it is nested, in a list item or at top level, and a citation, if present,
 * follows the quoted lines. In inline context the children are written straight through with no
 * markers.
 */
#include "converter/block/block_handlers.h"
#include "converter/handler_helpers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// The citation goes inside "<...>": bytes that would end or break the
// autolink are percent-encoded; everything else stays as written.
void append_citation(std::string& out, std::string_view cite) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the <= 0x20 test
  // and UTF-8 text would be encoded.
  for (unsigned char c : cite) {
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"') {
      out += '%';
      // High half first, then low: a space, 0x20, becomes %20.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

void handle_blockquote(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                       const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  const Attribute* cite = doc.find_attribute(node, "cite");
  const bool has_cite = cite && cite->has_value;

  ConversionContext child = ctx;
  child.blockquote_depth = ctx.blockquote_depth + 1;
  const std::string rendered = render_children(node, doc, options, child, depth, dom);
  // The view points into `rendered`, which must stay alive and unchanged until the lines are
  // written. An empty result drops the citation as well.
  const std::string_view text = trim_white_space(rendered);
  if (text.empty()) return;

  std::string indent;
  bool indent_first = false;
  auto separate = [&] {
    if (out.size() > 1 && out.ends_with("\n\n")) {
      out.pop_back();
    } else if (!ctx.in_list_item) {
      out += out.ends_with('\n') ? "\n" : "\n\n";
    } else if (!out.ends_with('\n')) {
      out += '\n';
    }
  };
  // A nested quote writes into the outer quote's own buffer, so it needs no list indent here;
  // whatever line feeds end that buffer are reduced to exactly two.
  if (ctx.blockquote_depth != 0) {
    if (!out.empty()) {
      while (out.ends_with('\n')) out.pop_back();
      out += "\n\n";
    }
  } else if (!ctx.in_list_item) {
    if (!out.empty()) separate();
  } else {
    if (options.list_indent_type == ListIndentType::Tabs) {
      // Depth 1 gives one tab and depth 2 gives three. The guard keeps depth 0 from computing a
      // count below zero.
      if (ctx.list_depth > 0) indent.assign(2 * ctx.list_depth - 1, '\t');
    } else {
      indent.assign(ctx.list_indent, ' ');
    }
    // A quote that opens an item is indented like its later lines, so it
    // stays inside the item.
    indent_first = true;
    if (!out.empty()) separate();
  }

  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!indent.empty() && (!first || indent_first)) out += indent;
    out += "> ";
    // A blank line still keeps its marker, because a bare empty line would end the quote in
    // Markdown.
    if (!trim_white_space(line).empty()) out += line;
    out += '\n';
    first = false;
    if (end == text.size()) break;
    start = end + 1;
  }
  if (has_cite) {
    // The last quoted line already ended with a line feed, so this one makes a blank line and the
    // citation stands outside the quote.
    out += '\n';
    out += indent;
    out += "\u2014 <";
    append_citation(out, cite->value);
    out += ">\n\n";
  }
  if (!ctx.in_list_item && !ctx.in_table_cell) {
    while (out.ends_with('\n')) out.pop_back();
    out += "\n\n";
  }
}

}  // namespace vornet
