/*
 * Builds tables from the Table elements of a tagged PDF in two stages. The first walks the
 * structure tree and files a shared copy of each table under the pages it touches. The second
 * takes one page's tables and descends through sections, rows and cells, turning each cell's MCIDs
 * into text through a TableTextItems object. That object is shared state: it remembers which MCIDs
 * were used, so the order in which tables and cells are built decides which cell gets the text.
 */
#include "structure/structure_tables.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "document/spans/table_helpers.h"
#include "text/cjk_seam.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using Kind = StructType::Kind;

// Every content reference below `elem`, depth first, without recursion:
// `fn(mcid_or_null, page)`.
template <class Fn>
void for_each_content_ref(const StructElem& elem, Fn fn) {
  // Each stack entry is the part of one child list not yet visited, so the stack is as deep as the
  // current branch.
  std::vector<std::span<const StructChild>> stack{elem.kids};
  while (!stack.empty()) {
    std::span<const StructChild>& rest = stack.back();
    if (rest.empty()) {
      stack.pop_back();
      continue;
    }
    const StructChild& kid = rest.front();
    // The list is advanced before any push: emplace_back may move the stack's storage and leave
    // `rest` dangling. `kid` points into the tree, not the stack, and stays valid.
    rest = rest.subspan(1);
    if (const MarkedContentRef* mcr = kid.marked_content()) {
      fn(&mcr->mcid, mcr->page);
    } else if (const auto* objr = std::get_if<PagedObjectRef>(&kid.value)) {
      fn(static_cast<const std::uint32_t*>(nullptr), objr->page);
    } else if (const StructElem* sub = kid.element()) {
      stack.emplace_back(sub->kids);
    }
  }
}


bool ends_with_blank(std::string_view text) {
  return !text.empty() && platform::unicode::is_white_space(platform::utf8::last_code_point(text));
}

// Decides whether a space goes between the text so far and the next item. The line change is
// tested before the gap, because a horizontal gap means nothing across lines.
bool needs_separator(std::string_view text, const Word* previous, const Word& item) {
  if (text.empty()) return false;
  if (!previous) return !ends_with_blank(text);
  const Rect& a = previous->bbox;
  const Rect& b = item.bbox;
  // With heights 10 and 12, a shift in y of more than 6 counts as a new line.
  if (std::fabs(b.y - a.y) > 0.5F * std::max(a.height, b.height)) return true;
  const float gap = b.x - (a.x + a.width);
  // At font size 10 a gap up to 1.5 joins the items directly, as does a negative gap where the
  // boxes overlap. The floor of 1.0 keeps the threshold above zero for tiny or zero font sizes.
  if (gap <= 0.15F * std::max(std::max(previous->font_size, item.font_size), 1.0F)) return false;
  if (previous->text.empty() || item.text.empty()) return true;
  const char32_t last = platform::utf8::last_code_point(previous->text);
  const char32_t first = platform::utf8::first_code_point(item.text);
  return !joins_at_cjk_seam(last, first);
}

// The separator goes to the front of the span's own text, so the span texts of a cell joined
// together equal its text before trimming.
TextSpan span_of_item(const Word& item, bool separated) {
  TextSpan s;
  s.text = separated ? " " + item.text : item.text;
  s.font_name = item.font_name;
  s.bbox = item.bbox;
  s.font_size = item.font_size;
  s.rotation_degrees = item.rotation;
  s.font_weight = item.is_bold ? FontWeight::Bold : FontWeight::Normal;
  s.is_italic = item.is_italic;
  s.mcid = item.mcid;
  return s;
}

// The first row that has cells sets the column count; later rows of another length leave it alone.
void append_row(ExtractedTable& table, TableRow row) {
  if (table.col_count == 0 && !row.cells.empty()) table.col_count = row.cells.size();
  table.rows.push_back(std::move(row));
}

bool skipped(const StructElem& row, bool page_filter, std::uint32_t page) {
  return page_filter && !element_touches_page(row, page);
}

}  // namespace

void collect_mcid_pages(const StructElem& elem, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
  // An object reference names no marked content: it adds no MCID.
  for_each_content_ref(elem, [&](const std::uint32_t* mcid, std::uint32_t page) {
    if (mcid) out.emplace_back(*mcid, page);
  });
}

bool element_touches_page(const StructElem& elem, std::uint32_t page) {
  // A match on the element's own page spares the walk over its content.
  if (elem.page == page) return true;
  bool touches = false;
  for_each_content_ref(elem, [&](const std::uint32_t*, std::uint32_t p) { touches = touches || p == page; });
  return touches;
}

void collect_page_set(const StructElem& elem, std::set<std::uint32_t>& pages) {
  if (elem.page) pages.insert(*elem.page);
  for_each_content_ref(elem, [&](const std::uint32_t*, std::uint32_t p) { pages.insert(p); });
}

void collect_table_elements_by_page(const StructElem& elem, StructureTableMap& map) {
  // Children are pushed in reverse so that tables keep document order.
  std::vector<std::pair<const StructElem*, std::size_t>> stack{{&elem, 0}};
  std::unordered_set<const StructElem*> visited;
  while (!stack.empty()) {
    const auto [e, depth] = stack.back();
    stack.pop_back();
    // An element reached a second time is dropped.
    if (!visited.insert(e).second) continue;
    if (e->struct_type.kind() == Kind::Table) {
      std::set<std::uint32_t> pages;
      collect_page_set(*e, pages);
      // A table that names no page cannot be filed and is left out.
      if (pages.empty()) continue;
      // The copy is made once, outside the page loop, so all pages hold the same object and the
      // map does not depend on the tree's lifetime.
      const auto shared = std::make_shared<const StructElem>(*e);
      for (std::uint32_t p : pages) map[p].push_back(shared);
      continue;
    }
    // Tested after the Table case, so a table exactly at the limit is still filed; only its
    // siblings' children are not entered.
    if (depth >= kTableWalkDepthLimit) continue;
    for (auto it = e->kids.rbegin(); it != e->kids.rend(); ++it)
      if (const StructElem* sub = it->element()) stack.emplace_back(sub, depth + 1);
  }
}

void collect_structure_tables(const StructElem& elem, StructureTableMap& map) {
  collect_table_elements_by_page(elem, map);
}

StructureTableMap collect_structure_tables(const StructTree& tree) {
  StructureTableMap map;
  for (const StructElem& root : tree.root_elements) collect_structure_tables(root, map);
  return map;
}

// The MCID is dereferenced unchecked: this relies on words_from_marked_spans returning only items
// that carry one.
TableTextItems::TableTextItems(std::span<const TextSpan> spans) : items_(words_from_marked_spans(spans)) {
  for (std::size_t i = 0; i < items_.size(); ++i) by_mcid_[*items_[i].mcid].push_back(i);
}

// The MCID is marked as used even when no item carries it. The returned view points into by_mcid_,
// which does not change after construction, so it lasts as long as this object.
std::span<const std::size_t> TableTextItems::claim(std::uint32_t mcid) {
  if (!claimed_.insert(mcid).second) return {};
  const auto it = by_mcid_.find(mcid);
  if (it == by_mcid_.end()) return {};
  return it->second;
}

TableCell extract_cell_content(const StructElem& cell, TableTextItems& items, bool header_cell, bool page_filter,
                               std::uint32_t page) {
  TableCell out;
  out.is_header = header_cell;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> refs;
  collect_mcid_pages(cell, refs);
  std::string text;
  const Word* previous = nullptr;
  for (const auto& [mcid, mcid_page] : refs) {
    // MCIDs are numbered afresh from page to page, so without this test a reference to another
    // page could claim this page's text under the same number.
    if (page_filter && mcid_page != page) continue;
    // Recorded even when the claim below yields nothing, so a repeated MCID is still listed.
    out.mcids.push_back(mcid);
    // Every item of the MCID, in order: a wrapped cell's second line too.
    for (std::size_t index : items.claim(mcid)) {
      const Word& item = items.item(index);
      // Decided once and used for both the cell text and the span copy, which keeps the two in
      // step.
      const bool separated = needs_separator(text, previous, item);
      if (separated) text += ' ';
      text += item.text;
      out.spans.push_back(span_of_item(item, separated));
      previous = &item;
    }
  }
  // Only the joined text is trimmed; the spans keep their blanks.
  out.text = std::string(platform::unicode::trim_white_space(text));
  return out;
}

// `header_row` marks the row alone. A cell is a header by being TH, whichever section holds the
// row. Children other than TH and TD are passed over.
TableRow extract_row_cells(const StructElem& row, TableTextItems& items, bool header_row, bool page_filter,
                           std::uint32_t page) {
  TableRow out;
  out.is_header = header_row;
  for (const StructChild& kid : row.kids) {
    const StructElem* e = kid.element();
    if (!e) continue;
    if (e->struct_type.kind() == Kind::TH)
      out.cells.push_back(extract_cell_content(*e, items, true, page_filter, page));
    else if (e->struct_type.kind() == Kind::TD)
      out.cells.push_back(extract_cell_content(*e, items, false, page_filter, page));
  }
  return out;
}

void extract_section_rows(const StructElem& section, TableTextItems& items, bool header_rows, ExtractedTable& table,
                          bool page_filter, std::uint32_t page) {
  for (const StructChild& kid : section.kids) {
    const StructElem* e = kid.element();
    if (!e || e->struct_type.kind() != Kind::TR || skipped(*e, page_filter, page)) continue;
    append_row(table, extract_row_cells(*e, items, header_rows, page_filter, page));
  }
}

ExtractedTable build_structure_table(const StructElem& table, TableTextItems& items, bool page_filter,
                                     std::uint32_t page) {
  ExtractedTable out;
  // Any THead child sets the flag, even if the page filter later skips all its rows; TH cells in a
  // plain row do not set it.
  for (const StructChild& kid : table.kids)
    if (const StructElem* e = kid.element(); e && e->struct_type.kind() == Kind::THead) out.has_header = true;
  // Rows are appended in the order of the children, so a TFoot placed before the TBody comes out
  // first.
  for (const StructChild& kid : table.kids) {
    const StructElem* e = kid.element();
    if (!e) continue;
    switch (e->struct_type.kind()) {
      case Kind::TR:
        if (!skipped(*e, page_filter, page)) append_row(out, extract_row_cells(*e, items, false, page_filter, page));
        break;
      case Kind::THead:
        extract_section_rows(*e, items, true, out, page_filter, page);
        break;
      case Kind::TBody:
      case Kind::TFoot:
        extract_section_rows(*e, items, false, out, page_filter, page);
        break;
      default:
        break;
    }
  }
  return out;
}

ExtractedTable extract_structure_table(const StructElem& table, std::span<const TextSpan> spans, bool page_filter,
                                       std::uint32_t page) {
  // A fresh item list means that claims made in one call have no effect on the next.
  TableTextItems items(spans);
  return build_structure_table(table, items, page_filter, page);
}

std::vector<ExtractedTable> extract_page_structure_tables(const StructureTableMap& map, std::uint32_t page,
                                                          std::span<const TextSpan> spans) {
  const auto it = map.find(page);
  if (it == map.end()) return {};
  // One list serves all tables of the page, so an MCID used by an earlier table gives no text to a
  // later one.
  TableTextItems items(spans);
  std::vector<ExtractedTable> out;
  for (const auto& table : it->second) {
    ExtractedTable t = build_structure_table(*table, items, true, page);
    // A table filed here because of its own page or a stray reference may have no row touching the
    // page; it is dropped.
    if (!t.rows.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace pdf_kolim
