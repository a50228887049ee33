#include "pdf_kolim/name_tree.h"

#include <unordered_map>

#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"

namespace pdf_kolim {
namespace {

std::optional<Object> resolve_value(const Object& value, const ResolveFn& resolve) {
  if (auto ref = value.as_reference()) {
    auto loaded = resolve(ref->id, ref->gen);
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }
  return value;
}

const Dictionary* non_empty_dict(const Object& object) {
  const Dictionary* d = object.dict();
  return d && !d->empty() ? d : nullptr;
}

// One lookup. Hostile trees list the same kid many times, so a referenced
// node whose search came back empty is remembered with the shallowest depth
// it was searched from and not searched again from that depth or deeper: a
// search with less depth left can only see less of the tree.
class TreeSearch {
 public:
  TreeSearch(std::string_view key, const ResolveFn& resolve) : key_(key), resolve_(resolve) {}

  // `node` is already resolved.
  std::optional<Object> search(const Object& node, std::uint32_t depth) {
    if (depth > limits::kMaxNameTreeDepth) return std::nullopt;
    const Dictionary* dict = non_empty_dict(node);
    if (!dict) return std::nullopt;

    if (const Object* names = dict->get("Names")) {
      auto resolved = resolve_value(*names, resolve_);
      if (resolved && resolved->is_array()) {
        const Array& pairs = *resolved->as_array();
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
          const std::string* k = pairs[i].as_string();
          if (k && *k == key_) return resolve_destination_value(pairs[i + 1], resolve_);
        }
      }
    }

    const Object* kids_entry = dict->get("Kids");
    if (!kids_entry) return std::nullopt;
    auto kids = resolve_value(*kids_entry, resolve_);
    if (!kids || !kids->is_array()) return std::nullopt;
    const std::uint32_t kid_depth = depth + 1;
    if (kid_depth > limits::kMaxNameTreeDepth) return std::nullopt;
    for (const Object& kid_entry : *kids->as_array()) {
      const auto ref = kid_entry.as_reference();
      if (ref) {
        auto seen = exhausted_.find(*ref);
        if (seen != exhausted_.end() && seen->second <= kid_depth) continue;
      }
      auto kid = resolve_value(kid_entry, resolve_);
      if (!kid) continue;
      if (outside_limits(*kid)) {
        if (ref) exhausted_[*ref] = 0;  // skipped at any depth
        continue;
      }
      auto found = search(*kid, kid_depth);
      if (found) return found;
      if (ref) {
        auto [it, inserted] = exhausted_.try_emplace(*ref, kid_depth);
        if (!inserted && kid_depth < it->second) it->second = kid_depth;
      }
    }
    return std::nullopt;
  }

 private:
  // A kid whose /Limits are two strings that exclude the key.
  bool outside_limits(const Object& kid) {
    const Dictionary* dict = non_empty_dict(kid);
    if (!dict) return false;
    const Object* limits_entry = dict->get("Limits");
    if (!limits_entry) return false;
    auto limits_value = resolve_value(*limits_entry, resolve_);
    if (!limits_value || !limits_value->is_array()) return false;
    const Array& bounds = *limits_value->as_array();
    if (bounds.size() != 2) return false;
    const std::string* low = bounds[0].as_string();
    const std::string* high = bounds[1].as_string();
    if (!low || !high) return false;
    // std::string_view compares bytes as unsigned, a proper prefix first.
    return std::string_view(*low) > key_ || key_ > std::string_view(*high);
  }

  std::string_view key_;
  const ResolveFn& resolve_;
  std::unordered_map<ObjectRef, std::uint32_t> exhausted_;
};

}  // namespace

ResolveFn document_resolver(PdfDocument& document) {
  return [&document](std::uint32_t number, std::uint16_t generation) {
    return document.load_object(ObjectRef{number, generation});
  };
}

std::optional<Object> resolve_destination_value(const Object& value, const ResolveFn& resolve) {
  auto resolved = resolve_value(value, resolve);
  if (!resolved) return std::nullopt;
  if (resolved->is_array()) return resolved;
  if (const Dictionary* dict = non_empty_dict(*resolved)) {
    if (const Object* d = dict->get("D")) return resolve_value(*d, resolve);
  }
  return std::nullopt;
}

std::optional<Object> find_in_name_tree(const Object& node, std::string_view key, const ResolveFn& resolve,
                                        std::uint8_t depth) {
  if (depth > limits::kMaxNameTreeDepth) return std::nullopt;
  auto resolved = resolve_value(node, resolve);
  if (!resolved) return std::nullopt;
  return TreeSearch(key, resolve).search(*resolved, depth);
}

std::optional<Object> lookup_named_destination(const Dictionary& catalog, std::string_view name,
                                               const ResolveFn& resolve, std::uint8_t depth) {
  if (catalog.empty()) return std::nullopt;

  if (const Object* dests = catalog.get("Dests")) {
    auto resolved = resolve_value(*dests, resolve);
    if (const Dictionary* dict = resolved ? non_empty_dict(*resolved) : nullptr) {
      // Keys are compared as raw name bytes, so names that are not UTF-8
      // match only themselves.
      if (const Object* value = dict->get(name)) {
        if (auto dest = resolve_destination_value(*value, resolve)) return dest;
      }
    }
  }

  const Object* names_entry = catalog.get("Names");
  if (!names_entry) return std::nullopt;
  auto names = resolve_value(*names_entry, resolve);
  const Dictionary* names_dict = names ? non_empty_dict(*names) : nullptr;
  if (!names_dict) return std::nullopt;
  const Object* tree_entry = names_dict->get("Dests");
  if (!tree_entry) return std::nullopt;
  auto tree = resolve_value(*tree_entry, resolve);
  if (!tree || depth > limits::kMaxNameTreeDepth) return std::nullopt;
  return TreeSearch(name, resolve).search(*tree, depth);
}

std::optional<Object> lookup_named_destination(PdfDocument& document, std::string_view name) {
  auto catalog = document.catalog();
  if (!catalog) return std::nullopt;
  const Dictionary* dict = catalog->dict();
  if (!dict) return std::nullopt;
  return lookup_named_destination(*dict, name, document_resolver(document));
}

}  // namespace pdf_kolim
