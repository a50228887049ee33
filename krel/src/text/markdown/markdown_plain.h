#pragma once
// GitHub-Flavored Markdown rendered as plain text, line by line: block
// syntax stripped, tables joined with " | ", code kept without fences, links
// as "label (url)".
#include <optional>
#include <string>
#include <string_view>

namespace krel {

// Nesting bound of the inline pass; deeper content is copied unchanged.
inline constexpr unsigned kMaxInlineDepth = 256;

// `unescape`: decode character references and drop a trailing hard-break
// backslash (set for Markdown from the multi-format converter).
std::string markdown_to_plain_text(std::string_view markdown, bool unescape);

// One table row; nothing when the row is a delimiter row or has no cell.
std::optional<std::string> render_table_row(std::string_view line, bool unescape);

// The inline content of one line or table cell as plain text.
std::string gfm_strip(std::string_view text, bool unescape, bool in_table_cell);

}  // namespace krel
