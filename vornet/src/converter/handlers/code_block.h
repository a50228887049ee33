#pragma once
// Code: pre elements as fenced or indented blocks (a plain line in a table
// cell), code elements outside pre as code spans.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

void handle_pre(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_inline_code(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                        const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// Writes a code block in the form the context and options ask for. Only a
// missing language (not an empty one) is replaced by `code_language`.
void emit_code_block(std::string_view code, std::optional<std::string_view> language, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx);

// The common indentation of the non-blank lines removed.
std::string dedent_code(std::string_view text);
// Each non-empty line prefixed by four spaces; no line for a final LF.
std::string indent_code_lines(std::string_view text);

// Appends `text` as a code span: delimited by the shortest backtick run
// that does not occur in it, padded with spaces where a backtick would
// touch the delimiter.
void append_code_span(std::string& out, std::string_view text);

}  // namespace vornet
