// The page tree: pages by index with inherited attributes, a bulk walk once
// many pages are asked for, a scan of all objects for broken trees, and the
// page count.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "document/recovery.h"
#include "document/resolve.h"
#include "pdf_kolim/form_fields.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace document_detail {

namespace {

constexpr std::array<std::string_view, 4> kInheritable = {"Resources", "MediaBox", "CropBox", "Rotate"};
// Pages cached one by one before the whole tree is walked at once.
constexpr std::size_t kBulkWalkThreshold = 64;

std::string node_text(ObjectRef r) { return fmt::format("{} {} R", r.id, r.gen); }

void log_collected_page(std::uint64_t index, const Object& page) {
  if (!platform::log::enabled(platform::log::Level::Debug)) return;
  const Dictionary* d = page.dict();
  if (!d) return;
  std::vector<std::string> keys;
  for (const auto& [key, value] : *d) keys.push_back(fmt::format("\"{}\"", key));
  LOG_DEBUG(kDocumentTarget, "Collected page {}, keys: [{}]", index, fmt::join(keys, ", "));
  if (const Object* c = d->get("Contents")) LOG_DEBUG(kDocumentTarget, "  -> /Contents: {}", c->debug());
  if (const Object* r = d->get("Rotate")) LOG_DEBUG(kDocumentTarget, "  -> /Rotate: {}", r->debug());
}

PdfError depth_error() {
  LOG_WARN(kDocumentTarget, "Page tree depth exceeded {} levels, stopping", limits::kMaxPageTreeDepth);
  return PdfError::invalid_pdf(fmt::format("Page tree nested deeper than {} levels", limits::kMaxPageTreeDepth));
}

// The catalog's /Pages reference, with the errors of a per-page lookup.
PdfResult<ObjectRef> pages_root(PdfDocument& doc) {
  auto root = doc.catalog();
  if (!root) return std::unexpected(std::move(root.error()));
  const Dictionary* d = root->dict();
  if (!d) return std::unexpected(PdfError::invalid_type("Dictionary", root->type_name()));
  const Object* pages = d->get("Pages");
  if (!pages) return std::unexpected(PdfError::invalid_pdf("Catalog missing /Pages entry"));
  auto ref = pages->as_reference();
  if (!ref) return std::unexpected(PdfError::invalid_pdf("/Pages is not a reference"));
  return *ref;
}

// The type name of a tree node, when it has one.
const std::string* node_type(const Dictionary* d) {
  if (!d || d->empty()) return nullptr;
  const Object* t = d->get("Type");
  return t ? t->as_name() : nullptr;
}

void store_page(PdfDocument& doc, std::uint64_t index, const Object& page) {
  auto cache = lock_or_recover(doc.page_cache());
  (*cache)[static_cast<std::size_t>(index)] = page;
}

// Every error of a kid is kept to its branch: the parent logs two kinds
// and goes on with the next kid.
PdfResult<Object> walk_node(PdfDocument& doc, ObjectRef node, std::uint64_t index, std::uint64_t& counter,
                            InheritedAttributes& inherited, VisitedNodes& visited, std::uint32_t depth) {
  if (depth > limits::kMaxPageTreeDepth)
    return std::unexpected(PdfError::RecursionLimitExceeded{limits::kMaxPageTreeDepth});
  if (!visited.insert(node).second) return std::unexpected(PdfError::CircularReference{node});
  auto loaded = doc.load_object(node);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Dictionary* d = loaded->dict();
  if (!d) {
    LOG_WARN(kDocumentTarget, "Page tree node {} is {} (expected Dictionary), skipping", node.id, loaded->type_name());
    return std::unexpected(PdfError::invalid_pdf(fmt::format("Page tree node {} is not a dictionary", node.id)));
  }
  const std::string* name = node_type(d);
  if (!name) return std::unexpected(PdfError::invalid_pdf("Page tree node missing /Type"));

  if (*name == "Page") {
    if (counter != index) {
      ++counter;
      return std::unexpected(PdfError::invalid_pdf(fmt::format("Page index {} not found in tree", index)));
    }
    Object page = *loaded;
    Dictionary& pd = page.is_stream() ? page.as_stream_mut()->dict : *page.as_dictionary_mut();
    for (std::string_view key : kInheritable) {
      if (pd.contains(key)) continue;
      if (const Object* v = inherited.get(key)) {
        LOG_DEBUG(kDocumentTarget, "Page {} inheriting /{} from ancestor Pages node", index, key);
        pd.set(std::string(key), *v);
      }
    }
    if (page.is_stream()) return Object(page.as_stream()->dict);
    return page;
  }
  if (*name != "Pages")
    return std::unexpected(PdfError::invalid_pdf(fmt::format("Unknown page tree node type: {}", *name)));

  if (const Object* count = d->get("Count")) {
    if (auto n = count->as_integer();
        n && count->is_integer() && *n > 0 && counter < index && counter + static_cast<std::uint64_t>(*n) <= index) {
      counter += static_cast<std::uint64_t>(*n);
      return std::unexpected(PdfError::invalid_pdf(fmt::format("Page index {} not found in tree", index)));
    }
  }
  InheritedAttributes saved = inherited;
  for (std::string_view key : kInheritable)
    if (const Object* v = d->get(key)) inherited.set(std::string(key), *v);
  auto fail = [&](PdfError e) -> PdfResult<Object> {
    inherited = std::move(saved);
    return std::unexpected(std::move(e));
  };
  const Object* kids_value = d->get("Kids");
  const Array* kids = kids_value ? kids_value->as_array() : nullptr;
  if (!kids) {
    LOG_WARN(kDocumentTarget, "Malformed PDF: Pages node missing /Kids array");
    return fail(PdfError::invalid_pdf("Pages node missing /Kids array - try fallback method"));
  }
  for (const Object& kid : *kids) {
    auto ref = kid.as_reference();
    if (!ref) return fail(PdfError::invalid_pdf("Kid in /Kids array is not a reference"));
    auto found = walk_node(doc, *ref, index, counter, inherited, visited, depth + 1);
    if (found) return found;
    if (const auto* circular = found.error().get_if<PdfError::CircularReference>())
      LOG_WARN(kDocumentTarget, "Circular reference in page tree at object {}, skipping", node_text(circular->ref));
    else if (found.error().is<PdfError::RecursionLimitExceeded>())
      LOG_WARN(kDocumentTarget, "Recursion limit exceeded in page tree, skipping branch");
  }
  return fail(PdfError::invalid_pdf(fmt::format("Page index {} not found", index)));
}

// Page-like objects of the file, in the scan's order, found once per
// document: repeated lookups by index must not rescan every object.
struct PageScanMemo {
  std::mutex mutex;
  std::optional<std::vector<ObjectRef>> pages;
  // How many of them declare /Type /Page (they come first).
  std::size_t typed = 0;
  // Pages whose objects do not parse, as far as they could be read.
  std::unordered_map<ObjectRef, Object, ObjectRefHash> salvaged;
};

bool is_typed_page(const Dictionary* d) { return d && d->get("Type") && d->get("Type")->is_name("Page"); }

// Where the file holds object `number`: its entry, else the file scan.
std::optional<std::uint64_t> object_position(PdfDocument& doc, std::uint32_t number) {
  const XrefEntry* entry = doc.xref().get(number);
  if (entry && entry->in_use && entry->entry_type == XrefEntryType::Uncompressed) return entry->offset;
  if (auto scanned = doc.rebuild_offset_map(ObjectRef{number, 0})) return *scanned;
  return std::nullopt;
}

void scan_page_objects(PdfDocument& doc, PageScanMemo& memo) {
  doc.sweep_object_streams();
  std::vector<std::uint32_t> numbers;
  numbers.reserve(doc.xref().size());
  for (const auto& [id, entry] : doc.xref()) numbers.push_back(id);
  {
    auto cache = lock_or_recover(doc.object_cache());
    for (const ObjectRef& r : cache->refs()) numbers.push_back(r.id);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  std::vector<ObjectRef> pages;
  for (std::uint32_t n : numbers) {
    const ObjectRef ref{n, 0};
    auto object = doc.load_object(ref);
    if (!object) continue;
    if (is_typed_page(object->dict())) {
      pages.push_back(ref);
      continue;
    }
    // A page whose body is damaged reads as null; its entries before the
    // damage may still say what it is.
    if (!object->is_null()) continue;
    auto position = object_position(doc, n);
    if (!position) continue;
    auto salvaged = salvage_dictionary_object(doc.source().all(), *position);
    if (salvaged && is_typed_page(salvaged->dict())) {
      LOG_DEBUG(kDocumentTarget, "Damaged object {} read as a page from the entries before the damage", n);
      pages.push_back(ref);
      memo.salvaged.emplace(ref, std::move(*salvaged));
    }
  }
  memo.typed = pages.size();
  for (std::uint32_t n : numbers) {
    auto object = doc.load_object(ObjectRef{n, 0});
    if (!object) continue;
    const Dictionary* d = object->dict();
    if (!d || d->empty()) continue;
    const Object* type = d->get("Type");
    if (type && !type->is_null()) continue;
    if (d->contains("MediaBox") || d->contains("Contents") || (d->contains("Resources") && d->contains("Parent"))) {
      LOG_DEBUG(kDocumentTarget, "Heuristic page candidate: object {} (page-like keys without valid /Type)", n);
      pages.push_back(ObjectRef{n, 0});
    }
  }
  memo.pages = std::move(pages);
}

// The collection walk of page_refs: a node met again adds nothing, a load
// failure ends the whole walk, and a /Kids array that /Count says holds
// only pages is taken without loading them.
PdfResult<void> collect_page_refs(PdfDocument& doc, ObjectRef node, std::vector<ObjectRef>& out,
                                  VisitedNodes& visited, std::uint32_t depth) {
  if (!visited.insert(node).second) return {};
  if (depth > limits::kMaxPageTreeDepth) return std::unexpected(depth_error());
  auto loaded = doc.load_object(node);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Dictionary* d = loaded->dict();
  if (!d) return {};
  const Object* kids_value = d->get("Kids");
  const Array* kids = kids_value ? kids_value->as_array() : nullptr;
  if (!kids) {
    out.push_back(node);
    return {};
  }
  const Object* count = d->get("Count");
  const auto n = count ? count->as_integer() : std::nullopt;
  const bool leaves_only = n && *n >= 0 && static_cast<std::uint64_t>(*n) == kids->size();
  for (const Object& kid : *kids) {
    auto ref = kid.as_reference();
    if (!ref) continue;
    if (leaves_only) {
      out.push_back(*ref);
      continue;
    }
    if (auto walked = collect_page_refs(doc, *ref, out, visited, depth + 1); !walked) return walked;
  }
  return {};
}

}  // namespace

PdfResult<Object> find_page_in_tree(PdfDocument& doc, ObjectRef node, std::uint64_t index, std::uint64_t& counter,
                                    InheritedAttributes& inherited, VisitedNodes& visited) {
  return walk_node(doc, node, index, counter, inherited, visited, 0);
}

PdfResult<void> collect_pages_recursive(PdfDocument& doc, ObjectRef node, std::uint64_t& counter,
                                        InheritedAttributes& inherited, VisitedNodes& visited, std::uint32_t depth) {
  if (depth > limits::kMaxPageTreeDepth) return std::unexpected(depth_error());
  if (!visited.insert(node).second) return std::unexpected(PdfError::CircularReference{node});
  auto loaded = doc.load_object(node);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Dictionary* d = loaded->dict();
  const std::string* type = node_type(d);
  if (!type) return {};

  if (*type == "Pages") {
    InheritedAttributes saved = inherited;
    for (std::string_view key : kInheritable) {
      if (const Object* v = d->get(key)) {
        LOG_DEBUG(kDocumentTarget, "Pages node at {} providing inheritable {}: {}", node.debug(), key, v->debug());
        inherited.set(std::string(key), *v);
      }
    }
    if (const Object* kids_value = d->get("Kids"); kids_value && kids_value->is_array()) {
      for (const Object& kid : *kids_value->as_array()) {
        auto ref = kid.as_reference();
        if (!ref) continue;
        if (auto r = collect_pages_recursive(doc, *ref, counter, inherited, visited, depth + 1); !r)
          LOG_WARN(kDocumentTarget, "Error collecting page from tree: {}, skipping branch", r.error().display());
      }
    }
    inherited = std::move(saved);
    return {};
  }
  if (*type == "Page") {
    Object page = *loaded;
    Dictionary& pd = page.is_stream() ? page.as_stream_mut()->dict : *page.as_dictionary_mut();
    for (std::string_view key : kInheritable) {
      if (pd.contains(key)) continue;
      if (const Object* v = inherited.get(key)) {
        LOG_DEBUG(kDocumentTarget, "Page {} inheriting {}: {}", counter, key, v->debug());
        pd.set(std::string(key), *v);
      }
    }
    log_collected_page(counter, page);
    store_page(doc, counter, page);
    ++counter;
  }
  return {};
}

PdfResult<Object> find_page_candidates_by_scan(PdfDocument& doc, std::uint64_t index) {
  auto& memo = doc.state<PageScanMemo>();
  std::vector<ObjectRef> pages;
  {
    std::lock_guard lock(memo.mutex);
    if (!memo.pages) scan_page_objects(doc, memo);
    if (index < memo.pages->size()) {
      const ObjectRef ref = (*memo.pages)[static_cast<std::size_t>(index)];
      auto object = doc.load_object(ref);
      if (object && object->is_null())
        if (auto it = memo.salvaged.find(ref); it != memo.salvaged.end()) return it->second;
      if (object) return object;
    }
    pages = *memo.pages;
  }
  if (pages.empty()) {
    // No page-like object at all: the catalog's /Kids, taken directly.
    if (auto root = pages_root(doc)) {
      auto node = doc.load_object(*root);
      const Dictionary* nd = node ? node->dict() : nullptr;
      const Object* kids_value = nd ? nd->get("Kids") : nullptr;
      if (kids_value && kids_value->is_array()) {
        std::uint64_t position = 0;
        for (const Object& kid : *kids_value->as_array()) {
          auto ref = kid.as_reference();
          if (!ref || *ref == *root) continue;
          auto object = doc.load_object(*ref);
          if (!object || !object->dict()) continue;
          if (object->dict()->get("Type") && object->dict()->get("Type")->is_name("Pages")) continue;
          if (position == index) {
            LOG_DEBUG(kDocumentTarget, "Found page {} via direct /Kids resolution of object {}", index, ref->id);
            return object;
          }
          ++position;
        }
      }
    }
  }
  return std::unexpected(PdfError::invalid_pdf(fmt::format("Page index {} not found by scanning", index)));
}

std::uint64_t count_page_objects(PdfDocument& doc) {
  auto& memo = doc.state<PageScanMemo>();
  std::lock_guard lock(memo.mutex);
  if (!memo.pages) scan_page_objects(doc, memo);
  return memo.typed;
}

std::uint64_t scan_page_tree(PdfDocument& doc, ObjectRef node, std::uint32_t depth, VisitedNodes& visited) {
  if (depth > limits::kMaxPageTreeDepth) {
    LOG_WARN(kDocumentTarget, "Page tree depth exceeded {} levels, stopping", limits::kMaxPageTreeDepth);
    return 0;
  }
  auto loaded = doc.load_object(node);
  if (!loaded) {
    LOG_WARN(kDocumentTarget, "Failed to load page tree node {}: {}", node_text(node), loaded.error().display());
    return 0;
  }
  const Dictionary* d = loaded->dict();
  if (!d) {
    LOG_WARN(kDocumentTarget, "Page tree node {} is not a dictionary", node_text(node));
    return 0;
  }
  const std::string* type = node_type(d);
  if (type && *type == "Pages") {
    const Object* kids_value = d->get("Kids");
    if (!kids_value || !kids_value->is_array()) {
      LOG_WARN(kDocumentTarget, "Pages node {} missing /Kids array", node_text(node));
      return 0;
    }
    std::uint64_t total = 0;
    for (const Object& kid : *kids_value->as_array()) {
      auto ref = kid.as_reference();
      if (!ref) continue;
      if (!visited.insert(*ref).second) {
        LOG_WARN(kDocumentTarget, "Circular reference in page tree at object {}, skipping", node_text(*ref));
        continue;
      }
      total += scan_page_tree(doc, *ref, depth + 1, visited);
    }
    return total;
  }
  if (type && *type == "Page") return 1;
  LOG_WARN(kDocumentTarget, "Unknown page tree node type: {}", type ? std::string_view(*type) : "(none)");
  return 0;
}

PdfResult<std::uint64_t> count_pages_by_scan(PdfDocument& doc) {
  auto root = pages_root(doc);
  if (!root) return std::unexpected(std::move(root.error()));
  VisitedNodes visited{*root};
  return scan_page_tree(doc, *root, 0, visited);
}

std::optional<std::string> inherited_field_value(PdfDocument& doc, const Object& field) {
  const Dictionary* d = field.dict();
  const Object* parent = d ? d->get("Parent") : nullptr;
  std::optional<ObjectRef> next = parent ? parent->as_reference() : std::nullopt;
  for (int loaded = 0; next && loaded < 10; ++loaded) {
    auto object = doc.load_object(*next);
    if (!object || !object->dict()) return std::nullopt;
    const Dictionary* pd = object->dict();
    if (auto text = form_value_text(pd->get("V"))) return text;
    const Object* up = pd->get("Parent");
    next = up ? up->as_reference() : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace document_detail

PdfResult<Object> PdfDocument::get_page(std::uint64_t index) {
  using namespace document_detail;
  // Repairs reported while reading the tree belong to this document.
  WarningScope scope(structured_warnings_);
  std::size_t cached = 0;
  {
    auto cache = lock_or_recover(page_cache_);
    if (auto it = cache->find(static_cast<std::size_t>(index)); it != cache->end()) return it->second;
    cached = cache->size();
  }
  if (cached >= kBulkWalkThreshold && !page_walk_done_.exchange(true)) {
    auto walk = [&]() -> PdfResult<std::uint64_t> {
      auto root = catalog();
      if (!root) return std::unexpected(std::move(root.error()));
      const Dictionary* d = root->dict();
      if (!d) return std::unexpected(PdfError::invalid_type("Dictionary", root->type_name()));
      const Object* pages = d->get("Pages");
      if (!pages) return std::unexpected(PdfError::invalid_pdf("Catalog missing /Pages entry"));
      auto ref = pages->as_reference();
      if (!ref) return std::unexpected(PdfError::invalid_pdf("/Pages is not a reference"));
      std::uint64_t counter = 0;
      InheritedAttributes inherited;
      VisitedNodes visited;
      if (auto r = collect_pages_recursive(*this, *ref, counter, inherited, visited, 0); !r)
        return std::unexpected(std::move(r.error()));
      return counter;
    };
    if (auto walked = walk())
      LOG_DEBUG(kDocumentTarget, "Populated page cache with {} pages", *walked);
    else
      LOG_WARN(kDocumentTarget, "Bulk page tree walk failed ({}), falling back to per-page traversal",
               walked.error().display());
    auto cache = lock_or_recover(page_cache_);
    if (auto it = cache->find(static_cast<std::size_t>(index)); it != cache->end()) return it->second;
  }

  auto root = pages_root(*this);
  if (!root) return std::unexpected(std::move(root.error()));
  std::uint64_t counter = 0;
  InheritedAttributes inherited;
  VisitedNodes visited;
  auto page = find_page_in_tree(*this, *root, index, counter, inherited, visited);
  if (page) {
    log_collected_page(index, *page);
    store_page(*this, index, *page);
    return page;
  }
  const PdfError::Kind kind = page.error().kind();
  if (kind != PdfError::Kind::ObjectNotFound && kind != PdfError::Kind::InvalidObjectType &&
      kind != PdfError::Kind::InvalidPdf && kind != PdfError::Kind::CircularReference)
    return page;
  LOG_WARN(kDocumentTarget, "Page tree traversal failed ({}), trying fallback scan method", page.error().display());
  auto scanned = find_page_candidates_by_scan(*this, index);
  if (scanned) store_page(*this, index, *scanned);
  return scanned;
}

PdfResult<std::uint64_t> PdfDocument::page_count() {
  using namespace document_detail;
  WarningScope scope(structured_warnings_);
  // Set when the page-tree root itself cannot be read: a count of 0 is then
  // no answer.
  std::optional<PdfError> root_unreadable;
  auto standard = [&]() -> PdfResult<std::uint64_t> {
    auto root = pages_root(*this);
    if (!root) return std::unexpected(std::move(root.error()));
    auto node = load_object(*root);
    if (!node) {
      root_unreadable = PdfError::invalid_pdf(fmt::format("Page tree root {} could not be loaded ({})",
                                                          node_text(*root), node.error().display()));
      return std::unexpected(std::move(node.error()));
    }
    const Dictionary* d = node->dict();
    if (!d) {
      if (node->is_null() && is_encrypted()) return std::unexpected(PdfError::EncryptedPdf{});
      if (node->is_null())
        root_unreadable = PdfError::invalid_pdf(
            fmt::format("Page tree root {} could not be loaded (missing or damaged object)", node_text(*root)));
      LOG_WARN(kDocumentTarget, "Page tree root is {} (expected Dictionary), treating as 0 pages", node->type_name());
      return 0;
    }
    const Object* count = d->get("Count");
    if (!count) return std::unexpected(PdfError::invalid_pdf("Page tree missing /Count entry"));
    if (!count->is_integer()) return std::unexpected(PdfError::invalid_pdf("/Count is not an integer"));
    const auto n = static_cast<std::uint64_t>(*count->as_integer());
    if (n > limits::kMaxXrefStreamEntries) {
      LOG_WARN(kDocumentTarget, "/Count value {} is unreasonable (max {}), falling back to tree scan", n,
               limits::kMaxXrefStreamEntries);
      return count_pages_by_scan(*this);
    }
    if (n <= xref_.size()) return n;
    LOG_WARN(kDocumentTarget, "/Count {} exceeds total objects {}, falling back to tree scan", n, xref_.size());
    return count_pages_by_scan(*this);
  };

  auto result = standard();
  std::uint64_t count = 0;
  if (result) {
    count = *result;
    LOG_DEBUG(kDocumentTarget, "Page count from /Count: {}", count);
  } else {
    const PdfError& e = result.error();
    if (e.is<PdfError::EncryptedPdf>()) return result;
    if (is_encrypted()) {
      LOG_WARN(kDocumentTarget, "Page count failed for encrypted PDF: {}", e.display());
      return std::unexpected(PdfError::EncryptedPdf{});
    }
    LOG_WARN(kDocumentTarget, "Failed to get page count from /Count: {}", e.display());
    LOG_INFO(kDocumentTarget, "Falling back to scanning page tree");
    auto scanned = count_pages_by_scan(*this);
    if (!scanned) {
      LOG_ERROR(kDocumentTarget, "Both methods failed. Standard: {}, Scan: {}", e.display(), scanned.error().display());
      return result;
    }
    count = *scanned;
    LOG_INFO(kDocumentTarget, "Page count from scanning: {}", count);
  }
  if (count > 0) return count;
  if (is_encrypted()) return 0;
  std::uint64_t pages = 0;
  while (pages < limits::kMaxEnumeratedPages && get_page(pages)) ++pages;
  if (pages > 0) {
    LOG_INFO(kDocumentTarget, "Page /Count was 0; enumerated {} pages via get_page", pages);
    return pages;
  }
  // The tree gave no page at all; the page objects the file holds count.
  if (const std::uint64_t found = count_page_objects(*this); found > 0) {
    LOG_WARN(kDocumentTarget, "Page tree yielded no page; counted {} /Type /Page objects by scanning the file", found);
    return found;
  }
  if (root_unreadable) return std::unexpected(std::move(*root_unreadable));
  return 0;
}

std::uint64_t PdfDocument::page_count_or_zero() { return page_count().value_or(0); }

PdfResult<std::vector<ObjectRef>> PdfDocument::page_refs() {
  auto root = catalog();
  if (!root) return std::unexpected(std::move(root.error()));
  const Dictionary* d = root->dict();
  if (!d) return std::unexpected(PdfError::invalid_type("Dictionary", root->type_name()));
  const Object* pages = d->get("Pages");
  auto pages_ref = pages ? pages->as_reference() : std::nullopt;
  if (!pages_ref) return std::unexpected(PdfError::invalid_pdf("Catalog missing /Pages entry"));
  std::vector<ObjectRef> out;
  document_detail::VisitedNodes visited;
  if (auto walked = document_detail::collect_page_refs(*this, *pages_ref, out, visited, 0); !walked)
    return std::unexpected(std::move(walked.error()));
  return out;
}

}  // namespace pdf_kolim
