/*
 * Writes an element's children with no markup of its own, then cuts a result of nothing but white
 * space down to one space at most.
 */
#include "converter/block/block_handlers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

void handle_unknown_element(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  const std::size_t start = out.size();
  const bool had_space = out.ends_with(' ');
  walk_children(node, doc, out, options, ctx, depth, dom);
  // Children can also shorten the buffer, as a table in a list item trims trailing blanks; substr
  // would then throw.
  if (out.size() <= start) return;
  const std::string_view added = std::string_view(out).substr(start);
  if (!trim_white_space(added).empty()) return;
  // Indented or fenced code may legitimately be blank.
  if (added.starts_with("    ") || added.starts_with("```") || added.starts_with("~~~")) return;
  const bool had_inner_space = added.find(' ') != std::string_view::npos;
  out.resize(start);
  // After "a", a blank run holding a space leaves "a "; after "a ", or for newlines alone, nothing
  // is added.
  if (!had_space && had_inner_space) out += ' ';
}

}  // namespace vornet
