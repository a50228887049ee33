/*
 * Reads a Word table into at most one Table block, in three passes over its rows. The first
 * gathers the cells of each row, unwrapping containers and folding horizontal merges into the cell
 * on their left. The second follows grid columns from row to row and turns vertical merges into
 * rowspans on the anchor cells. The last reads the cell contents and feeds the builder, so spans
 * must be final before it starts. One budget for positions without a source cell runs through the
 * first and last passes.
 */
#include <fmt/format.h>

#include <algorithm>

#include "dovrel/limits.h"
#include "formats/docx/context.h"
#include "formats/docx/names.h"
#include "model/table_builder.h"

namespace dovrel::docx {
namespace {

// Caps a single gridSpan, gridBefore or gridAfter value.
constexpr std::uint64_t kMaxSpan = 1000;

struct DocxCell {
  const XmlElement* main = nullptr;  // none for w:gridBefore / w:gridAfter positions
  // Cells merged into this one by w:hMerge; their content follows that of main, in source order.
  std::vector<const XmlElement*> extra;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  // Covered by an anchor cell in a row above; cleared in the second pass if there turns out to be
  // none.
  bool continuation = false;
};
using Row = std::vector<DocxCell>;

// A missing or unparsable count is 0, and a larger one is cut to kMaxSpan.
std::uint64_t read_grid_count(const XmlElement* trpr, std::string_view local) {
  if (!trpr) return 0;
  const auto v = w_child_val(*trpr, local);
  const auto parsed = v ? parse_u64(*v) : std::nullopt;
  return std::min(parsed.value_or(0), kMaxSpan);
}

// Content controls and custom XML wrappers are opened up recursively, so their cells land in the
// row in source order. A cell itself is not descended into, which keeps the cells of a nested
// table out of this row.
void collect_row_cells(const XmlElement& element, Row& row) {
  for (const XmlNode& n : element.children) {
    const XmlElement* e = n.element();
    if (!e || !e->ns.is(kWordNs)) continue;
    if (e->local_name == "sdt") {
      if (const XmlElement* inner = w_child(*e, "sdtContent")) collect_row_cells(*inner, row);
    } else if (e->local_name == "customXml") {
      collect_row_cells(*e, row);
    } else if (e->local_name == "tc") {
      const XmlElement* tcpr = w_child(*e, "tcPr");
      bool continuation = false;
      std::uint64_t span = 1;
      bool hmerge = false;
      if (tcpr) {
        // A vMerge without w:val continues the merge above, just as an explicit "continue" does;
        // only "restart" opens a new one.
        if (const XmlElement* vmerge = w_child(*tcpr, "vMerge")) continuation = w_attr(*vmerge, "val") != "restart";
        // A gridSpan of 0 becomes 1, so each cell takes up at least one column.
        if (const auto v = w_child_val(*tcpr, "gridSpan"))
          if (const auto parsed = parse_u64(*v)) span = std::clamp<std::uint64_t>(*parsed, 1, kMaxSpan);
        if (const XmlElement* h = w_child(*tcpr, "hMerge")) hmerge = w_attr(*h, "val") != "restart";
      }
      // A cell of span 1 followed by an hMerge continuation of span 2 becomes one cell of span 3.
      // With nothing to its left, or a vertical continuation there, the cell stands on its own.
      if (hmerge && !row.empty() && !row.back().continuation) {
        row.back().colspan += span;
        row.back().extra.push_back(e);
        continue;
      }
      row.push_back(DocxCell{e, {}, span, 1, continuation});
    }
  }
}

// The previous row's covered columns as ascending runs, each naming its
// anchor cell: one entry per cell, never one per column.
struct ColumnRun {
  std::uint64_t start;
  std::uint64_t end;  // exclusive
  // Indices of the anchor in the row list, which may lie several rows up.
  std::size_t row;
  std::size_t cell;
};

// Needs the runs in ascending order. The search finds the first run that starts past the column,
// so the one before it is the only candidate, and its end decides. Columns between or beyond runs
// give null.
const ColumnRun* run_at(const std::vector<ColumnRun>& runs, std::uint64_t column) {
  auto it = std::upper_bound(runs.begin(), runs.end(), column,
                             [](std::uint64_t c, const ColumnRun& r) { return c < r.start; });
  if (it == runs.begin()) return nullptr;
  --it;
  return column < it->end ? &*it : nullptr;
}

// Counts the unbroken stretch of flagged rows at the top: flags on the first, second and fourth
// rows give 2.
std::uint64_t header_rows_declared(const XmlElement& table) {
  std::uint64_t count = 0;
  for (const XmlNode& n : table.children) {
    const XmlElement* e = n.element();
    if (!e || !e->matches(kWordNs, "tr")) continue;
    const XmlElement* trpr = w_child(*e, "trPr");
    if (e->children.empty() || !trpr || !toggle_on(*trpr, "tblHeader")) break;
    ++count;
  }
  return count;
}

}  // namespace

DocResult<std::vector<Block>> read_docx_table(const XmlElement& table, DocxContext& context) {
  std::vector<Row> rows;
  // Positions no source cell stands for (w:gridBefore / w:gridAfter, the
  // columns of a continuation past the first) count against the span
  // budget like the builder's own expansion, so a small part cannot ask
  // for millions of empty slots.
  std::uint64_t synthetic = 0;
  auto charge = [&](std::uint64_t n) -> DocResult<void> {
    synthetic += n;
    if (synthetic > limits::kMaxExpansion.value)
      return std::unexpected(DocError::resource_limit(
          limits::kMaxExpansion,
          fmt::format("table grid positions exceed {} extra slots", limits::kMaxExpansion.value)));
    return {};
  };
  for (const XmlNode& n : table.children) {
    const XmlElement* tr = n.element();
    if (!tr || !tr->matches(kWordNs, "tr")) continue;
    const XmlElement* trpr = w_child(*tr, "trPr");
    const std::uint64_t before = read_grid_count(trpr, "gridBefore");
    const std::uint64_t after = read_grid_count(trpr, "gridAfter");
    // Charged before the row is built, so a refused count allocates no cells.
    if (auto r = charge(before + after); !r) return std::unexpected(std::move(r.error()));
    Row row(before);
    collect_row_cells(*tr, row);
    row.resize(row.size() + after);
    rows.push_back(std::move(row));
  }

  // Only the runs of the row directly above are kept. A continuation passes its anchor on in its
  // own run, so three rows of restart, continue, continue raise the first cell's rowspan from 1 to
  // 3.
  std::vector<ColumnRun> previous, current;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    current.clear();
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      DocxCell& cell = rows[r][i];
      const std::uint64_t s = cell.colspan;
      if (cell.continuation) {
        // The continuation's first column alone picks the anchor. With no run there, the cell is
        // treated as an ordinary one and its content is kept.
        if (const ColumnRun* anchor = run_at(previous, c)) {
          ++rows[anchor->row][anchor->cell].rowspan;
          current.push_back(ColumnRun{c, c + s, anchor->row, anchor->cell});
        } else {
          cell.continuation = false;
        }
      } else {
        current.push_back(ColumnRun{c, c + s, r, i});
      }
      c += s;
    }
    std::swap(previous, current);
  }

  TableBuilder builder;
  builder.reserve_rows(rows.size());
  for (Row& row : rows) {
    builder.start_row(row.size());
    for (DocxCell& cell : row) {
      if (cell.continuation) {
        // The first column stands for the source cell and is free: a continuation of span 3
        // charges 2 and pushes 3 empty slots. Its content is not read.
        if (auto r = charge(cell.colspan - 1); !r) return std::unexpected(std::move(r.error()));
        for (std::uint64_t k = 0; k < cell.colspan; ++k) builder.push_empty_slot();
        continue;
      }
      std::vector<Block> blocks;
      if (cell.main) {
        auto content = read_docx_body(*cell.main, context);
        if (!content) return std::unexpected(std::move(content.error()));
        blocks = std::move(*content);
      }
      for (const XmlElement* extra : cell.extra) {
        auto content = read_docx_body(*extra, context);
        if (!content) return std::unexpected(std::move(content.error()));
        std::move(content->begin(), content->end(), std::back_inserter(blocks));
      }
      auto to_u32 = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 1, 0xFFFFFFFFu));
      };
      if (auto r = builder.push_cell(std::move(blocks), to_u32(cell.colspan), to_u32(cell.rowspan)); !r)
        return std::unexpected(std::move(r.error()));
    }
  }
  Table built = std::move(builder).finish();
  std::vector<Block> out;
  // A table without rows yields no block at all.
  if (built.rows.empty()) return out;
  built.header_rows = header_row_count(built, header_rows_declared(table));
  out.emplace_back(std::move(built));
  return out;
}

}  // namespace dovrel::docx
