/*
 * Sends an inline tag to the handler of its family and supplies the output helpers that those
 * handlers share. handle_inline_format asks inline_route for the family, runs that family's
 * handler on the caller's buffer and reports whether one ran. Handlers that have split their
 * content into prefix, body and suffix pass the parts to append_hugged, often with a marker built
 * by symbol_text.
 */
#include "converter/inline/inline_handlers.h"

#include <initializer_list>

#include "platform/utf8.h"
#include "text/append_joined.h"

namespace vornet {

namespace {

// None stands for a tag that has no handler here. A new tag needs a route below and also a branch
// in the handler it is routed to, since those test the tag again.
enum class InlineRoute { None, Emphasis, CodeLike, Ruby, Phrasing };

// The handler of an inline tag, told by its length first: one or two
// compares instead of a run through every name.
InlineRoute inline_route(std::string_view tag) {
  const auto any = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (tag == n) return true;
    return false;
  };
  // Tags are compared exactly, so they must arrive in lower case: "B" has length 1 but matches
  // nothing and gives None.
  switch (tag.size()) {
    case 1:
      if (tag == "b" || tag == "i") return InlineRoute::Emphasis;
      if (tag == "s" || tag == "u") return InlineRoute::Phrasing;
      return InlineRoute::None;
    case 2:
      if (tag == "em") return InlineRoute::Emphasis;
      if (any({"rb", "rt", "rp"})) return InlineRoute::Ruby;
      return InlineRoute::None;
    case 3:
      if (tag == "kbd") return InlineRoute::CodeLike;
      if (tag == "rtc") return InlineRoute::Ruby;
      if (any({"del", "ins", "sub", "sup", "var", "dfn"})) return InlineRoute::Phrasing;
      return InlineRoute::None;
    case 4:
      if (tag == "samp") return InlineRoute::CodeLike;
      if (tag == "ruby") return InlineRoute::Ruby;
      if (any({"mark", "abbr", "span"})) return InlineRoute::Phrasing;
      return InlineRoute::None;
    case 5:
      return tag == "small" ? InlineRoute::Phrasing : InlineRoute::None;
    case 6:
      return tag == "strong" ? InlineRoute::Emphasis : InlineRoute::None;
    default:
      return InlineRoute::None;
  }
}

}  // namespace

bool handle_inline_format(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                          const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                          const DomContext& dom) {
  switch (inline_route(tag)) {
    case InlineRoute::Emphasis:
      handle_emphasis(tag, node, doc, out, options, ctx, depth, dom);
      return true;
    case InlineRoute::CodeLike:
      handle_code_like_inline(tag, node, doc, out, options, ctx, depth, dom);
      return true;
    case InlineRoute::Ruby:
      handle_ruby(tag, node, doc, out, options, ctx, depth, dom);
      return true;
    case InlineRoute::Phrasing:
      handle_phrasing_element(tag, node, doc, out, options, ctx, depth, dom);
      return true;
    case InlineRoute::None:
      // `out` is untouched at this point, so the caller can still treat the tag in another way.
      // True, by contrast, says only that a handler ran, not that it wrote something.
      return false;
  }
  return false;
}

void push_unless_blank_follows(std::string& out, std::string_view text, bool check, NodeId node,
                               const ParsedDocument& doc, const DomContext& dom) {
  if (text.empty()) return;
  // Only a suffix of exactly one space is dropped; a longer one is kept. The look at the following
  // node comes last, after the cheap tests.
  if (check && text == " " && dom.followed_by_blank_text(node, doc)) return;
  out += text;
}

void append_hugged(std::string& out, const Chomped& parts, std::string_view open, std::string_view close,
                   NodeId node, const ParsedDocument& doc, const DomContext& dom) {
  // push_unless_blank_follows's test, asked before the one append.
  const bool suffix_kept = !parts.suffix.empty() && (parts.body.empty() || parts.suffix != " " ||
                                                     !dom.followed_by_blank_text(node, doc));
  // The markers must touch the body, because Markdown does not open emphasis before a space or
  // close it after one: prefix " ", body "a", suffix " " and marker "**" give " **a** ".
  append_joined(out, parts.prefix, open, parts.body, close, suffix_kept ? parts.suffix : std::string_view());
}

std::string symbol_text(const HtmlOptions& options, int count) {
  // The usual '*' or '_' is one byte: no encoding, no appends.
  if (options.strong_em_symbol < 0x80 && count > 0)
    return std::string(static_cast<std::size_t>(count), static_cast<char>(options.strong_em_symbol));
  // A symbol from 0x80 up takes several bytes, so it is encoded once and repeated whole. A count
  // of zero or less gives an empty string.
  std::string one;
  platform::utf8::append_code_point(one, options.strong_em_symbol);
  std::string s;
  for (int i = 0; i < count; ++i) s += one;
  return s;
}

}  // namespace vornet
