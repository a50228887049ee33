#pragma once
// The Markdown of each block: headings, paragraphs, lists, tables, quotes,
// code, rules and display math.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/model.h"
#include "render/markdown/cells.h"
#include "render/markdown/context.h"

namespace dovrel::markdown {

// Absent when the block writes nothing and takes no place in a join.
// `depth` counts the quotes and list items around the block.
std::optional<std::string> render_block(const Block& block, const RenderContext& context, std::size_t depth = 0);
// Writes the block at the end of `out`; false, with `out` as it was, when
// the block writes nothing.
bool append_block(std::string& out, const Block& block, const RenderContext& context, std::size_t depth = 0);
// The same after a "\n\n" when `out` has grown past `join_start`: the
// blocks of one join written straight into one buffer.
void append_joined_block(std::string& out, std::size_t join_start, const Block& block, const RenderContext& context,
                         std::size_t depth = 0);
// append_joined_block for a table written as a pipe table (not a single
// cell unwrapped), `before_row` asked of each row just before it is
// written; `out` stays as it was when it stops the table.
void append_joined_pipe_table(std::string& out, std::size_t join_start, const Table& table,
                              const RenderContext& context, const RowCheck& before_row);
// The present results joined with "\n\n"; empty when none.
std::string render_blocks(const std::vector<Block>& blocks, const RenderContext& context, std::size_t depth = 0);

// Every line of the text as "> " and the line, ">" for an empty one,
// joined with "\n".
std::string quote_lines(std::string_view text);
// The lines of a rendered paragraph, trimmed; a hard-break backslash keeps
// what precedes it. Lines that held only white space or a hard break are
// left out; lines that were empty stay empty.
std::vector<std::string_view> clean_paragraph_lines(std::string_view text);

}  // namespace dovrel::markdown
