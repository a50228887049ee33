#pragma once
// Small edits at the end of an output text and tests on short texts that
// the handlers, the walk and the driver share.
#include <cstddef>
#include <string>
#include <string_view>

#include "converter/dom_context.h"

namespace vornet {

// Removes trailing spaces and tabs; line feeds stay.
void trim_trailing_blanks(std::string& out);
// Appends the text with each U+00A0 written as a space.
void append_with_nbsp_as_space(std::string_view text, std::string& out);
// Turns the backslash line breaks that end `out` at or after `start` into
// plain line feeds, one for each.
void trailing_hard_breaks_to_newlines(std::string& out, std::size_t start);
// A line break inside a table cell: "<br>" with the flag, else one space
// unless the cell is empty; trailing blanks go first.
void push_cell_line_break(std::string& cell, bool br);
// Empty, or only space, tab, LF and CR.
bool is_blank_html_text(std::string_view text);
// Longer than one UTF-8 character.
bool has_more_than_one_char(std::string_view text);

// Appends line feeds until the output ends with a blank line (nothing for
// an empty output).
void ensure_blank_line(std::string& out);
// A block written inline from `start` on: one space before it when it would
// otherwise glue its first word to the word before it.
void separate_inline_block(std::string& out, std::size_t start);
// After a block written inline: one space when the next sibling is text that
// would otherwise glue its first word to the block's last one.
void separate_following_text(std::string& out, NodeId node, const ParsedDocument& doc, const DomContext& dom);
bool ends_with_blank_line(std::string_view out);

}  // namespace vornet
