#pragma once
// Model tables as pipe tables: a header line, a separator line and one line
// per body row, every cell one line of text.
#include <optional>
#include <string>

#include "dovrel/model.h"
#include "render/markdown/cells.h"
#include "render/markdown/context.h"

namespace dovrel::markdown {

// Cell positions (rows times width) a pipe table may take; a larger table
// is written row by row as lines of its cell texts, so the output stays
// linear in the content.
inline constexpr std::uint64_t max_table_positions = 4'000'000;

// Absent when the table has no rows or no column with content. No final
// line feed.
// The pipe table of cell texts, its first row the header row when `header`
// (else an empty header row); the same absence and fallback as render_table.
// Takes the texts' buffer for its output.
std::optional<std::string> write_pipe_table(CellTexts&& texts, bool header);
std::optional<std::string> render_table(const Table& table, const RenderContext& context);
// The same written at the end of `out`, `before_row` asked of each row just
// before it is written: the cell texts are laid out and turned into the
// table where the table goes, not copied there. False, with `out` as it
// was, when the table writes nothing or `before_row` stops it.
bool append_table(std::string& out, const Table& table, const RenderContext& context, const RowCheck& before_row);

}  // namespace dovrel::markdown
