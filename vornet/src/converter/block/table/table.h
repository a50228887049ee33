#pragma once
// HTML tables: data tables as aligned pipe tables, layout tables as one
// list item per row, empty tables as nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
  // The outermost tables nested in this one, in document order.
  std::vector<NodeId> nested_tables;
  bool has_span_attribute = false;
  std::size_t cell_count = 0;  // of the rows in row_widths
  TableFigures figures;
};

struct PendingRowSpan {
  bool active = false;
  std::uint64_t rows_left = 0;
};

// Cell texts of the width pass, taken out again by the emission pass. The
// emission visits the measured cells in the same order (among others it
// renders itself), so a cursor finds each entry without a search.
// A text that is a view into the source is kept as the view.
class CellCache {
 public:
  // Room for every cell measured, so that no entry moves.
  void reserve(std::size_t cells) { entries_.reserve(cells); }
  // The width pass writes a nested table as its bare text, so a cell
  // holding one is rendered again; `tables`: in document order.
  void pass_over_cells_holding(std::span<const NodeId> tables) { nested_tables_ = tables; }
  // Whether some cells hold nested tables and so are not kept.
  bool passes_over_any() const { return !nested_tables_.empty(); }
  // Whether the cell's text can be kept.
  bool keeps(NodeId cell, const ParsedDocument& doc) const {
    if (nested_tables_.empty()) return true;
    const auto it = std::upper_bound(nested_tables_.begin(), nested_tables_.end(), cell);
    return it == nested_tables_.end() || *it >= doc.subtree_end(cell);
  }
  // `chars`: the text's character count, kept for the padding.
  void put(NodeId cell, std::string_view text, std::string& storage, std::uint64_t chars) {
    Entry& e = entries_.emplace_back();
    e.cell = cell;
    e.chars = chars;
    e.borrowed = text.data() != storage.data();
    if (e.borrowed) e.view = text;
    else e.owned = std::move(storage);
  }
  // The cell's text when it is the next entry (moved into `storage` when
  // the cache owned it), and its character count.
  std::optional<std::string_view> take(NodeId cell, std::string& storage, std::uint64_t& chars) {
    if (next_ >= entries_.size() || entries_[next_].cell != cell) return std::nullopt;
    Entry& e = entries_[next_++];
    chars = e.chars;
    if (e.borrowed) return e.view;
    storage = std::move(e.owned);
    return std::string_view(storage);
  }

 private:
  struct Entry {
    NodeId cell = 0;
    bool borrowed = false;
    std::uint64_t chars = 0;
    std::string_view view;
    std::string owned;
  };
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  std::span<const NodeId> nested_tables_;
};

struct CellSpans {
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  bool has_attribute = false;  // a colspan or rowspan attribute is present
};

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
// The cells of a row (its children of the cell part) in order, read from
// its child list in place: each pass asks for them, and a list built per
// pass cost an allocation every time.
class RowCells {
 public:
  RowCells(NodeId row, const ParsedDocument& doc, const DomContext& dom) : doc_(doc), dom_(dom) {
    const std::span<const NodeId> kids = doc.children(row);
    first_ = kids.data();
    last_ = kids.data() + kids.size();
  }
  class Iterator {
   public:
    Iterator(const NodeId* at, const RowCells& cells) : at_(at), cells_(&cells) { settle(); }
    NodeId operator*() const { return *at_; }
    Iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    void settle() {
      while (at_ != cells_->last_ && cells_->dom_.table_part(*at_, cells_->doc_) != TablePart::Cell) ++at_;
    }
    const NodeId* at_;
    const RowCells* cells_;
  };
  Iterator begin() const { return Iterator(first_, *this); }
  Iterator end() const { return Iterator(last_, *this); }

 private:
  const ParsedDocument& doc_;
  const DomContext& dom_;
  const NodeId* first_;
  const NodeId* last_;
};
// Rows of a table in order: its tr / row children and those of its
// thead, tbody and tfoot children.
std::vector<NodeId> table_rows(NodeId table, const ParsedDocument& doc, const DomContext& dom);
// Each span 1 to 1000.
CellSpans parse_cell_span_attributes(std::span<const Attribute> attributes);
// Inline: asked of every cell by each pass, and most cells have no attribute.
inline CellSpans parse_cell_spans(NodeId cell, const ParsedDocument& doc) {
  const std::span<const Attribute> attributes = doc.attributes(cell);
  return attributes.empty() ? CellSpans{} : parse_cell_span_attributes(attributes);
}
// Returns the bytes of the cell texts measured. `widths_only`: the bytes
// cannot change the table's form, so a cell whose width is surely the
// widest may go unmeasured (and uncounted).
std::uint64_t measure_table_row(NodeId row, const TableState& state, std::vector<std::uint64_t>& widths,
                                std::vector<PendingRowSpan>& pending, CellCache* cache, std::uint64_t depth,
                                bool widths_only);
void emit_table_row(NodeId row, const TableState& state, std::string& out, std::uint64_t& row_counter,
                    bool has_span, std::vector<PendingRowSpan>& pending, std::uint64_t columns,
                    std::span<const std::uint64_t> widths, CellCache* cache, std::uint64_t depth);
// One list item for a row of a layout table.
void convert_layout_row(NodeId row, std::string& out, const TableState& state, std::uint64_t depth);

// cell.cpp: the text of one cell.
// The text of a cell holding one text node that every cell pass keeps as
// it is (trimmed); none for other cells.
std::optional<std::string_view> plain_cell_text(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options);
// The cell's text: a view into the source for a plain cell, else the
// rendering, kept in `storage`.
std::string_view cell_text(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options,
                           const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth,
                           std::string& storage);
std::string render_cell_content(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options,
                                const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth);
std::string join_nonempty_lines(std::string_view text, bool use_break);
// `chars`: the text's character count when known, else kUncounted.
inline constexpr std::uint64_t kUncounted = ~std::uint64_t{0};
void append_padded_cell(std::string& row, std::string_view text, bool pad, std::uint64_t width,
                        std::uint64_t colspan, std::uint64_t chars = kUncounted);
std::uint64_t char_count(std::string_view text);

std::string indent_table_for_list(std::string_view text, const ConversionContext& ctx, const HtmlOptions& options);

}  // namespace vornet
