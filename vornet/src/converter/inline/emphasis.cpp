/*
 * Writes bold and italic elements as their content between markers. The children are rendered into
 * a separate buffer under a changed context, the edges are split off, and append_hugged puts the
 * chosen marker round the body.
 */
#include "converter/inline/inline_handlers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/trim.h"

namespace vornet {

bool contains_caret(std::string_view text) { return text.find("caret") != std::string_view::npos; }

void handle_emphasis(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                     const DomContext& dom) {
  if (!doc.is_element(node)) return;
  // Markers inside code would show as literal characters, so only the children are written.
  if (ctx.in_code) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  const bool strong = tag == "b" || tag == "strong";
  ConversionContext child = ctx;
  child.link_nesting = ctx.link_nesting + 1;
  // Set on the copy only, so that siblings are unaffected: a strong within a b gets no second
  // pair, and the whole reads **ab**, not **a**b****.
  if (strong) child.in_strong = true;
  std::string content;
  walk_children(node, doc, content, options, child, depth, dom);

  if (content.empty()) {
    if (strong) return;
    const Attribute* cls = doc.find_attribute(node, "class");
    if (cls && cls->has_value && contains_caret(cls->value) && !out.ends_with(' ')) out += " > ";
    return;
  }
  const Chomped parts = chomp_inline(content);
  if (chomped_blank(parts)) {
    out += parts.prefix;
    out += parts.suffix;
    return;
  }
  std::string_view marker;
  // `marker` may view either of these buffers, so both have to outlive the branches, up to the
  // append_hugged call.
  char ascii_marker[2];
  std::string wide_marker;
  if (strong && ctx.in_strong) {
    // Strong inside strong adds nothing.
  } else if (options.output_format == OutputFormat::Djot) {
    marker = strong ? "*" : "_";
  } else if (options.strong_em_symbol < 0x80) {
    // The usual '*' or '_' is one byte, repeated in place.
    ascii_marker[0] = ascii_marker[1] = static_cast<char>(options.strong_em_symbol);
    marker = std::string_view(ascii_marker, strong ? 2 : 1);
  } else {
    wide_marker = symbol_text(options, strong ? 2 : 1);
    marker = wide_marker;
  }
  append_hugged(out, parts, marker, marker, node, doc, dom);
}

}  // namespace vornet
