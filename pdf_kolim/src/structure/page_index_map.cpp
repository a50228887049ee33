#include "structure/page_index_map.h"

#include <unordered_set>

#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"

namespace pdf_kolim {

namespace {

struct PageWalk {
  PageWalk(PdfDocument& d, PageIndexMap& m) : doc(d), map(m) {}
  PdfDocument& doc;
  PageIndexMap& map;
  std::uint32_t counter = 0;
  std::unordered_set<ObjectRef, ObjectRefHash> entered;

  void node(ObjectRef ref, std::uint32_t depth) {
    if (depth > limits::kMaxPageTreeDepth || !entered.insert(ref).second) return;
    auto loaded = doc.load_object(ref);
    if (!loaded) return;
    const Dictionary* d = loaded->dict();
    const Object* type = d ? d->get("Type") : nullptr;
    if (!type) return;
    if (type->is_name("Pages")) {
      const Object* kids_value = d->get("Kids");
      const Array* kids = kids_value ? kids_value->as_array() : nullptr;
      if (!kids) return;
      for (const Object& kid : *kids)
        if (auto kid_ref = kid.as_reference()) node(*kid_ref, depth + 1);
    } else if (type->is_name("Page")) {
      map[ref.id] = counter++;
    }
  }
};

}  // namespace

PageIndexMap build_page_index_map(PdfDocument& doc, ObjectRef root) {
  PageIndexMap map;
  PageWalk walk{doc, map};
  walk.node(root, 0);
  return map;
}

}  // namespace pdf_kolim
