// The depth-first walks over a parsed structure tree: the per-page content
// map and the ActualText index. Parsed trees are depth-limited, so the
// recursion here is bounded as well.
#include <algorithm>

#include "pdf_kolim/structure.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kTarget = "pdf_kolim::structure::traversal";

using Kind = StructType::Kind;

}  // namespace

// The id depends on the kind: a page index for pages, an object number plus generation for forms
// and patterns. The kind keeps them apart: page 3 gives kind 0 with id 3, form object 3 gives kind
// 1 with id 3. Pages leave the generation at its default.
McidKey content_key(const McrScope& scope, std::uint32_t mcid) {
  McidKey key;
  key.mcid = mcid;
  if (auto* page = std::get_if<McrScope::Page>(&scope.value)) {
    key.kind = 0;
    key.id = page->index;
  } else if (auto* form = std::get_if<McrScope::Form>(&scope.value)) {
    key.kind = 1;
    key.id = form->ref.id;
    key.generation = form->ref.gen;
  } else {
    const auto& pattern = std::get<McrScope::Pattern>(scope.value);
    key.kind = 2;
    key.id = pattern.ref.id;
    key.generation = pattern.ref.gen;
  }
  return key;
}

namespace {

// List parts, table rows and table cells are not blocks here, although they do start groups below.
// The flag comes from the direct parent of the content, not from outer elements.
bool is_block_type(Kind kind) {
  switch (kind) {
    case Kind::H: case Kind::H1: case Kind::H2: case Kind::H3: case Kind::H4: case Kind::H5: case Kind::H6:
    case Kind::Part: case Kind::Art: case Kind::Sect: case Kind::Div: case Kind::P: case Kind::Table:
    case Kind::Document: case Kind::Figure: case Kind::Formula:
      return true;
    default:
      return false;
  }
}

// Content placed directly in a kind missing here, such as Table, Document or Figure, shares the
// group id of the nearest ancestor that starts a group.
bool starts_group(Kind kind) {
  switch (kind) {
    case Kind::H: case Kind::H1: case Kind::H2: case Kind::H3: case Kind::H4: case Kind::H5: case Kind::H6:
    case Kind::LI: case Kind::Lbl: case Kind::LBody: case Kind::Part: case Kind::Art: case Kind::Sect:
    case Kind::Div: case Kind::P: case Kind::TR: case Kind::TH: case Kind::TD: case Kind::Note:
    case Kind::Reference: case Kind::BibEntry: case Kind::Code:
      return true;
    default:
      return false;
  }
}

bool is_table_part(Kind kind) {
  switch (kind) {
    case Kind::Table: case Kind::TR: case Kind::TH: case Kind::TD: case Kind::THead: case Kind::TBody:
    case Kind::TFoot:
      return true;
    default:
      return false;
  }
}

// Derives an element's context by copying the parent's and overriding what its kind changes. Flags
// are set but not cleared on the way down, so a P inside a TD still counts as in the table and a P
// inside H2 as heading text.
StructureWalkContext element_context(Kind kind, const StructureWalkContext& parent, std::uint32_t& group_counter) {
  StructureWalkContext c = parent;
  // The counter is shared by the whole walk and grows before use, so two elements that start
  // groups cannot get the same id. This must precede the switch, which reads the new id for
  // sections.
  if (starts_group(kind)) c.group_id = ++group_counter;
  switch (kind) {
    case Kind::H:
      c.heading = true;
      // A plain H has no level of its own: it keeps that of an enclosing heading, or takes 1.
      c.heading_level = parent.heading ? parent.heading_level : 1;
      break;
    case Kind::H1: case Kind::H2: case Kind::H3: case Kind::H4: case Kind::H5: case Kind::H6:
      c.heading = true;
      // Relies on H1 to H6 being consecutive enumerators: H3 lies two after H1, which gives level
      // 3.
      c.heading_level = static_cast<std::uint8_t>(static_cast<int>(kind) - static_cast<int>(Kind::H1) + 1);
      break;
    case Kind::LI:
      // 255 means no role yet. An LI nested in an LBody keeps role 2 from outside, while an LI
      // outside such parts gets 0.
      c.list_role = parent.list_role != 255 ? parent.list_role : 0;
      break;
    case Kind::Lbl:
      c.list_role = 1;
      break;
    case Kind::LBody:
      c.list_role = 2;
      break;
    case Kind::Part: case Kind::Art: case Kind::Sect:
      // Part, Art and Sect must stay in starts_group, otherwise the section would take over the
      // group id of the parent.
      c.section = c.group_id;
      break;
    case Kind::Code:
      c.in_code = true;
      break;
    default:
      break;
  }
  if (is_table_part(kind)) c.in_table = true;
  return c;
}

// An entry with the walk context's common fields.
StructureContentEntry context_entry(const std::string& type_name, const StructType& type,
                                    const StructureWalkContext& c, std::uint32_t page) {
  StructureContentEntry e;
  e.type_name = type_name;
  e.struct_type = type;
  e.section = c.section;
  e.page = page;
  e.group_id = c.group_id;
  e.in_table = c.in_table;
  e.in_code = c.in_code;
  e.list_role = c.list_role;
  return e;
}

}  // namespace

McidKey MarkedContentRef::key() const { return content_key(scope, mcid); }

// Without an mcid there is nothing to match, hence no key. Without a scope the entry's own page
// serves as the scope.
std::optional<McidKey> StructureContentEntry::key() const {
  if (!mcid) return std::nullopt;
  return content_key(scope ? *scope : McrScope{McrScope::Page{page}}, *mcid);
}

// Searches depth-first in child order. References scoped to a form or pattern are passed over, as
// are object references, so an element can have content and still yield no page.
std::optional<std::uint32_t> first_page_scoped_page(const StructElem& elem) {
  for (const StructChild& child : elem.kids) {
    if (const MarkedContentRef* mcr = child.marked_content()) {
      if (std::holds_alternative<McrScope::Page>(mcr->scope.value)) return mcr->page;
    } else if (const StructElem* sub = child.element()) {
      if (auto page = first_page_scoped_page(*sub)) return page;
    }
  }
  return std::nullopt;
}

// Unresolved object references do not count, so an element holding nothing else is reported as
// without content.
bool has_resolvable_content(const StructElem& elem) {
  for (const StructChild& child : elem.kids) {
    if (child.marked_content() || std::holds_alternative<PagedObjectRef>(child.value)) return true;
    if (const StructElem* sub = child.element(); sub && has_resolvable_content(*sub)) return true;
  }
  return false;
}

// Appends in walk order without removing duplicates, and counts an element's own page even if no
// content hangs on it. Callers that need distinct pages must sort and reduce the list themselves.
void collect_element_pages(const StructElem& elem, std::vector<std::uint32_t>& pages) {
  if (elem.page) pages.push_back(*elem.page);
  for (const StructChild& child : elem.kids) {
    if (const StructElem* sub = child.element())
      collect_element_pages(*sub, pages);
    else if (const MarkedContentRef* mcr = child.marked_content())
      pages.push_back(mcr->page);
    else if (auto* paged = std::get_if<PagedObjectRef>(&child.value))
      pages.push_back(paged->page);
  }
}

// Appends entries to the map in document order, page by page; structure_order_keys relies on that
// order. The context is computed once per element and handed down to its child elements.
void walk_structure_element(const StructElem& elem, const StructureWalkContext& parent,
                            std::uint32_t& group_counter, StructureContentMap& map) {
  const Kind kind = elem.struct_type.kind();
  const StructureWalkContext c = element_context(kind, parent, group_counter);
  const std::string type_name = elem.struct_type.debug_name();
  const bool is_block = is_block_type(kind);
  for (const StructChild& child : elem.kids) {
    if (const StructElem* sub = child.element()) {
      // A WB element records one entry per page that a child element touches, ahead of the entries
      // from that child's own content. These entries carry no mcid and therefore produce no key.
      if (kind == Kind::WB) {
        std::vector<std::uint32_t> pages;
        collect_element_pages(*sub, pages);
        // std::unique drops only adjacent duplicates, so the sort must come first: pages 4, 2, 4
        // become 2, 4 and yield two entries instead of three.
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        for (std::uint32_t page : pages) {
          StructureContentEntry e = context_entry(type_name, elem.struct_type, c, page);
          e.whole_element = true;
          map[page].push_back(std::move(e));
        }
      }
      walk_structure_element(*sub, c, group_counter, map);
    } else if (const MarkedContentRef* mcr = child.marked_content()) {
      StructureContentEntry e = context_entry(type_name, elem.struct_type, c, mcr->page);
      e.mcid = mcr->mcid;
      e.scope = mcr->scope;
      e.is_heading = e.in_heading = c.heading;
      e.heading_level = c.heading_level;
      e.is_block = is_block;
      map[mcr->page].push_back(std::move(e));
    } else if (auto* paged = std::get_if<PagedObjectRef>(&child.value)) {
      // An object reference names no marked content: no MCID, no scope.
      StructureContentEntry e = context_entry(type_name, elem.struct_type, c, paged->page);
      e.is_heading = e.in_heading = c.heading;
      e.heading_level = c.heading_level;
      e.is_block = is_block;
      map[paged->page].push_back(std::move(e));
    } else if (auto* unresolved = std::get_if<UnresolvedObjectRef>(&child.value)) {
      LOG_DEBUG(kTarget, "Skipping unresolved ObjectRef({}, {})", unresolved->ref.id, unresolved->ref.gen);
    }
  }
}

StructureContentMap build_structure_content_map(const StructTree& tree) {
  StructureContentMap map;
  // One counter runs through all root elements, which keeps group ids distinct across the whole
  // map.
  std::uint32_t group_counter = 0;
  const StructureWalkContext root;
  for (const StructElem& elem : tree.root_elements) walk_structure_element(elem, root, group_counter, map);
  return map;
}

std::vector<McidKey> structure_order_keys(const StructureContentMap& map, std::uint32_t page) {
  std::vector<McidKey> keys;
  auto it = map.find(page);
  if (it == map.end()) return keys;
  keys.reserve(it->second.size());
  // Entries for whole elements and object references have no key and are left out, so the result
  // can be shorter than the page's entry list.
  for (const StructureContentEntry& e : it->second)
    if (auto key = e.key()) keys.push_back(*key);
  return keys;
}

// Carries the nearest usable replacement text down the tree and files the content keys found
// beneath it. Content with no such text above it appears in none of the index's collections.
void build_actual_text_index(const StructElem& elem, const std::optional<ActualTextScope>& inherited,
                             ActualTextIndex& index) {
  std::optional<ActualTextScope> own;
  // An empty text, or one on an element without content, does not open a scope, so the text
  // inherited from an outer element stays in force.
  if (elem.actual_text && !elem.actual_text->empty() && has_resolvable_content(elem))
    own = ActualTextScope{first_page_scoped_page(elem), std::make_shared<const std::string>(*elem.actual_text)};
  const std::optional<ActualTextScope>& current = own ? own : inherited;
  for (const StructChild& child : elem.kids) {
    if (const StructElem* sub = child.element()) {
      build_actual_text_index(*sub, current, index);
      continue;
    }
    // A paged object reference has no content key of its own.
    const MarkedContentRef* mcr = child.marked_content();
    if (!mcr || !current) continue;
    const McidKey key = mcr->key();
    index.covered_keys.insert(key);
    const bool page_scoped = std::holds_alternative<McrScope::Page>(mcr->scope.value);
    // Text spanning pages is given once: for an element with content on pages 2 and 3, the keys on
    // page 2 map to the text and those on page 3 are suppressed. Keys in forms and patterns have
    // no page to compare and receive the text.
    if (page_scoped && (!current->first_page || mcr->page != *current->first_page))
      index.suppressed_keys.insert(key);
    else
      index.replacements[key] = current->text;
  }
}

ActualTextIndex build_actual_text_index(const StructTree& tree) {
  ActualTextIndex index;
  for (const StructElem& elem : tree.root_elements) build_actual_text_index(elem, std::nullopt, index);
  return index;
}

}  // namespace pdf_kolim
