// The object numbers a document knows, for writers that enumerate objects.
#include <algorithm>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim {

std::vector<std::uint32_t> PdfDocument::object_numbers() {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(xref_.size());
  for (const auto& [number, entry] : xref_) numbers.push_back(number);
  {
    auto cache = lock_or_recover(object_cache_);
    for (const ObjectRef& ref : cache->refs()) numbers.push_back(ref.id);
  }
  // Sorted once the lock is released.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace pdf_kolim
