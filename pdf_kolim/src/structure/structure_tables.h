#pragma once
// Tables a tagged PDF states itself: Table elements with TR rows of TH and
// TD cells (optionally in THead, TBody and TFoot), filed by page, with cell
// text taken from the page's marked spans through the cells' MCIDs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf_kolim/structure.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// Page index to the Table elements touching that page, in walk order. One
// copy of a table is shared by all its pages, so a table spread over many
// pages is not copied once per page.
using StructureTableMap = std::map<std::uint32_t, std::vector<std::shared_ptr<const StructElem>>>;

// Files `elem` (when it is a Table) under every page it touches, or the
// tables below it; nothing below a Table is visited.
void collect_structure_tables(const StructElem& elem, StructureTableMap& map);
// The map of a whole tree, root elements in order.
StructureTableMap collect_structure_tables(const StructTree& tree);

// Deepest element level the per-page Table walk enters; a deeper branch is
// skipped, so a hostile tree cannot make the walk unbounded.
inline constexpr std::size_t kTableWalkDepthLimit = 256;
// Files a copy of every Table element at or below `elem` (not below a
// Table) under each page it names. Explicit stack, each element visited
// once, depth at most kTableWalkDepthLimit.
void collect_table_elements_by_page(const StructElem& elem, StructureTableMap& map);

// (MCID, page) of every marked-content reference below `elem`, depth first.
void collect_mcid_pages(const StructElem& elem, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);
// The element's own page or that of a content reference below it is `page`.
bool element_touches_page(const StructElem& elem, std::uint32_t page);
// Adds the element's own page and the pages of the content references below.
void collect_page_set(const StructElem& elem, std::set<std::uint32_t>& pages);

// The marked items of one page (one per span with an MCID, in span order),
// found by MCID. The items of an MCID give their text once: a later claim
// of the same MCID on the page gets none, so a cell repeating one MCID
// cannot multiply a long span.
class TableTextItems {
 public:
  explicit TableTextItems(std::span<const TextSpan> spans);
  // The items carrying `mcid`, in item order; empty when already claimed.
  std::span<const std::size_t> claim(std::uint32_t mcid);
  const Word& item(std::size_t index) const { return items_[index]; }

 private:
  std::vector<Word> items_;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> by_mcid_;
  std::unordered_set<std::uint32_t> claimed_;
};

// One table over the page's spans (its own item list).
ExtractedTable extract_structure_table(const StructElem& table, std::span<const TextSpan> spans, bool page_filter,
                                       std::uint32_t page);
ExtractedTable build_structure_table(const StructElem& table, TableTextItems& items, bool page_filter,
                                     std::uint32_t page);
void extract_section_rows(const StructElem& section, TableTextItems& items, bool header_rows, ExtractedTable& table,
                          bool page_filter, std::uint32_t page);
TableRow extract_row_cells(const StructElem& row, TableTextItems& items, bool header_row, bool page_filter,
                           std::uint32_t page);
TableCell extract_cell_content(const StructElem& cell, TableTextItems& items, bool header_cell, bool page_filter,
                               std::uint32_t page);

// The tables of `page` from the map that have rows, built with the page
// filter over one item list for the whole page.
std::vector<ExtractedTable> extract_page_structure_tables(const StructureTableMap& map, std::uint32_t page,
                                                          std::span<const TextSpan> spans);

}  // namespace pdf_kolim
