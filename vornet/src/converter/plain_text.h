#pragma once
// Plain-text output: the reading text of a parsed document with its coarse
// layout (paragraph and line breaks, list items, tab-separated table rows)
// and no markup at all.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>

#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

struct PlainListState {
  enum class Kind : std::uint8_t { None, Unordered, Ordered };
  Kind kind = Kind::None;
  std::uint32_t next_number = 1;  // wraps at 32 bits like the number it prints
};

struct PlainTextContext {
  const HtmlOptions* options = nullptr;
  const std::unordered_set<NodeId>* excluded = nullptr;
  std::uint64_t depth = 0;
  std::uint64_t depth_limit = 64;
};

std::string convert_to_plain_text(const ParsedDocument& doc, const HtmlOptions& options);
void plain_text_walk(NodeId node, const ParsedDocument& doc, std::string& out, bool in_pre, PlainListState& list,
                     const PlainTextContext& ctx);
void walk_plain_children(NodeId element, const ParsedDocument& doc, std::string& out, bool in_pre,
                         PlainListState& list, const PlainTextContext& ctx);
// ctx is the context of the table's children.
void write_plain_table(NodeId table, const ParsedDocument& doc, std::string& out, const PlainTextContext& ctx);
void plain_ensure_newline(std::string& out);
void plain_ensure_blank_line(std::string& out);
// An optional "+" and ASCII digits fitting 32 bits; nothing else.
std::expected<std::uint32_t, std::string_view> parse_plain_list_start(std::string_view value);

}  // namespace vornet
