// A page's decoded content: every stream of /Contents in order, decrypted
// and decoded, kept in a bounded per-document cache because several passes
// of one conversion read the same page.
#include <fmt/format.h>

#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/filters.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

using document_detail::kDocumentTarget;

// Limits on the number of pages and on their total bytes, both handed to the cache below.
constexpr std::size_t kCachedPages = 64;
constexpr std::uint64_t kCachedContentBytes = 128ull * 1024 * 1024;
// Content bytes quoted in the debug line.
constexpr std::size_t kLoggedContentBytes = 256;

struct PageContentCache {
  LruCache<std::uint64_t, std::string> pages{kCachedPages, kCachedContentBytes};
};

// One block copy: built from the byte iterators, the string copies byte by byte.
std::string to_string(std::vector<std::uint8_t>&& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// Copies the whole content for the caller; page_content_shared hands out the cached string without
// a copy.
PdfResult<std::string> PdfDocument::page_content_data(std::uint64_t index) {
  auto shared = page_content_shared(index);
  if (!shared) return std::unexpected(std::move(shared.error()));
  return **shared;
}

// Failures are treated by shape: a lone stream that cannot be loaded or decoded fails the call,
// while a bad element of an array is logged and left out. A hit returns before encryption is set
// up or the page is loaded.
PdfResult<std::shared_ptr<const std::string>> PdfDocument::page_content_shared(std::uint64_t index) {
  auto& cache = state<PageContentCache>().pages;
  if (auto hit = cache.get(index)) return hit;

  // Stands before the page is loaded and its streams are decoded, since both may need the keys.
  if (auto r = init_encryption(); !r) return std::unexpected(std::move(r.error()));
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Dictionary* d = page->dict();
  if (!d) return std::unexpected(PdfError::parse(0, "Page is not a dictionary"));

  const Object* contents = d->get("Contents");
  if (!contents || contents->is_null()) {
    LOG_DEBUG(kDocumentTarget, "Page {} has no /Contents (blank page)", index);
    // A page without content is a success with an empty string. It returns before the cache is
    // reached, so it is not stored.
    return std::make_shared<const std::string>();
  }

  auto element_loop = [&](const Array& elements) {
    std::string out;
    for (const Object& element : elements) {
      if (element.is_null()) continue;
      PdfResult<std::vector<std::uint8_t>> decoded = std::vector<std::uint8_t>{};
      if (auto ref = element.as_reference()) {
        auto object = load_object(*ref);
        // The object and generation numbers go along because PDF encryption can derive a stream's
        // key from them.
        if (object)
          decoded = decode_stream(*object, ref->id, ref->gen);
        else
          decoded = std::unexpected(std::move(object.error()));
      } else {
        // A direct element has no object number, so the free function is used, which takes none.
        decoded = pdf_kolim::decode_stream(element);
      }
      if (!decoded) {
        LOG_WARN(kDocumentTarget, "Failed to decode content stream element on page {}: {}, skipping", index,
                 decoded.error().display());
        // One broken part does not cost the page its other parts.
        continue;
      }
      out.append(decoded->begin(), decoded->end());
      // Keeps the last token of one stream apart from the first of the next. Without it, "q 1"
      // followed by "0 0 rg" would read as "q 10 0 rg".
      out.push_back('\n');
    }
    return out;
  };

  std::string content;
  if (auto ref = contents->as_reference()) {
    auto object = load_object(*ref);
    if (!object) return std::unexpected(std::move(object.error()));
    // The reference may lead to a single stream or to an array of them, so the type is tested
    // after loading.
    if (const Array* elements = object->as_array()) {
      content = element_loop(*elements);
    } else {
      auto decoded = decode_stream(*object, ref->id, ref->gen);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      content = to_string(std::move(*decoded));
    }
  } else if (const Array* elements = contents->as_array()) {
    content = element_loop(*elements);
  } else {
    auto decoded = pdf_kolim::decode_stream(*contents);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    content = to_string(std::move(*decoded));
  }

  // Decrypted content of an encrypted document is never written to the log.
  if (platform::log::enabled(platform::log::Level::Debug)) {
    if (is_encrypted()) {
      LOG_DEBUG(kDocumentTarget, "Retrieved {} bytes of content data for page {}", content.size(), index);
    } else {
      const bool cut = content.size() > kLoggedContentBytes;
      // The cut can fall inside a multi-byte character, and content need not be UTF-8 at all,
      // hence the lossy decoding.
      std::string shown = platform::utf8::decode_lossy(std::string_view(content).substr(0, kLoggedContentBytes));
      if (cut) shown += "...";
      LOG_DEBUG(kDocumentTarget, "Retrieved {} bytes of content data for page {}: {}", content.size(), index, shown);
    }
  }

  // Taken before the move, after which `content` no longer tells its length.
  const std::size_t size = content.size();
  auto shared = std::make_shared<const std::string>(std::move(content));
  // A refused insert affects later calls only; the caller still gets the content.
  if (!cache.insert(index, shared, size))
    LOG_DEBUG(kDocumentTarget, "Content of page {} ({} bytes) is larger than the page content cache, not cached",
              index, size);
  return shared;
}

}  // namespace pdf_kolim
