#include "converter/inline/inline_handlers.h"

#include "platform/utf8.h"

namespace vornet {

bool handle_inline_format(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                          const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                          const DomContext& dom) {
  if (tag == "b" || tag == "i" || tag == "em" || tag == "strong") {
    handle_emphasis(tag, node, doc, out, options, ctx, depth, dom);
  } else if (tag == "kbd" || tag == "samp") {
    handle_code_like_inline(tag, node, doc, out, options, ctx, depth, dom);
  } else if (tag == "ruby" || tag == "rb" || tag == "rt" || tag == "rp" || tag == "rtc") {
    handle_ruby(tag, node, doc, out, options, ctx, depth, dom);
  } else if (tag == "s" || tag == "u" || tag == "del" || tag == "ins" || tag == "sub" || tag == "sup" ||
             tag == "var" || tag == "dfn" || tag == "mark" || tag == "abbr" || tag == "span" || tag == "small") {
    handle_phrasing_element(tag, node, doc, out, options, ctx, depth, dom);
  } else {
    return false;
  }
  return true;
}

void push_unless_blank_follows(std::string& out, std::string_view text, bool check, NodeId node,
                               const ParsedDocument& doc, const DomContext& dom) {
  if (text.empty()) return;
  if (check && text == " " && dom.followed_by_blank_text(node, doc)) return;
  out += text;
}

void append_hugged(std::string& out, const Chomped& parts, std::string_view open, std::string_view close,
                   NodeId node, const ParsedDocument& doc, const DomContext& dom) {
  out += parts.prefix;
  out += open;
  out += parts.body;
  out += close;
  push_unless_blank_follows(out, parts.suffix, !parts.body.empty(), node, doc, dom);
}

std::string symbol_text(const HtmlOptions& options, int count) {
  // The usual '*' or '_' is one byte: no encoding, no appends.
  if (options.strong_em_symbol < 0x80 && count > 0)
    return std::string(static_cast<std::size_t>(count), static_cast<char>(options.strong_em_symbol));
  std::string one;
  platform::utf8::append_code_point(one, options.strong_em_symbol);
  std::string s;
  for (int i = 0; i < count; ++i) s += one;
  return s;
}

}  // namespace vornet
