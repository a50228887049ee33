#pragma once
// Tests and small writers shared by the list handlers, and by the block and
// code handlers that need to know whether a list marker is still open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "platform/log.h"
#include "vornet/convert.h"

namespace vornet {

// Whether the last line, after its leading spaces and tabs, is nothing but
// list markers ("- ", "* ", "+ ", "1. "), so content may follow on it.
bool ends_with_bare_marker(std::string_view text);

// The start attribute's number; bad values log a warning to "vornet::list".
std::int64_t parse_ol_start(std::string_view value);

// The separator before a list, or before an item of a list in a table cell.
void separate_before_list(std::string& out, const ConversionContext& ctx, const HtmlOptions& options);
// The ending of a list that stands inside a list item.
void finish_nested_list(std::string& out, const ConversionContext& ctx);
// Appends line feeds until `out` ends with a blank line (two when empty).
void end_with_blank_line(std::string& out);

// The raw markup of a comment that alone separates this list from a
// preceding list of the same tag, so the two do not merge.
std::optional<std::string_view> list_separating_comment(NodeId list, std::string_view tag,
                                                        const ParsedDocument& doc, const DomContext& dom);

// Loose when an item holds a p, or a non-last item holds a block or a loose
// nested list. Walks nested lists with its own stack, so depth costs no
// call stack.
bool list_is_loose(NodeId list, const ParsedDocument& doc, const DomContext& dom);

struct TaskCheckbox {
  bool checked = false;
  NodeId node = kNoNode;  // kNoNode: no checkbox
  bool found() const { return node != kNoNode; }
};
// The first checkbox input in the subtree (depth-limited). Eight bytes, not
// an optional: the answer comes back in one register, where the optional's
// flag, stored as a byte and read back in a wider load, stalled the caller.
TaskCheckbox find_task_checkbox(NodeId node, const ParsedDocument& doc, const DomContext& dom,
                                const ConversionContext& ctx, std::uint64_t depth);
bool subtree_contains(NodeId node, NodeId target, const ParsedDocument& doc, const ConversionContext& ctx,
                      std::uint64_t depth);

// Sends a warning of the list handlers to "vornet::list".
void list_warning(std::string message, platform::log::Fields fields);

}  // namespace vornet
