#include "document/annotations/annotation_slots.h"

namespace pdf_kolim {

PdfResult<std::vector<AnnotationSlot>> page_annotation_slots(PdfDocument& doc, std::uint64_t page) {
  std::vector<AnnotationSlot> slots;
  auto ref = doc.page_ref(page);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto page_object = doc.load_object(*ref);
  if (!page_object) return std::unexpected(std::move(page_object.error()));
  const Dictionary* d = page_object->dict();
  if (!d || d->empty()) return slots;
  const Object* entry = d->get("Annots");
  if (!entry) return slots;
  Object loaded;
  const Array* list = entry->as_array();
  if (auto annots_ref = entry->as_reference()) {
    auto got = doc.load_object(*annots_ref);
    if (!got) return std::unexpected(std::move(got.error()));
    loaded = std::move(*got);
    list = loaded.as_array();
  }
  if (!list) return slots;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (auto r = (*list)[i].as_reference()) slots.push_back({i, *r});
  }
  return slots;
}

}  // namespace pdf_kolim
