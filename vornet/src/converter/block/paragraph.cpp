#include "converter/block/text_blocks.h"

#include "converter/handler_helpers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

bool is_inline_void_node(NodeId node, const ParsedDocument& doc) {
  if (!doc.is_element(node)) return false;
  const std::string_view name = doc.tag_name(node);
  return name == "br" || name == "hr" || name == "img" || name == "meta" || name == "link" || name == "input";
}

namespace {

bool is_separated(const std::string& out, const ConversionContext& ctx) {
  return out.ends_with("\n\n") || (ctx.blockquote_depth > 0 && out.ends_with('\n'));
}

}  // namespace

void handle_paragraph(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  const std::size_t entry = out.size();
  const bool joined = !out.empty() && (ctx.in_table_cell || ctx.in_layout_cell) && !out.ends_with('|') &&
                      !out.ends_with("<br>") && !out.ends_with('\n');
  bool continuation = ctx.in_list_item && !out.empty() && !out.ends_with(". ");
  if (continuation && out.size() >= 2 && out.back() == ' ' &&
      options.bullets.find(out[out.size() - 2]) != std::string::npos)
    continuation = false;

  const bool top_level = !ctx.in_table_cell && !ctx.in_list_item && !ctx.inline_;
  if (top_level && !out.empty() && !out.ends_with("```\n") && !joined) {
    if (!is_separated(out, ctx)) {
      trim_trailing_blanks(out);
      out += "\n\n";
    }
  } else if (joined) {
    trim_trailing_blanks(out);
    if (options.br_in_tables) out += "<br>";
    else if (!out.empty()) out += ' ';
  } else if (continuation) {
    if (out.back() != ' ' && out.back() != '\n') out += ' ';
    out.append(ctx.list_indent, ' ');
  }

  ConversionContext child = ctx;
  child.block_start = out.size();
  child.in_paragraph = true;
  const auto kids = doc.children(node);
  const bool texts_direct = texts_go_direct(child, depth + 1);
  for (std::size_t k = 0; k < kids.size(); ++k) {
    const NodeId c = kids[k];
    // The neighbours' names settle most texts before their bytes are read.
    if (k > 0 && k + 1 < kids.size() && doc.is_text(c) && is_inline_void_node(kids[k - 1], doc) &&
        is_inline_void_node(kids[k + 1], doc) && is_blank_html_text(doc.text(c)))
      continue;
    walk_child(c, texts_direct, doc, out, options, child, depth + 1, dom);
  }
  if (options.newline_style == NewlineStyle::Backslash) trailing_hard_breaks_to_newlines(out, child.block_start);

  if (out.size() > entry) {
    if (ctx.inline_ && !joined && !continuation) {
      separate_inline_block(out, entry);
      separate_following_text(out, node, doc, dom);
    }
    if (!ctx.inline_ && !ctx.in_table_cell) out += "\n\n";
    if (top_level && ctx.structure) {
      const std::string_view text = trim_white_space(std::string_view(out).substr(entry));
      if (!text.empty()) ctx.structure->add_paragraph(text);
    }
  }
}

}  // namespace vornet
