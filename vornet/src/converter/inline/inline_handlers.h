#pragma once
// Handlers of the inline formatting elements: emphasis, ruby, keyboard and
// sample spans, and the phrasing elements (struck-through, inserted,
// highlighted, sub- and superscript, variables, abbreviations, spans,
// quotations). Each renders its content, moves white space that borders
// it outside its markers, and writes nothing for empty content.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "text/chomp.h"
#include "vornet/convert.h"

namespace vornet {

#define VORNET_INLINE_HANDLER(name)                                                                         \
  void name(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,           \
            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom)
#define VORNET_TAGGED_INLINE_HANDLER(name)                                                                  \
  void name(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,                 \
            const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom)

// True when the tag is an inline formatting tag and its handler ran.
bool handle_inline_format(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                          const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                          const DomContext& dom);

VORNET_TAGGED_INLINE_HANDLER(handle_emphasis);         // b, strong, i, em
VORNET_TAGGED_INLINE_HANDLER(handle_ruby);             // ruby, rb, rt, rp, rtc
VORNET_TAGGED_INLINE_HANDLER(handle_code_like_inline); // kbd, samp
VORNET_TAGGED_INLINE_HANDLER(handle_phrasing_element); // s, u, del, ins, sub, sup, var, dfn, mark, abbr, span, small

VORNET_INLINE_HANDLER(handle_strikethrough);
VORNET_INLINE_HANDLER(handle_insertion);
VORNET_INLINE_HANDLER(handle_mark);
VORNET_INLINE_HANDLER(handle_span);
VORNET_INLINE_HANDLER(handle_subscript);
VORNET_INLINE_HANDLER(handle_superscript);
VORNET_INLINE_HANDLER(handle_var_dfn);
VORNET_INLINE_HANDLER(handle_abbr);
// q: the trimmed content between double quotes.
VORNET_INLINE_HANDLER(handle_inline_semantic);

#undef VORNET_INLINE_HANDLER
#undef VORNET_TAGGED_INLINE_HANDLER

bool contains_caret(std::string_view text);
// A class attribute whose value contains "ocrx_word".
bool is_hocr_word_attribute(const Attribute& attribute);

// Appends `text` unless `check` is set, the text is one space and blank
// text follows the node (which supplies the space itself).
void push_unless_blank_follows(std::string& out, std::string_view text, bool check, NodeId node,
                               const ParsedDocument& doc, const DomContext& dom);

// prefix, open, body, close, then the suffix unless it is one space and
// blank text follows the node.
void append_hugged(std::string& out, const Chomped& parts, std::string_view open, std::string_view close,
                   NodeId node, const ParsedDocument& doc, const DomContext& dom);

// The strong / emphasis symbol option as UTF-8, `count` times.
std::string symbol_text(const HtmlOptions& options, int count);

}  // namespace vornet
