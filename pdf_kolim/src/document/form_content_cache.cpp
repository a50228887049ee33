#include "pdf_kolim/form_content_cache.h"

#include "pdf_kolim/document.h"

namespace pdf_kolim {

std::shared_ptr<const std::string> FormContentCache::find(ObjectRef ref) {
  auto guard = content.lock();
  const auto it = guard->entries.find({ref.id, ref.gen});
  return it == guard->entries.end() ? nullptr : it->second;
}

std::shared_ptr<const std::string> FormContentCache::insert(ObjectRef ref, std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto guard = content.lock();
  if (guard->bytes + shared->size() <= kFormContentCacheBytes &&
      guard->entries.emplace(std::make_pair(ref.id, ref.gen), shared).second)
    guard->bytes += shared->size();
  return shared;
}

PdfResult<std::shared_ptr<const std::string>> form_content(PdfDocument& document, ObjectRef ref, const Object& object) {
  FormContentCache& cache = document.state<FormContentCache>();
  if (auto hit = cache.find(ref)) return hit;
  auto bytes = document.decode_stream(object, ref.id, ref.gen);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return cache.insert(ref, std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace pdf_kolim
