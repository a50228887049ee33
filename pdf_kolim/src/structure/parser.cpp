// Reading /StructTreeRoot into a StructTree. Every object reached through
// a reference in a /K array, through an indirect /K or through an OBJR is
// entered at most once per parse, and elements nested deeper than the depth
// limit are left out, so hostile trees end in bounded time and stack.
#include <unordered_set>

#include <fmt/format.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "structure/elapsed.h"
#include "structure/page_index_map.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kTarget = "pdf_kolim::structure::parser";

using Clock = std::chrono::steady_clock;
using platform::log::Level;

// Formatting stays out of the recursive functions' frames: the parse
// recurses once per tree level on callers' stacks.
template <typename... Args>
[[gnu::noinline, gnu::cold]] void emit(Level level, fmt::format_string<Args...> f, Args&&... args) {
  platform::log::detail::emit(level, kTarget, fmt::format(f, std::forward<Args>(args)...));
}
#define STRUCTURE_LOG(level, ...)                                  \
  do {                                                             \
    if (::platform::log::enabled(level)) emit(level, __VA_ARGS__); \
  } while (0)

struct ParseState {
  ParseState(PdfDocument& d, const StructParseBudget& b, const std::map<std::string, std::string>& r,
             const PageIndexMap& p)
      : doc(d), budget(b), role_map(r), pages(p) {}
  PdfDocument& doc;
  const StructParseBudget& budget;
  const std::map<std::string, std::string>& role_map;
  const PageIndexMap& pages;
  std::uint64_t counter = 0;
  std::unordered_set<std::uint32_t> visited;
  bool depth_warned = false;

  bool budget_exhausted() const {
    if (budget.max_elements && counter > *budget.max_elements) return true;
    return budget.deadline && Clock::now() > *budget.deadline;
  }
  // False when `number` was entered before; records it otherwise.
  bool enter(std::uint32_t number) { return visited.insert(number).second; }
  std::uint32_t page_of(const Object* pg) const { return page_index_of(pg).value_or(0); }
  std::optional<std::uint32_t> page_index_of(const Object* pg) const {
    if (!pg) return std::nullopt;
    auto ref = pg->as_reference();
    if (!ref) return std::nullopt;
    auto it = pages.find(ref->id);
    if (it == pages.end()) return std::nullopt;
    return it->second;
  }
};

PdfResult<Object> resolve_object(PdfDocument& doc, const Object& value) {
  if (auto ref = value.as_reference()) return doc.load_object(*ref);
  return value;
}

// What parse_struct_elem made of an object. Skipped: an element left out
// (too deep), which is not to be read as a content reference either.
enum class ElemOutcome : std::uint8_t { NotElement, Skipped, Element };

PdfResult<ElemOutcome> parse_struct_elem(ParseState& state, const Object& object, std::uint32_t depth,
                                         StructElem& out);

// Built in place: a default child already holds a content reference.
void append_mcr(StructElem& parent, McrScope scope, std::int64_t mcid, std::uint32_t page) {
  auto& mcr = std::get<MarkedContentRef>(parent.kids.emplace_back().value);
  mcr.scope = scope;
  mcr.mcid = static_cast<std::uint32_t>(mcid);
  mcr.page = page;
}

void append_page_mcr(StructElem& parent, std::int64_t mcid, std::uint32_t page) {
  append_mcr(parent, McrScope{McrScope::Page{page}}, mcid, page);
}

McrScope stream_scope(PdfDocument& doc, const Object* stm, std::uint32_t page) {
  const McrScope page_scope{McrScope::Page{page}};
  if (!stm) return page_scope;
  auto ref = stm->as_reference();
  if (!ref) {
    STRUCTURE_LOG(Level::Debug, "MCR /Stm is not an indirect reference; defaulting to page scope");
    return page_scope;
  }
  auto loaded = doc.load_object(*ref);
  if (!loaded) {
    STRUCTURE_LOG(Level::Debug, "MCR /Stm {} {} could not be resolved ({}); defaulting to page scope", ref->id,
                  ref->gen, loaded.error().display());
    return page_scope;
  }
  const Dictionary* d = loaded->dict();
  if (!d) {
    STRUCTURE_LOG(Level::Debug, "MCR /Stm {} {}: resolves to non-stream/non-dict; defaulting to page scope", ref->id,
                  ref->gen);
    return page_scope;
  }
  if (const Object* subtype = d->get("Subtype"); subtype && subtype->is_name("Form"))
    return McrScope{McrScope::Form{*ref}};
  if (const Object* pattern = d->get("PatternType"); pattern && pattern->as_integer() == 1)
    return McrScope{McrScope::Pattern{*ref}};
  STRUCTURE_LOG(Level::Debug, "MCR /Stm {} {} has unknown subtype/pattern type; defaulting to page scope", ref->id,
                ref->gen);
  return page_scope;
}

// Appends the content reference `object` describes; false when it is none.
[[gnu::noinline]] bool parse_marked_content_ref(ParseState& state, const Object& object, StructElem& parent) {
  const Dictionary* d = object.dict();
  if (!d || d->empty()) return false;
  if (const Object* type = d->get("Type")) {
    const std::string* name = type->as_name();
    if (name && *name != "MCR") return false;
  }
  const Object* mcid_value = d->get("MCID");
  auto mcid = mcid_value ? mcid_value->as_integer() : std::nullopt;
  if (!mcid) return false;
  const std::uint32_t page = state.page_of(d->get("Pg"));
  append_mcr(parent, stream_scope(state.doc, d->get("Stm"), page), *mcid, page);
  return true;
}

// A kid object: an element, else a content reference, else nothing. The
// element is parsed in place at the end of the parent's kids, which stay
// untouched while the child's own subtree is read.
PdfResult<void> append_kid_object(ParseState& state, const Object& object, StructElem& parent, std::uint32_t depth) {
  StructElem& child = std::get<StructElem>(parent.kids.emplace_back(std::in_place_type<StructElem>).value);
  auto outcome = parse_struct_elem(state, object, depth + 1, child);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (*outcome == ElemOutcome::Element) return {};
  parent.kids.pop_back();
  if (*outcome == ElemOutcome::NotElement) parse_marked_content_ref(state, object, parent);
  return {};
}

// A kid that is a reference to a reference: followed one more level.
PdfResult<void> append_nested_reference(ParseState& state, ObjectRef ref, StructElem& parent, std::uint32_t depth) {
  if (!state.enter(ref.id)) {
    STRUCTURE_LOG(Level::Warn, "Cycle in structure tree: object {} already visited, skipping", ref.id);
    return {};
  }
  auto loaded = state.doc.load_object(ref);
  if (!loaded) {
    STRUCTURE_LOG(Level::Warn, "Failed to resolve ObjectRef {} {}: {}", ref.id, ref.gen, loaded.error().display());
    return {};
  }
  if (!loaded->is_dictionary()) return {};
  return append_kid_object(state, *loaded, parent, depth);
}

// Loads the array kid `ref` into `out`; false when it was entered before.
[[gnu::noinline]] PdfResult<bool> load_array_kid(ParseState& state, ObjectRef ref, Object& out) {
  if (!state.enter(ref.id)) {
    STRUCTURE_LOG(Level::Warn, "Cycle in structure tree: object {} already visited, skipping", ref.id);
    return false;
  }
  auto got = state.doc.load_object(ref);
  if (!got) return std::unexpected(std::move(got.error()));
  out = std::move(*got);
  return true;
}

PdfResult<void> parse_struct_kids(ParseState& state, const Object& value, StructElem& parent, std::uint32_t depth) {
  const std::uint32_t own_page = parent.page.value_or(0);
  if (auto mcid = value.as_integer()) {
    append_page_mcr(parent, *mcid, own_page);
    return {};
  }
  if (const Array* items = value.as_array()) {
    for (const Object& item : *items) {
      if (state.budget_exhausted()) break;
      Object loaded;
      const Object* current = &item;
      if (auto ref = item.as_reference()) {
        auto got = load_array_kid(state, *ref, loaded);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) continue;
        current = &loaded;
      }
      if (auto mcid = current->as_integer()) {
        append_page_mcr(parent, *mcid, own_page);
      } else if (current->is_dictionary()) {
        if (auto r = append_kid_object(state, *current, parent, depth); !r) return r;
      } else if (auto inner = current->as_reference()) {
        if (auto r = append_nested_reference(state, *inner, parent, depth); !r) return r;
      }
    }
    return {};
  }
  if (value.is_dictionary()) return append_kid_object(state, value, parent, depth);
  if (auto ref = value.as_reference()) return append_nested_reference(state, *ref, parent, depth);
  return {};
}

// The dictionary of the element `object` stands for, following OBJR
// entries to their targets; nullopt when it is none. An OBJR hands over to
// its target in this loop rather than by recursion: each hop enters a new
// object, so a chain of them ends.
[[gnu::noinline]] PdfResult<std::optional<Object>> element_object(ParseState& state, Object object) {
  for (;;) {
    if (state.budget_exhausted()) return std::nullopt;
    ++state.counter;
    auto resolved = resolve_object(state.doc, object);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    object = std::move(*resolved);
    const Dictionary* d = object.dict();
    if (!d || d->empty()) return std::nullopt;
    const Object* type = d->get("Type");
    const std::string* type_name = type ? type->as_name() : nullptr;
    if (!type_name || *type_name == "StructElem") return std::optional<Object>(std::move(object));
    const Object* target = *type_name == "OBJR" ? d->get("Obj") : nullptr;
    auto target_ref = target ? target->as_reference() : std::nullopt;
    if (!target_ref) return std::nullopt;
    if (!state.enter(target_ref->id)) {
      STRUCTURE_LOG(Level::Debug, "OBJR: cycle detected \u2014 object {} already visited, skipping", target_ref->id);
      return std::nullopt;
    }
    auto loaded = state.doc.load_object(*target_ref);
    if (!loaded) {
      STRUCTURE_LOG(Level::Warn, "OBJR: failed to load /Obj {} {}: {}", target_ref->id, target_ref->gen,
                    loaded.error().display());
      return std::nullopt;
    }
    object = std::move(*loaded);
  }
}

// Type, source role, page and ActualText of an element dictionary.
[[gnu::noinline]] PdfResult<void> read_element_fields(ParseState& state, const Dictionary& d,
                                                      const std::string& role, StructElem& elem) {
  if (auto mapped = state.role_map.find(role); mapped != state.role_map.end()) {
    elem.struct_type = StructType::from_name(mapped->second);
    elem.source_role = role;
  } else {
    elem.struct_type = StructType::from_name(role);
  }
  elem.page = state.page_index_of(d.get("Pg"));
  if (const Object* actual = d.get("ActualText")) {
    auto value = resolve_object(state.doc, *actual);
    if (!value) return std::unexpected(std::move(value.error()));
    if (const std::string* bytes = value->as_string()) {
      std::string text = decode_text_string(*bytes);
      if (!text.empty()) elem.actual_text = std::move(text);
    }
  }
  return {};
}

// The value an indirect /K names; nullopt when the element is to keep no
// children (the load failed, or the object was entered before).
[[gnu::noinline]] std::optional<Object> load_kids(ParseState& state, ObjectRef ref) {
  auto loaded = state.doc.load_object(ref);
  if (!loaded) {
    STRUCTURE_LOG(Level::Warn, "Failed to load /K reference {}: {}", ref.id, loaded.error().display());
    return std::nullopt;
  }
  // Arrays count as well: one kid array named by many elements would
  // multiply its children.
  if ((loaded->dict() || loaded->is_array()) && !state.enter(ref.id)) {
    STRUCTURE_LOG(Level::Warn, "Cycle in structure tree: /K object {} already visited, skipping children", ref.id);
    return std::nullopt;
  }
  return std::move(*loaded);
}

[[gnu::noinline, gnu::cold]] void warn_too_deep(ParseState& state) {
  if (state.depth_warned) return;
  state.depth_warned = true;
  STRUCTURE_LOG(Level::Warn, "Structure tree nested deeper than {} levels; deeper elements skipped",
                limits::kMaxStructTreeDepth);
}

PdfResult<ElemOutcome> parse_struct_elem(ParseState& state, const Object& object, std::uint32_t depth,
                                         StructElem& out) {
  auto found = element_object(state, object);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return ElemOutcome::NotElement;
  const Dictionary& d = *(*found)->dict();
  const Object* s = d.get("S");
  const std::string* role = s ? s->as_name() : nullptr;
  if (!role) return ElemOutcome::NotElement;
  if (depth > limits::kMaxStructTreeDepth) {
    warn_too_deep(state);
    return ElemOutcome::Skipped;
  }
  if (auto r = read_element_fields(state, d, *role, out); !r) return std::unexpected(std::move(r.error()));

  const Object* k = d.get("K");
  if (!k) return ElemOutcome::Element;
  if (auto ref = k->as_reference()) {
    auto kids = load_kids(state, *ref);
    if (!kids) return ElemOutcome::Element;
    if (auto r = parse_struct_kids(state, *kids, out, depth); !r) return std::unexpected(std::move(r.error()));
  } else if (auto r = parse_struct_kids(state, *k, out, depth); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return ElemOutcome::Element;
}

PdfResult<void> parse_root_element(ParseState& state, const Object& object, StructTree& tree) {
  StructElem& elem = tree.root_elements.emplace_back();
  auto outcome = parse_struct_elem(state, object, 1, elem);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (*outcome != ElemOutcome::Element) tree.root_elements.pop_back();
  return {};
}

}  // namespace

PdfResult<std::optional<StructTree>> parse_structure_tree(PdfDocument& doc, const StructParseBudget& budget) {
  const auto start = Clock::now();
  auto catalog = doc.catalog();
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  const Dictionary* cat = catalog->dict();
  if (!cat) return std::unexpected(PdfError::invalid_pdf("Catalog is not a dictionary"));
  const Object* root_value = cat->get("StructTreeRoot");
  if (!root_value) return std::optional<StructTree>();

  PageIndexMap pages;
  if (const Object* pages_value = cat->get("Pages")) {
    if (auto pages_ref = pages_value->as_reference()) pages = build_page_index_map(doc, *pages_ref);
  }

  auto root = resolve_object(doc, *root_value);
  if (!root) return std::unexpected(std::move(root.error()));
  const Dictionary* rd = root->dict();
  if (!rd) {
    STRUCTURE_LOG(Level::Warn, "StructTreeRoot resolved to {} (expected dictionary), treating as no structure tree",
             root->type_name());
    return std::optional<StructTree>();
  }

  StructTree tree;
  if (const Object* role_value = rd->get("RoleMap")) {
    auto role_map = resolve_object(doc, *role_value);
    if (!role_map) return std::unexpected(std::move(role_map.error()));
    if (const Dictionary* rm = role_map->dict()) {
      for (const auto& [key, value] : *rm)
        if (const std::string* name = value.as_name()) tree.role_map.emplace(key, *name);
    }
  }

  ParseState state{doc, budget, tree.role_map, pages};
  if (const Object* k_value = rd->get("K")) {
    auto k = resolve_object(doc, *k_value);
    if (!k) return std::unexpected(std::move(k.error()));
    if (const Array* items = k->as_array()) {
      for (const Object& item : *items) {
        if (state.budget_exhausted()) {
          STRUCTURE_LOG(Level::Debug, "Structure tree parse budget exceeded, falling back to content order");
          return std::optional<StructTree>();
        }
        if (auto ref = item.as_reference(); ref && !state.enter(ref->id)) {
          STRUCTURE_LOG(Level::Warn, "Cycle in structure tree: root object {} already visited, skipping", ref->id);
          continue;
        }
        if (auto r = parse_root_element(state, item, tree); !r) return std::unexpected(std::move(r.error()));
      }
    } else {
      if (auto r = parse_root_element(state, *k, tree); !r) return std::unexpected(std::move(r.error()));
    }
  }
  STRUCTURE_LOG(Level::Debug, "Structure tree parsed: {} elements, {} root elements in {}", state.counter,
            tree.root_elements.size(), format_elapsed(Clock::now() - start));
  return std::optional<StructTree>(std::move(tree));
}

}  // namespace pdf_kolim
