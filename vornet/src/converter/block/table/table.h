#pragma once
// HTML tables: data tables as aligned pipe tables, layout tables as one
// list item per row, empty tables as nothing.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

struct TableStats {
  std::vector<std::uint64_t> row_widths;
  std::uint64_t nested_table_count = 0;
  bool has_span_attribute = false;
  TableFigures figures;
};

struct PendingRowSpan {
  bool active = false;
  std::uint64_t rows_left = 0;
};

// Cell texts of the width pass, taken out again by the emission pass.
using CellCache = std::unordered_map<NodeId, std::string>;

// What every pass over one table shares.
struct TableState {
  const ParsedDocument& doc;
  const HtmlOptions& options;
  ConversionContext ctx;
  const DomContext& dom;
};

inline constexpr std::uint64_t kMaxSpan = 1000;
inline constexpr std::uint64_t kMaxColumns = 1000;
inline constexpr std::uint64_t kMaxColumnWidth = 200;

void handle_table(NodeId table, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth);
std::string convert_table(NodeId table, const ParsedDocument& doc, const HtmlOptions& options,
                          const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth);
TableStats analyze_table(NodeId table, const ParsedDocument& doc, const DomContext& dom);

// cells.cpp: rows and the cells in them.
std::vector<NodeId> collect_row_cells(NodeId row, const ParsedDocument& doc, const DomContext& dom);
// Rows of a table in order: its tr / row children and those of its
// thead, tbody and tfoot children.
std::vector<NodeId> table_rows(NodeId table, const ParsedDocument& doc, const DomContext& dom);
// (colspan, rowspan), each 1 to 1000.
std::pair<std::uint64_t, std::uint64_t> parse_cell_spans(NodeId cell, const ParsedDocument& doc);
// Returns the bytes of the cell texts measured.
std::uint64_t measure_table_row(NodeId row, const TableState& state, std::vector<std::uint64_t>& widths,
                                std::vector<PendingRowSpan>& pending, CellCache* cache, std::uint64_t depth);
void emit_table_row(NodeId row, const TableState& state, std::string& out, std::uint64_t& row_counter,
                    bool has_span, std::vector<PendingRowSpan>& pending, std::uint64_t columns,
                    std::span<const std::uint64_t> widths, CellCache* cache, std::uint64_t depth);
// One list item for a row of a layout table.
void convert_layout_row(NodeId row, std::string& out, const TableState& state, std::uint64_t depth);

// cell.cpp: the text of one cell.
std::string render_cell_content(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options,
                                const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth);
std::string join_nonempty_lines(std::string_view text, bool use_break);
void append_padded_cell(std::string& row, std::string_view text, bool pad, std::uint64_t width,
                        std::uint64_t colspan);
std::uint64_t char_count(std::string_view text);

std::string indent_table_for_list(std::string_view text, const ConversionContext& ctx, const HtmlOptions& options);

}  // namespace vornet
