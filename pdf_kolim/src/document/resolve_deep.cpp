// Copies of objects with their references followed a few levels down, for
// checks that inspect the values of a dictionary wherever they are stored.
#include <algorithm>

#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

// The state of one walk: all branches draw on the same load budget, so a wide structure cannot
// multiply the loads.
struct DeepResolve {
  PdfDocument& doc;
  std::uint64_t loads_left = limits::kResolveDeepReferenceBudget;
  bool budget_logged = false;

  PdfResult<Object> resolve(const Object& object, std::uint32_t depth) {
    // Arrays, dictionaries and references each use up one level. For a dictionary holding 5 0 R,
    // depth 1 leaves the reference and depth 2 loads the object without looking inside it.
    if (depth == 0) return object;
    if (const Array* items = object.as_array()) {
      Array out;
      for (const Object& item : *items) {
        auto r = resolve(item, depth - 1);
        if (!r) return r;
        out.push_back(std::move(*r));
      }
      return Object(std::move(out));
    }
    if (const Dictionary* d = object.as_dictionary()) {
      Dictionary out;
      for (const auto& [key, value] : *d) {
        auto r = resolve(value, depth - 1);
        if (!r) return r;
        out.set(key, std::move(*r));
      }
      return Object(std::move(out));
    }
    if (auto ref = object.as_reference()) {
      if (loads_left == 0) {
        if (!budget_logged)
          LOG_WARN(document_detail::kDocumentTarget, "Deep resolution stopped after {} references",
                   limits::kResolveDeepReferenceBudget);
        budget_logged = true;
        return object;
      }
      // Charged before the load, so failed loads and repeated references cost one too.
      --loads_left;
      auto loaded = doc.load_object(*ref);
      if (!loaded) {
        LOG_WARN(document_detail::kDocumentTarget, "Failed to resolve reference {}: {}", ref->debug(),
                 loaded.error().display());
        // Keeping the reference lets the rest of the copy survive one unreadable object.
        return object;
      }
      // No visited set is kept; the falling depth is what ends a reference cycle.
      return resolve(*loaded, depth - 1);
    }
    return object;
  }
};

}  // namespace

PdfResult<Object> PdfDocument::resolve_deep(const Object& object, std::uint32_t depth) {
  DeepResolve walk{*this};
  // The cap bounds the recursion whatever depth is asked for.
  return walk.resolve(object, std::min(depth, limits::kMaxResolveDeepDepth));
}

}  // namespace pdf_kolim
