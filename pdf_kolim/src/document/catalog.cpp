// The catalog (from /Root, or found by a bounded scan when a damaged
// trailer lacks it) and the mark information flags.
#include <algorithm>
#include <queue>

#include "document/resolve.h"
#include "pdf_kolim/limits.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace document_detail {

// The heap holds at most `limit` numbers, so memory stays bounded however large the table is.
// Popping the top drops the largest seen so far: with limit 2 and ids 9, 4, 7, pushing 7 evicts 9
// and leaves 4 and 7. It drains largest first, hence the reverse to ascending order.
std::vector<std::uint32_t> lowest_in_use_object_numbers(const XrefTable& table, std::size_t limit) {
  std::priority_queue<std::uint32_t> heap;  // largest on top
  for (const auto& [id, entry] : table) {
    if (!entry.in_use) continue;
    heap.push(id);
    if (heap.size() > limit) heap.pop();
  }
  std::vector<std::uint32_t> out;
  out.reserve(heap.size());
  while (!heap.empty()) {
    out.push_back(heap.top());
    heap.pop();
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace document_detail

// A /Root entry decides the outcome: if it is not a reference or fails to load, that error is
// returned and no scan is tried. The scan runs only when the key is absent, and the lowest
// numbered match wins.
PdfResult<Object> PdfDocument::catalog() {
  const Dictionary* trailer = trailer_dict();
  if (!trailer) return std::unexpected(PdfError::invalid_pdf("Trailer is not a dictionary"));
  if (const Object* root = trailer->get("Root")) {
    auto ref = root->as_reference();
    if (!ref) return std::unexpected(PdfError::invalid_pdf("/Root is not a reference"));
    return load_object(*ref);
  }
  std::size_t resolutions = 0;
  for (std::uint32_t number : document_detail::lowest_in_use_object_numbers(xref_, limits::kCatalogScanCandidates)) {
    if (resolutions >= limits::kCatalogScanCandidates) break;
    const XrefEntry* entry = xref_.get(number);
    if (!entry || !entry->in_use) continue;
    const ObjectRef ref{number, entry->generation};
    ++resolutions;
    auto object = load_object(ref);
    // An object that fails to load is passed over, so one damaged candidate does not end the scan.
    if (!object) continue;
    const Dictionary* d = object->dict();
    if (d && d->get("Type") && d->get("Type")->is_name("Catalog")) {
      LOG_INFO(kDocumentTarget, "Catalog discovered by object scan: {} {} obj", ref.id, ref.gen);
      return object;
    }
  }
  return std::unexpected(
      PdfError::invalid_pdf("Trailer omits /Root and no /Type /Catalog object could be found by scanning"));
}

// Only a failed load, of the catalog or of a referenced /MarkInfo, is an error. A missing entry,
// or one that is not a dictionary, gives the default flags.
PdfResult<PdfDocument::MarkInfo> PdfDocument::mark_info() {
  auto root = catalog();
  if (!root) return std::unexpected(std::move(root.error()));
  MarkInfo info;
  const Dictionary* d = root->dict();
  const Object* value = d && !d->empty() ? d->get("MarkInfo") : nullptr;
  if (!value) return info;
  Object resolved;
  if (auto ref = value->as_reference()) {
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    resolved = std::move(*loaded);
  } else {
    resolved = *value;
  }
  const Dictionary* flags = resolved.dict();
  if (!flags) return info;
  auto flag = [&](std::string_view key) {
    const Object* v = flags->get(key);
    return v && v->as_bool() == std::optional<bool>(true);
  };
  info.marked = flag("Marked");
  info.suspects = flag("Suspects");
  info.user_properties = flag("UserProperties");
  return info;
}

}  // namespace pdf_kolim
