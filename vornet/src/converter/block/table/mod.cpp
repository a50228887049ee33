#include <algorithm>
#include <limits>

#include "converter/block/table/table.h"
#include "converter/handler_helpers.h"
#include "converter/walk.h"
#include "structure/collector.h"
#include "platform/unicode_props.h"
#include "text/node_text.h"
#include "text/table_cell_escape.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

bool is_row(const ParsedDocument& doc, const DomContext& dom, NodeId node) {
  const TablePart part = dom.table_part(node, doc);
  return part == TablePart::Row || part == TablePart::AltRow;
}

void merge(TableFigures& into, const TableFigures& from) {
  into.link_count += from.link_count;
  into.has_content = into.has_content || from.has_content;
  into.has_header_cell = into.has_header_cell || from.has_header_cell;
  into.has_caption = into.has_caption || from.has_caption;
}

// Content figures of a table and, on the way, of every table nested in it,
// each stored in the DomContext. Iterative, so nesting costs no call stack.
TableFigures table_figures(NodeId table, const ParsedDocument& doc, const DomContext& dom) {
  if (auto cached = dom.table_stats_of(table)) return *cached;
  // The arena is in document order: the table's descendants are the run
  // after it, in the order of a depth-first walk, and a nested table's run
  // ends at its subtree end, where its figures are done.
  struct Open {
    NodeId table;
    NodeId end;
    TableFigures figures;
  };
  std::vector<Open> open{{table, doc.is_element(table) ? doc.subtree_end(table) : table, {}}};
  const auto close_innermost = [&] {
    const Open done = open.back();
    open.pop_back();
    dom.store_table_stats(done.table, done.figures);
    if (!open.empty()) merge(open.back().figures, done.figures);
    return done.figures;
  };
  for (NodeId n = table + 1; n < open.front().end; ++n) {
    while (n >= open.back().end) close_innermost();
    TableFigures& f = open.back().figures;
    if (doc.is_text(n)) {
      if (!f.has_content) {
        const CowText text = decode_node_text(doc.text(n));
        f.has_content = !trim_white_space(text.view()).empty();
      }
      continue;
    }
    // The name's figure role in one load, not a compare per name.
    const TagInfo* info = dom.name_info(n, doc);
    if (!info) continue;
    switch (info->figure_role) {
      case FigureRole::None:
        break;
      case FigureRole::Table:
        if (auto cached = dom.table_stats_of(n)) {
          merge(f, *cached);
          n = doc.subtree_end(n) - 1;
          continue;
        }
        open.push_back({n, doc.subtree_end(n), {}});
        break;
      case FigureRole::Link:
        ++f.link_count;
        break;
      case FigureRole::HeaderCell:
        f.has_header_cell = true;
        break;
      case FigureRole::RoleCell: {
        const Attribute* role = doc.find_attribute(n, "role");
        if (role && role->value == "head") f.has_header_cell = true;
        break;
      }
      case FigureRole::Image:
        if (doc.find_attribute(n, "src") || doc.find_attribute(n, "alt")) f.has_content = true;
        break;
      case FigureRole::Caption:
        f.has_caption = true;
        break;
    }
  }
  TableFigures figures;
  while (!open.empty()) figures = close_innermost();
  return figures;
}

enum class Rendering { Data, Layout, Nothing };

Rendering choose_rendering(const TableStats& stats, NodeId table, const ParsedDocument& doc) {
  const TableFigures& f = stats.figures;
  if (f.has_header_cell || f.has_caption) return Rendering::Data;
  // Rows of two different non-zero widths make the table irregular.
  std::uint64_t first_width = 0;
  bool two_widths = false;
  for (std::uint64_t w : stats.row_widths) {
    if (w == 0) continue;
    if (first_width == 0) first_width = w;
    else if (w != first_width) {
      two_widths = true;
      break;
    }
  }
  const bool irregular = stats.nested_table_count >= 2 || two_widths;
  const Attribute* border = doc.find_attribute(table, "border");
  const bool border_zero = border && border->value == "0";
  if (irregular || (stats.has_span_attribute && border_zero)) {
    if (f.link_count > 0) return Rendering::Layout;
    return f.has_content ? Rendering::Layout : Rendering::Nothing;
  }
  if (!f.has_content) return f.link_count > 0 ? Rendering::Layout : Rendering::Nothing;
  if (stats.row_widths.size() < 3 && f.link_count >= 3) return Rendering::Layout;
  return Rendering::Data;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string convert_layout(NodeId table, const TableState& state, std::uint64_t depth) {
  std::string text;
  for (NodeId c : state.doc.children(table)) {
    if (!state.doc.is_element(c)) continue;
    const auto tag = state.dom.tag_name(c, state.doc);
    if (!tag || *tag == "col" || *tag == "colgroup") continue;
    if (*tag == "tr" || *tag == "row") {
      convert_layout_row(c, text, state, depth + 1);
    } else if (*tag == "thead" || *tag == "tbody" || *tag == "tfoot") {
      for (NodeId r : state.doc.children(c))
        if (is_row(state.doc, state.dom, r))
          convert_layout_row(r, text, state, depth + 2);
    } else {
      walk_node(c, state.doc, text, state.options, state.ctx, depth + 1, state.dom);
    }
  }
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

// Bytes of text and attribute values under the table: the budget of a
// table whose cells were not measured.
std::uint64_t source_text_bytes(NodeId table, const ParsedDocument& doc) {
  std::uint64_t bytes = 0;
  std::vector<NodeId> stack{table};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    if (doc.is_text(n)) bytes += doc.text(n).size();
    if (!doc.is_element(n)) continue;
    for (const Attribute& a : doc.attributes(n)) bytes += a.value.size();
    for (NodeId c : doc.children(n)) stack.push_back(c);
  }
  return bytes;
}

// One row's cells for the outline. Covered columns of earlier row spans
// are not skipped: the entries say where each cell starts in its own row.
void collect_structure_row(NodeId row, const ParsedDocument& doc, const HtmlOptions& options,
                           const ConversionContext& ctx, const DomContext& dom, std::vector<TableCell>& cells,
                           std::uint32_t& row_index, std::uint32_t& column_count, bool header_row,
                           std::uint64_t depth) {
  ConversionContext cell_ctx = ctx;
  cell_ctx.in_table_cell = true;
  cell_ctx.structure = nullptr;
  std::uint64_t column = 0;
  for (NodeId cell : RowCells(row, doc, dom)) {
    const auto [colspan, rowspan, has_attribute] = parse_cell_spans(cell, doc);
    std::string text;
    walk_children(cell, doc, text, options, cell_ctx, depth + 1, dom);
    bool needs_normalizing = text.find('\t') != std::string::npos || text.find("  ") != std::string::npos;
    for (unsigned char c : text) needs_normalizing = needs_normalizing || c >= 0x80;
    if (needs_normalizing) text = normalize_whitespace(text);
    TableCell entry;
    entry.text = trim_white_space(text);
    entry.row = row_index;
    entry.column = static_cast<std::uint32_t>(std::min<std::uint64_t>(column, UINT32_MAX));
    entry.row_span = static_cast<std::uint32_t>(rowspan);
    entry.column_span = static_cast<std::uint32_t>(colspan);
    entry.header = header_row || dom.tag_name(cell, doc) == std::optional<std::string_view>("th");
    cells.push_back(std::move(entry));
    column += colspan;
  }
  column_count = std::max(column_count, static_cast<std::uint32_t>(std::min<std::uint64_t>(column, UINT32_MAX)));
  ++row_index;
}

void record_table_structure(NodeId table, const ParsedDocument& doc, const HtmlOptions& options,
                            const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth,
                            std::string_view markdown) {
  TableGrid grid;
  for (NodeId c : doc.children(table)) {
    if (!doc.is_element(c)) continue;
    const auto tag = dom.tag_name(c, doc);
    if (!tag) continue;
    if (*tag == "tr" || *tag == "row") {
      collect_structure_row(c, doc, options, ctx, dom, grid.cells, grid.row_count, grid.column_count,
                            grid.row_count == 0, depth + 1);
    } else if (*tag == "thead" || *tag == "tbody" || *tag == "tfoot") {
      for (NodeId r : doc.children(c))
        if (dom.table_part(r, doc) == TablePart::Row)
          collect_structure_row(r, doc, options, ctx, dom, grid.cells, grid.row_count, grid.column_count,
                                *tag == "thead", depth + 2);
    }
  }
  if (grid.row_count == 0) return;
  ctx.structure->add_table(std::move(grid), std::string(trim_white_space(markdown)));
}

}  // namespace

TableStats analyze_table(NodeId table, const ParsedDocument& doc, const DomContext& dom) {
  TableStats stats;
  // The arena is in document order: the table's descendants are the run
  // after it, in the order of a depth-first walk, and a nested table is
  // counted and passed over with everything in it.
  const NodeId end = doc.is_element(table) ? doc.subtree_end(table) : table;
  for (NodeId n = table + 1; n < end; ++n) {
    const TablePart part = dom.table_part(n, doc);
    if (part == TablePart::Table) {
      ++stats.nested_table_count;
      stats.nested_tables.push_back(n);
      n = doc.subtree_end(n) - 1;
      continue;
    }
    if (part == TablePart::Row || part == TablePart::AltRow) {
      std::uint64_t width = 0;
      for (NodeId cell : RowCells(n, doc, dom)) {
        const CellSpans spans = parse_cell_spans(cell, doc);
        width = saturating_add(width, spans.colspan);
        if (spans.has_attribute) stats.has_span_attribute = true;
        ++stats.cell_count;
      }
      stats.row_widths.push_back(width);
    }
  }
  stats.figures = table_figures(table, doc, dom);
  return stats;
}

std::string convert_table(NodeId table, const ParsedDocument& doc, const HtmlOptions& options,
                          const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth) {
  const TableStats stats = analyze_table(table, doc, dom);
  const TableState state{doc, options, ctx, dom};
  switch (choose_rendering(stats, table, doc)) {
    case Rendering::Nothing:
      return {};
    case Rendering::Layout:
      return convert_layout(table, state, depth);
    case Rendering::Data:
      break;
  }

  const std::vector<NodeId> rows = table_rows(table, doc, dom);
  std::uint64_t columns = 0;
  std::size_t cell_count = 0;
  if (rows.size() == stats.row_widths.size()) {
    // The rows written are among those measured, so as many are the same
    // rows: their widths are known.
    for (std::uint64_t w : stats.row_widths) columns = std::max(columns, w);
    cell_count = stats.cell_count;
  } else {
    for (NodeId row : rows) {
      std::uint64_t width = 0;
      for (NodeId cell : RowCells(row, doc, dom)) {
        width = saturating_add(width, parse_cell_spans(cell, doc).colspan);
        ++cell_count;
      }
      columns = std::max(columns, width);
    }
  }
  columns = std::clamp<std::uint64_t>(columns, 1, kMaxColumns);

  // With nested tables, the cells holding none render alike in both
  // passes, unless the width pass is the first writing at document start.
  const bool use_cache = !options.skip_table_measure && ctx.structure == nullptr && !ctx.shared->references &&
                         (stats.nested_table_count == 0 || !ctx.shared->at_document_start);
  CellCache cache;
  if (use_cache && !options.skip_table_measure) cache.reserve(cell_count);
  cache.pass_over_cells_holding(stats.nested_tables);
  std::vector<std::uint64_t> widths;
  std::uint64_t text_bytes = 0;
  if (!options.skip_table_measure) {
    widths.reserve(columns);  // a growth per new column otherwise
    ConversionContext measure_ctx = ctx;
    measure_ctx.table_as_text = true;
    measure_ctx.structure = nullptr;  // the emission pass records
    const TableState measure{doc, options, measure_ctx, dom};
    // Padded to the widest columns, the table stays under the allowance
    // below whatever its text: the text's bytes are then not needed.
    const bool widths_only =
        (2.0 + static_cast<double>(columns) * (3.0 + static_cast<double>(kMaxColumnWidth))) *
            (static_cast<double>(rows.size()) + 1.0) <= 1024.0 * 1024.0;
    std::vector<PendingRowSpan> pending(columns);
    for (NodeId row : rows)
      text_bytes += measure_table_row(row, measure, widths, pending, use_cache ? &cache : nullptr,
                                      depth + (dom.parent(row) == table ? 1 : 2), widths_only);
  } else {
    text_bytes = source_text_bytes(table, doc);
  }

  // Every row is padded to the full width, so a few bytes of markup can
  // ask for a huge table; past a generous multiple of its text the table
  // is written as a list of rows instead.
  std::uint64_t line_bytes = 2;
  for (std::uint64_t c = 0; c < columns; ++c) line_bytes += 3 + (c < widths.size() ? widths[c] : 0);
  const double padded = static_cast<double>(line_bytes) * static_cast<double>(rows.size() + 1);
  if (padded > 32.0 * static_cast<double>(text_bytes) + 1024.0 * 1024.0) return convert_layout(table, state, depth);

  std::string text;
  // The padded rows are most of the table: one allocation for them.
  text.reserve(static_cast<std::size_t>(std::min(padded, 64.0 * 1024.0 * 1024.0)));
  std::uint64_t row_counter = 0;
  std::vector<PendingRowSpan> pending(columns);
  CellCache* cache_ptr = use_cache ? &cache : nullptr;
  for (NodeId c : doc.children(table)) {
    if (!doc.is_element(c)) continue;
    const auto tag = dom.tag_name(c, doc);
    if (!tag || *tag == "col" || *tag == "colgroup") continue;
    if (*tag == "tr" || *tag == "row") {
      emit_table_row(c, state, text, row_counter, stats.has_span_attribute, pending, columns, widths, cache_ptr,
                     depth + 1);
    } else if (*tag == "thead" || *tag == "tbody" || *tag == "tfoot") {
      for (NodeId r : doc.children(c))
        if (is_row(doc, dom, r))
          emit_table_row(r, state, text, row_counter, stats.has_span_attribute, pending, columns, widths, cache_ptr,
                         depth + 2);
    } else if (*tag == "caption") {
      std::string caption;
      walk_children(c, doc, caption, options, ctx, depth + 1, dom);
      const std::string_view trimmed = trim_white_space(caption);
      if (trimmed.empty()) continue;
      text += '*';
      for (char ch : trimmed) {
        if (ch == '-') text += '\\';
        text += ch;
      }
      text += "*\n\n";
    } else {
      walk_node(c, doc, text, options, ctx, depth + 1, dom);
    }
  }
  return text;
}

namespace {

// The table's Markdown placed after what the walk wrote so far.
void append_table(std::string_view markdown, std::string& out, const ConversionContext& ctx,
                  const HtmlOptions& options) {
  if (ctx.in_list_item) {
    if (!markdown.starts_with('*')) {
      trim_trailing_blanks(out);
      if (!out.empty() && !out.ends_with('\n')) out += '\n';
    }
    out += indent_table_for_list(markdown, ctx, options);
  } else {
    if (!out.empty() && !out.ends_with("\n\n")) out += out.ends_with('\n') ? "\n" : "\n\n";
    out += markdown;
  }
  if (!out.ends_with('\n')) out += '\n';
}

}  // namespace

void handle_table(NodeId table, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth) {
  if (ctx.table_inside_cell_child) {
    // A table below a cell's child element: its own cells start afresh,
    // and its rows must not split the enclosing cell's row.
    ConversionContext own = ctx;
    own.table_inside_cell_child = false;
    std::string markdown = convert_table(table, doc, options, own, dom, depth);
    if (own.structure) record_table_structure(table, doc, options, own, dom, depth, markdown);
    if (markdown.find('|') != std::string::npos) markdown = escape_table_cell_pipes(markdown);
    append_table(markdown, out, ctx, options);
    return;
  }
  const std::string markdown = convert_table(table, doc, options, ctx, dom, depth);
  if (ctx.structure) record_table_structure(table, doc, options, ctx, dom, depth, markdown);
  append_table(markdown, out, ctx, options);
}

}  // namespace vornet
