// The outline (bookmarks) of a document as a tree of titles and
// destinations. Damage is tolerated item by item; an item met a second
// time (a cycle through /Next or /First) ends that walk with one warning.
#include <unordered_map>
#include <unordered_set>

#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/name_tree.h"
#include "pdf_kolim/outline.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::document";
constexpr std::string_view kNoTitle = "(No Title)";

const Dictionary* non_empty_dict(const Object& object) {
  const Dictionary* d = object.dict();
  return d != nullptr && !d->empty() ? d : nullptr;
}

std::optional<ObjectRef> ref_entry(const Dictionary& dict, std::string_view key) {
  const Object* value = dict.get(key);
  return value != nullptr ? value->as_reference() : std::nullopt;
}

}  // namespace

// One walk over an outline: the items seen so far, the page list of the
// walk (collected once; the document does not change under it) and whether
// the cycle warning was given.
class OutlineReader {
 public:
  explicit OutlineReader(PdfDocument& doc) : doc_(doc) {}

  PdfResult<std::vector<OutlineItem>> walk(ObjectRef first, std::uint32_t depth) {
    std::vector<OutlineItem> items;
    ObjectRef current = first;
    while (true) {
      if (!seen_.insert(current).second) {
        warn_cycle(current);
        break;
      }
      if (auto item = read_item(current, depth)) items.push_back(std::move(*item));
      auto object = doc_.load_object(current);
      if (!object) return std::unexpected(object.error());
      const Dictionary* dict = non_empty_dict(*object);
      const auto next = dict != nullptr ? ref_entry(*dict, "Next") : std::nullopt;
      if (!next) break;
      current = *next;
    }
    return items;
  }

  PdfResult<OutlineItem> read_item(ObjectRef ref, std::uint32_t depth) {
    seen_.insert(ref);
    auto object = doc_.load_object(ref);
    if (!object) return std::unexpected(object.error());
    const Dictionary* dict = non_empty_dict(*object);
    OutlineItem item(title_of(dict), std::nullopt);
    if (object->dict() == nullptr) return item;
    if (dict == nullptr) return item;

    if (const Object* dest = dict->get("Dest")) {
      auto resolved = resolve(*dest, 0);
      if (!resolved) return std::unexpected(resolved.error());
      item.dest = std::move(*resolved);
    } else if (const Object* action = dict->get("A")) {
      Object loaded = *action;
      if (const auto r = action->as_reference()) {
        auto got = doc_.load_object(*r);
        if (!got) return std::unexpected(got.error());
        loaded = std::move(*got);
      }
      const Dictionary* a = loaded.as_dictionary();
      if (a != nullptr && !a->empty()) {
        if (const Object* d = a->get("D")) {
          auto resolved = resolve(*d, 0);
          if (!resolved) return std::unexpected(resolved.error());
          item.dest = std::move(*resolved);
        }
      }
    }

    if (const auto first = ref_entry(*dict, "First")) {
      if (depth >= limits::kMaxOutlineDepth) {
        if (!depth_warned_) {
          LOG_WARN(kTarget, "Outline deeper than {} levels; the items below are left out", limits::kMaxOutlineDepth);
          depth_warned_ = true;
        }
      } else {
        auto children = walk(*first, depth + 1);
        if (!children) return std::unexpected(children.error());
        item.children = std::move(*children);
      }
    }
    return item;
  }

  PdfResult<std::optional<OutlineDest>> resolve(const Object& value, std::uint32_t hops) {
    if (hops > limits::kMaxOutlineDestHops) return std::optional<OutlineDest>{};
    std::string name;
    if (const std::string* s = value.as_string()) {
      name = platform::utf8::decode_lossy(*s);
    } else if (const std::string* n = value.as_name()) {
      name = *n;
    } else if (const Array* array = value.as_array()) {
      if (array->empty()) return std::optional<OutlineDest>{};
      const auto page = (*array)[0].as_reference();
      if (!page) return std::optional<OutlineDest>{};
      const auto* pages = page_indexes();
      if (pages == nullptr) return std::optional<OutlineDest>{};
      const auto it = pages->find(*page);
      if (it == pages->end()) return std::optional<OutlineDest>{};
      return std::optional<OutlineDest>{OutlineDest{OutlineDest::Page{it->second}}};
    } else if (const auto r = value.as_reference()) {
      auto loaded = doc_.load_object(*r);
      if (!loaded) return std::unexpected(loaded.error());
      return resolve(*loaded, hops + 1);
    } else {
      return std::optional<OutlineDest>{};
    }
    auto page = named_page(name, hops + 1);
    if (!page) return std::unexpected(page.error());
    if (*page) return std::optional<OutlineDest>{OutlineDest{OutlineDest::Page{**page}}};
    return std::optional<OutlineDest>{OutlineDest{OutlineDest::Named{std::move(name)}}};
  }

  PdfResult<std::optional<std::uint64_t>> named_page(std::string_view name, std::uint32_t hops) {
    auto catalog = doc_.catalog();
    if (!catalog) return std::unexpected(catalog.error());
    const Dictionary* dict = catalog->dict();
    if (dict == nullptr) return std::optional<std::uint64_t>{};
    const auto found = lookup_named_destination(*dict, name, document_resolver(doc_));
    if (!found) return std::optional<std::uint64_t>{};
    auto dest = resolve(*found, hops);
    if (!dest) return std::unexpected(dest.error());
    if (*dest) return (*dest)->page_index();
    return std::optional<std::uint64_t>{};
  }

 private:
  std::string title_of(const Dictionary* dict) {
    if (dict == nullptr) return std::string(kNoTitle);
    const Object* title = dict->get("Title");
    if (title == nullptr) return std::string(kNoTitle);
    if (const std::string* s = title->as_string()) return decode_pdf_text_string(*s);
    if (const auto r = title->as_reference()) {
      auto loaded = doc_.load_object(*r);
      if (loaded)
        if (const std::string* s = loaded->as_string()) return decode_pdf_text_string(*s);
    }
    return std::string(kNoTitle);
  }

  // Page reference to its first index in page order; null when the page
  // list cannot be collected.
  const std::unordered_map<ObjectRef, std::uint64_t, ObjectRefHash>* page_indexes() {
    if (!pages_) {
      auto refs = doc_.page_refs();
      if (!refs) return nullptr;
      std::unordered_map<ObjectRef, std::uint64_t, ObjectRefHash> map;
      for (std::uint64_t i = 0; i < refs->size(); ++i) map.emplace((*refs)[i], i);
      pages_ = std::move(map);
    }
    return &*pages_;
  }

  void warn_cycle(ObjectRef ref) {
    if (cycle_warned_) return;
    cycle_warned_ = true;
    LOG_WARN(kTarget, "Outline item {} {} R is reached a second time; the outline is cut there", ref.id, ref.gen);
  }

  PdfDocument& doc_;
  std::unordered_set<ObjectRef, ObjectRefHash> seen_;
  std::optional<std::unordered_map<ObjectRef, std::uint64_t, ObjectRefHash>> pages_;
  bool cycle_warned_ = false;
  bool depth_warned_ = false;
};

PdfResult<std::optional<std::vector<OutlineItem>>> PdfDocument::outline() {
  using Result = std::optional<std::vector<OutlineItem>>;
  auto catalog = this->catalog();
  if (!catalog) return std::unexpected(catalog.error());
  const Dictionary* dict = non_empty_dict(*catalog);
  if (dict == nullptr) return Result{};
  const auto root_ref = ref_entry(*dict, "Outlines");
  if (!root_ref) return Result{};
  auto root = load_object(*root_ref);
  if (!root) return std::unexpected(root.error());
  const Dictionary* root_dict = non_empty_dict(*root);
  if (root_dict == nullptr) return Result{};
  const auto first = ref_entry(*root_dict, "First");
  if (!first) return Result{};
  OutlineReader reader(*this);
  auto items = reader.walk(*first, 1);
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return Result{};
  return Result{std::move(*items)};
}

PdfResult<OutlineItem> PdfDocument::read_outline_item(ObjectRef ref) {
  OutlineReader reader(*this);
  return reader.read_item(ref, 1);
}

PdfResult<std::optional<OutlineDest>> PdfDocument::resolve_outline_dest(const Object& value) {
  OutlineReader reader(*this);
  return reader.resolve(value, 0);
}

PdfResult<std::optional<std::uint64_t>> PdfDocument::named_destination_page(std::string_view name) {
  OutlineReader reader(*this);
  return reader.named_page(name, 0);
}

}  // namespace pdf_kolim
