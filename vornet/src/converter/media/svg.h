#pragma once
// Inline SVG and MathML, which have no Markdown form: SVG becomes an image
// whose address is its own markup as a data address, MathML its markup in
// an HTML comment followed by its text.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// The element and its subtree as markup: attributes sorted by name (SVG
// camel-case names restored), only '"' escaped in values, children cut
// (with a warning) once `depth` reaches `limit`. Empty for a non-element.
std::string serialize_raw_html(NodeId node, const ParsedDocument& doc, std::uint64_t depth, std::uint64_t limit);

void handle_svg(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_math(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// Standard Base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// The camel-case form of a folded SVG attribute name; the name otherwise.
std::string_view svg_attribute_name(std::string_view name);

}  // namespace vornet
