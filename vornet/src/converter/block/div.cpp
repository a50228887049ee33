#include "converter/block/block_handlers.h"
#include "converter/handler_helpers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"

namespace vornet {

void handle_div(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  const bool joined = (ctx.in_table_cell || ctx.in_layout_cell) && !out.empty() && !out.ends_with('|') &&
                      !out.ends_with("<br>") && !out.ends_with('\n');
  auto join = [&] {
    trim_trailing_blanks(out);
    if (options.br_in_tables) out += "<br>";
    else if (!out.empty()) out += ' ';
  };
  if (ctx.inline_) {
    if (joined) join();
    const std::size_t start = out.size();
    walk_children(node, doc, out, options, ctx, depth, dom);
    if (out.size() > start) {
      separate_inline_block(out, start);
      separate_following_text(out, node, doc, dom);
    }
    return;
  }
  const std::size_t start = out.size();
  bool continued = false;
  if (!out.empty() && ctx.in_list_item) {
    if (joined) {
      join();
      continued = !ends_with_bare_marker(out);
    } else if (!ends_with_bare_marker(out)) {
      if (!out.ends_with('\n')) out += '\n';
      out.append(2 * ctx.list_depth, ' ');
      continued = true;
    }
  } else if (out.empty() || ctx.in_table_cell) {
    if (joined) join();
  } else if (joined) {
    join();
  } else if (!out.ends_with("\n\n")) {
    trim_trailing_blanks(out);
    out += out.ends_with('\n') ? "\n" : "\n\n";
  }

  ConversionContext child = ctx;
  child.block_start = out.size();
  walk_children(node, doc, out, options, child, depth, dom);
  if (options.newline_style == NewlineStyle::Backslash) trailing_hard_breaks_to_newlines(out, child.block_start);

  if (out.size() <= start) return;
  if (start == 0 && out.starts_with('\n') && !out.starts_with("\n\n")) out.erase(0, 1);
  trim_trailing_blanks(out);
  if (ctx.in_table_cell) return;
  if (!ctx.in_list_item || !continued) {
    ensure_blank_line(out);
  } else if (!out.ends_with('\n')) {
    out += '\n';
  }
}

}  // namespace vornet
