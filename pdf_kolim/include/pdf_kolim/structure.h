#pragma once
// The logical structure of a tagged PDF: the parsed /StructTreeRoot, the
// per-page content map and the ActualText index walked out of it, and the
// article threads of the catalog. Results are plain values; callers that
// want them once per document keep them in PdfDocument::state<T>().
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

// The type of a structure element: one of the 36 standard types, or a
// custom one that keeps its name as written. The enumerators stand in
// their fixed positions 0 to 35; Custom comes last.
class StructType {
 public:
  enum class Kind : std::uint8_t {
    Document, Part, Art, Sect, Div, P, H, H1, H2, H3, H4, H5, H6, L, LI, Lbl, LBody, Table,
    TR, TH, TD, THead, TBody, TFoot, Span, Quote, Note, Reference, BibEntry, Code, Link, Annot,
    WB, Figure, Formula, Form, Custom,
  };
  static constexpr std::size_t kStandardCount = 36;

  StructType() = default;
  StructType(Kind kind) : kind_(kind) {}  // a standard kind; Custom gets an empty name
  static StructType custom(std::string name);
  // Exact, case-sensitive match against the standard names; anything else
  // (the empty name included) is Custom with a copy of the bytes.
  static StructType from_name(std::string_view name);

  Kind kind() const { return kind_; }
  bool is_custom() const { return kind_ == Kind::Custom; }
  // The name of a custom type; empty for the standard ones.
  const std::string& custom_name() const { return name_; }
  // "H1", "TBody", ...; empty for Custom.
  static std::string_view standard_name(Kind kind);
  // The standard name, or Custom("name") with debug-string escapes.
  std::string debug_name() const;

  friend bool operator==(const StructType&, const StructType&) = default;

 private:
  Kind kind_ = Kind::Document;
  std::string name_;
};

// The content stream a marked-content reference points into: the page's
// own content (carrying the page index), a form XObject or a tiling pattern
// (carrying the stream's reference). The same record the text spans carry.
using McrScope = McidScope;

// The content key of MCID `mcid` in the stream of `scope` (kind 0 with the
// page index, 1 and 2 with the stream's reference).
McidKey content_key(const McrScope& scope, std::uint32_t mcid);

// A marked-content reference: MCID `mcid` in the stream of `scope`; `page`
// is 0 when no page is known.
struct MarkedContentRef {
  McrScope scope{McrScope::Page{}};
  std::uint32_t mcid = 0;
  std::uint32_t page = 0;
  // The reference's content key (its scope and MCID).
  McidKey key() const;
  friend bool operator==(const MarkedContentRef&, const MarkedContentRef&) = default;
};

// An object reference known to lie on a page. The parser never makes one.
struct PagedObjectRef {
  ObjectRef ref;
  std::uint32_t page = 0;
  friend bool operator==(const PagedObjectRef&, const PagedObjectRef&) = default;
};

// An object reference that was never resolved. The parser never makes one.
struct UnresolvedObjectRef {
  ObjectRef ref;
  friend bool operator==(const UnresolvedObjectRef&, const UnresolvedObjectRef&) = default;
};

struct StructChild;

// One structure element. Parsed trees are at most
// limits::kMaxStructTreeDepth levels deep.
struct StructElem {
  std::vector<StructChild> kids;  // in /K order
  std::optional<std::string> actual_text;  // decoded, never empty
  std::optional<std::string> source_role;  // the /S name when the role map replaced it
  StructType struct_type;
  std::optional<std::uint32_t> page;  // index of the /Pg page
};

struct StructChild {
  StructChild() : value(std::in_place_type<MarkedContentRef>) {}
  StructChild(MarkedContentRef mcr) : value(std::move(mcr)) {}
  StructChild(StructElem elem) : value(std::move(elem)) {}
  StructChild(PagedObjectRef ref) : value(ref) {}
  StructChild(UnresolvedObjectRef ref) : value(ref) {}
  template <typename T, typename... Args>
  explicit StructChild(std::in_place_type_t<T> type, Args&&... args) : value(type, std::forward<Args>(args)...) {}

  std::variant<MarkedContentRef, StructElem, PagedObjectRef, UnresolvedObjectRef> value;

  const MarkedContentRef* marked_content() const { return std::get_if<MarkedContentRef>(&value); }
  const StructElem* element() const { return std::get_if<StructElem>(&value); }
};

struct StructTree {
  std::vector<StructElem> root_elements;  // in the root's /K order
  std::map<std::string, std::string> role_map;  // /RoleMap entries whose values are names
};

// Limits of one parse. Without either the parse is unlimited.
struct StructParseBudget {
  std::optional<std::uint64_t> max_elements;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Reads the catalog's /StructTreeRoot. nullopt: the document has no
// (usable) structure tree, or the budget ran out before a root element.
// Fails only when the catalog, the root, its /RoleMap or /K, a /K array
// child or an /ActualText cannot be loaded.
PdfResult<std::optional<StructTree>> parse_structure_tree(PdfDocument& doc, const StructParseBudget& budget);

// The page of the first page-scoped marked-content reference under
// `elem`, depth first.
std::optional<std::uint32_t> first_page_scoped_page(const StructElem& elem);
// Whether some marked-content or paged object reference lies under `elem`.
bool has_resolvable_content(const StructElem& elem);
// Appends the element's own page, then its children's pages in order
// (repeats kept).
void collect_element_pages(const StructElem& elem, std::vector<std::uint32_t>& pages);

// What the structure says about one piece of content of a page.
struct StructureContentEntry {
  std::string type_name;  // StructType::debug_name of the element
  std::optional<std::string> text;  // never set by the walk
  StructType struct_type;
  std::optional<std::uint32_t> mcid;  // absent for whole-element (WB) entries
  std::optional<std::uint32_t> section;
  std::optional<McrScope> scope;  // absent for whole-element (WB) entries
  std::uint32_t page = 0;
  std::uint32_t group_id = 0;
  bool is_heading = false;
  bool in_heading = false;
  std::uint8_t heading_level = 0;  // 1-6 when the heading flags are set
  bool is_block = false;
  bool whole_element = false;
  bool in_table = false;
  bool in_code = false;
  std::uint8_t list_role = 255;  // 255 none, 0 item, 1 label, 2 body

  // The entry's content key; absent for whole-element entries.
  std::optional<McidKey> key() const;
};

// Page index to the page's entries in structure order; pages without
// content have no key.
using StructureContentMap = std::map<std::uint32_t, std::vector<StructureContentEntry>>;

// Passed by value from an element to its children.
struct StructureWalkContext {
  std::optional<std::uint32_t> section;
  std::uint32_t group_id = 0;
  bool heading = false;
  std::uint8_t heading_level = 0;
  bool in_table = false;
  bool in_code = false;
  std::uint8_t list_role = 255;
};

StructureContentMap build_structure_content_map(const StructTree& tree);
void walk_structure_element(const StructElem& elem, const StructureWalkContext& parent,
                            std::uint32_t& group_counter, StructureContentMap& map);

// The content keys of `page`'s entries that name marked content, in
// entry order.
std::vector<McidKey> structure_order_keys(const StructureContentMap& map, std::uint32_t page);

// Content whose text an element's /ActualText replaces or suppresses.
struct ActualTextIndex {
  std::unordered_map<McidKey, std::shared_ptr<const std::string>, McidKeyHash> replacements;
  std::unordered_set<McidKey, McidKeyHash> covered_keys;
  std::unordered_set<McidKey, McidKeyHash> suppressed_keys;
};

// The ActualText in force while walking down: the page it stands on and
// its text, shared by every key of the element.
struct ActualTextScope {
  std::optional<std::uint32_t> first_page;
  std::shared_ptr<const std::string> text;
};

void build_actual_text_index(const StructElem& elem, const std::optional<ActualTextScope>& inherited,
                             ActualTextIndex& index);
// The index of a whole tree: every root element in order, nothing inherited.
ActualTextIndex build_actual_text_index(const StructTree& tree);

// One rectangle of an article thread, normalised (width and height never
// negative), on 0-based page `page`.
struct ThreadBead {
  Rect rect;
  std::size_t page = 0;
};

struct ArticleThread {
  std::vector<ThreadBead> beads;  // chain order, never empty
  std::optional<std::string> title;
};

// The catalog's /Threads in order; never fails (what cannot be read is
// left out).
std::vector<ArticleThread> read_article_threads(PdfDocument& doc);

}  // namespace pdf_kolim
