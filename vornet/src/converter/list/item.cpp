/*
 * Writes one li as a Markdown item: indent, marker, rendered children and closing line break. A
 * search for a task checkbox picks the path: ordinary children are walked straight into the
 * output, while a task item's children go into a string of their own with the box left out. Both
 * paths give the children a copied context with a larger depth and indent, which places nested
 * lists under the item's text.
 */
#include <charconv>
#include <optional>
#include <string_view>

#include "converter/handler_helpers.h"
#include "converter/list/list_handlers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"
#include "structure/collector.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// Looks at direct children only. The task path needs it because its own walk does not note the
// children's roles.
bool has_block_child(NodeId item, const ParsedDocument& doc, const DomContext& dom) {
  for (NodeId c : doc.children(item)) {
    const TagInfo* info = dom.name_info(c, doc);
    if (info && (info->list_role & (kParagraphTag | kItemBlockTag))) return true;
  }
  return false;
}

// Bullets repeat by depth, and depths 0 and 1 share the first one. With the bullets "-*+", depth 4
// gives index (4 - 1) % 3 = 0, so '-' again. The test for an empty set also prevents a modulo by
// zero.
char bullet_for(const HtmlOptions& options, std::uint64_t bullet_depth) {
  if (options.bullets.empty()) return '*';
  const std::uint64_t index = bullet_depth == 0 ? 0 : (bullet_depth - 1) % options.bullets.size();
  return options.bullets[index];
}

// Renders a task item's child without its checkbox: an ancestor of the box
// (a label, say) gives up its own markup and keeps its other content.
void walk_task_item_children(NodeId child, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                             const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom,
                             NodeId checkbox) {
  if (depth >= ctx.shared->depth_limit) {
    ctx.shared->depth_limit_hit = true;
    return;
  }
  if (child == checkbox) return;
  if (!subtree_contains(child, checkbox, doc, ctx, depth)) {
    walk_node(child, doc, out, options, ctx, depth, dom);
    return;
  }
  for (NodeId c : doc.children(child)) walk_task_item_children(c, doc, out, options, ctx, depth + 1, dom, checkbox);
}

// Widths below 3 fall back to 2, the width of a bullet and its space.
std::uint64_t bullet_indent(const HtmlOptions& options) {
  return options.list_indent_width >= 3 ? options.list_indent_width : 2;
}

}  // namespace

void handle_list_item(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // Indent belongs only at the start of a line. When the output ends in an outer item's marker,
  // the nested marker follows on the same line.
  if (ctx.list_depth != 0 && (out.empty() || out.back() == '\n')) {
    if (options.list_indent_type == ListIndentType::Tabs) out.append(ctx.list_depth, '\t');
    else out.append(ctx.list_indent, ' ');
  }
  const auto checkbox = find_task_checkbox(node, doc, dom, ctx, depth);
  // Whether a child is a paragraph or a block: read in the children's walk
  // below when the item is no task.
  bool block_child = false;

  ConversionContext item = ctx;
  item.in_list_item = true;
  item.list_depth = ctx.list_depth + 1;

  if (!checkbox.found()) {
    // "N. ", written only for an ordered list; i64 takes at most 20 bytes.
    char digits[24];
    std::string_view number;
    if (ctx.in_ordered_list) {
      // The two bytes after the number's 20 are needed for the dot and space: the smallest 64-bit
      // value fills all 20 with its sign and 19 digits.
      char* end = std::to_chars(digits, digits + 20, ctx.ordered_item_number).ptr;
      *end++ = '.';
      *end++ = ' ';
      number = std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
    // Nested content must be indented at least as far as the marker is wide: "10. " takes 4
    // columns, so a configured width of 2 becomes 4, while 6 stays 6.
    const std::uint64_t indent = ctx.in_ordered_list
                                     ? std::max<std::uint64_t>(number.size(), options.list_indent_width)
                                     : bullet_indent(options);
    item.list_indent = ctx.list_indent + indent;
    // A cell gets no marker; its items are only separated from what came before.
    if (ctx.in_table_cell) {
      separate_before_list(out, ctx, options);
    } else if (ctx.in_ordered_list) {
      out += number;
    } else {
      const char marker[2] = {bullet_for(options, ctx.bullet_depth), ' '};
      out.append(marker, 2);  // one growth test, not two
    }
    const std::size_t content_start = out.size();
    item.block_start = content_start;
    // The item's own text ends before its first nested list.
    std::size_t content_end = content_start;
    const bool texts_direct = texts_go_direct(item, depth + 1);
    for (NodeId c : doc.children(node)) {
      walk_child(c, texts_direct, doc, out, options, item, depth + 1, dom);
      const TagInfo* info = dom.name_info(c, doc);
      const std::uint8_t role = info ? info->list_role : 0;
      block_child = block_child || (role & (kParagraphTag | kItemBlockTag));
      if (!ctx.structure) continue;
      if (!(role & kListTag)) content_end = out.size();
    }
    trim_trailing_blanks(out);
    if (options.newline_style == NewlineStyle::Backslash) trailing_hard_breaks_to_newlines(out, content_start);
    if (ctx.in_table_cell) return;
    // If the trim cut into the marker's own space, as it can for an empty item, content_start lies
    // past the end and substr would throw. An end beyond the trimmed output does no harm, since
    // substr clips the length.
    if (ctx.structure && content_start <= out.size()) {
      const std::size_t end = std::max(content_end, content_start);
      const std::string_view own = std::string_view(out).substr(content_start, end - content_start);
      const std::string_view text = trim_white_space(own);
      if (!text.empty()) ctx.structure->add_list_item(text);
    }
  } else {
    block_child = has_block_child(node, doc, dom);
    item.list_indent = ctx.list_indent + bullet_indent(options);
    // The children are rendered into a fresh string, so their block starts at 0, not at an offset
    // in out.
    item.block_start = 0;
    out += checkbox.checked ? "- [x]" : "- [ ]";
    std::string text;
    for (NodeId c : doc.children(node))
      walk_task_item_children(c, doc, text, options, item, depth + 1, dom, checkbox.node);
    out += ' ';
    out += trim_white_space(text);
    if (ctx.in_table_cell) return;
  }

  // A paragraph or block in this item, or a loose list around it, calls for a blank line before
  // the next item; otherwise one line break is enough.
  if (block_child || ctx.loose_list) {
    end_with_blank_line(out);
  } else if (!out.ends_with('\n')) {
    out += '\n';
  }
}

}  // namespace vornet
