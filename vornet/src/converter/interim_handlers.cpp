/*
 * Renders blocks and tables straight into the shared output, setting them apart from their
 * neighbours by a separator chosen from the context. Blocks are walked between two separators;
 * tables are split into rows and cells first, and each cell is walked with the table cell flag
 * set, so blocks inside it are parted by spaces.
 */
#include "converter/interim_handlers.h"

#include "converter/handler_helpers.h"
#include "converter/walk.h"

namespace vornet {

namespace {

// The order of the tests matters: a list item inside a table cell takes the cell's space, not a
// line break that would split the row.
void separate(std::string& out, const ConversionContext& ctx) {
  if (ctx.inline_) return;
  trim_trailing_blanks(out);
  if (ctx.in_table_cell || ctx.in_layout_cell) {
    if (!out.empty() && !out.ends_with(' ')) out += ' ';
    return;
  }
  if (ctx.blockquote_depth > 0 || ctx.in_list_item) {
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    return;
  }
  ensure_blank_line(out);
}

}  // namespace

namespace {

void walk_separated(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  separate(out, ctx);
  ConversionContext child = ctx;
  // Taken after the separator, so it marks where this block's own text begins.
  child.block_start = out.size();
  walk_children(node, doc, out, options, child, depth, dom);
  separate(out, ctx);
}

}  // namespace

void walk_block_in_place(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  walk_separated(node, doc, out, options, ctx, depth, dom);
}


void walk_table_in_place(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  separate(out, ctx);
  ConversionContext cell = ctx;
  cell.in_table_cell = true;
  // Rows sit at most two levels down (table, section, row); deeper markup
  // outside cells is dropped as the walk drops it.
  auto walk_row = [&](NodeId row, std::uint64_t row_depth) {
    for (NodeId c : doc.children(row)) {
      const auto name = dom.tag_name(c, doc);
      if (!name || (*name != "td" && *name != "th")) continue;
      // A cell lies one level below its row. For a table at depth 3, a direct row is at 4 and its
      // cells at 5, so a limit of 5 drops them and records that in the shared state.
      if (row_depth + 1 >= ctx.shared->depth_limit) {
        ctx.shared->depth_limit_hit = true;
        continue;
      }
      cell.block_start = out.size();
      walk_children(c, doc, out, options, cell, row_depth + 1, dom);
      trim_trailing_blanks(out);
      if (!out.empty() && !out.ends_with('\n')) out += ' ';
    }
    // Removes the space left after the last cell; a row that adds nothing then adds no second line
    // break either.
    trim_trailing_blanks(out);
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
  };
  for (NodeId c : doc.children(node)) {
    const auto name = dom.tag_name(c, doc);
    if (!name) continue;
    if (*name == "tr") {
      walk_row(c, depth + 1);
    } else if (*name == "thead" || *name == "tbody" || *name == "tfoot") {
      for (NodeId r : doc.children(c))
        if (dom.tag_name(r, doc) == std::optional<std::string_view>("tr")) walk_row(r, depth + 2);
    }
  }
  // Uses the table's own context, not the cell's, so the surroundings decide the spacing.
  separate(out, ctx);
}

}  // namespace vornet
