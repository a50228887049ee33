#include "converter/block/block_handlers.h"
#include "converter/handler_helpers.h"
#include "converter/list/utils.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// Whether the last non-blank line of the output is a quote line.
bool quote_before(std::string_view out) {
  while (!out.empty()) {
    const std::size_t lf = out.rfind('\n');
    const std::string_view line = lf == std::string_view::npos ? out : out.substr(lf + 1);
    const std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) return trimmed.starts_with('>');
    if (lf == std::string_view::npos) return false;
    out = out.substr(0, lf);
  }
  return false;
}

}  // namespace

void handle_horizontal_rule(NodeId node, const ParsedDocument& doc, std::string& out, const ConversionContext& ctx,
                            const DomContext& dom) {
  if (!out.empty()) {
    const bool after_quote = dom.previous_element_sibling_name(node, doc) == std::optional<std::string_view>("blockquote");
    if (after_quote && out.size() > 1 && out.ends_with("\n\n")) {
      out.pop_back();
    } else if (!ctx.in_paragraph && !after_quote && !quote_before(out)) {
      trim_trailing_blanks(out);
      end_with_blank_line(out);
    } else if (!out.ends_with('\n')) {
      out += '\n';
    }
  }
  out += "---\n";
}

}  // namespace vornet
