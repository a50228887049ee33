#pragma once
// Decoded Form XObject content by reference, shared by the form walks of a
// document (paths, images), bounded at 50 MiB in all and never evicted: a
// form drawn on many pages is decoded once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "platform/poison_mutex.h"

namespace pdf_kolim {

class PdfDocument;

inline constexpr std::uint64_t kFormContentCacheBytes = 52'428'800;

struct FormContentCache {
  struct Content {
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::shared_ptr<const std::string>> entries;
    std::uint64_t bytes = 0;
  };
  platform::PoisonMutex<Content> content;

  std::shared_ptr<const std::string> find(ObjectRef ref);
  // Stores the bytes when they fit the budget (checked and raised under the
  // same lock); hands them back either way.
  std::shared_ptr<const std::string> insert(ObjectRef ref, std::string bytes);
};

// The decoded content of form `ref` (`object` is the loaded stream) from
// the document's cache, decoded and offered to the cache on a miss.
PdfResult<std::shared_ptr<const std::string>> form_content(PdfDocument& document, ObjectRef ref, const Object& object);

}  // namespace pdf_kolim
