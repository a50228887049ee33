#pragma once
// The text-block elements: paragraphs, headings and line breaks, with the
// separators that set them off in each situation (top level, list items,
// table cells, block quotes, inline runs).
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

void handle_paragraph(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// `tag`: h1 to h6.
void handle_heading(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                    const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                    const DomContext& dom);

// Writes the heading's Markdown form (level 1 to 6) with its separators.
void emit_heading_marker(std::string& out, const ConversionContext& ctx, const HtmlOptions& options,
                         std::uint8_t level, std::string_view text);

void handle_line_break(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                       const ConversionContext& ctx);

// An element whose stored name is exactly br, hr, img, meta, link or input.
bool is_inline_void_node(NodeId node, const ParsedDocument& doc);

}  // namespace vornet
