#include "converter/block/text_blocks.h"

#include "converter/handler_helpers.h"

namespace vornet {

void handle_line_break(NodeId, const ParsedDocument&, std::string& out, const HtmlOptions& options,
                       const ConversionContext& ctx) {
  if (ctx.in_heading) {
    trim_trailing_blanks(out);
    out += ' ';
  } else if (ctx.in_code) {
    out += '\n';
  } else if (ctx.in_table_cell) {
    push_cell_line_break(out, options.br_in_tables);
  } else if (out.size() == ctx.block_start) {
    out += '\n';
  } else if (options.newline_style == NewlineStyle::Backslash) {
    out += "\\\n";
  } else {
    out += "  \n";
  }
}

}  // namespace vornet
