// Object resolution: cache, cross-reference entry, file scan, object-stream
// sweep, under a per-thread guard against deep nesting and cycles.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "document/resolve.h"
#include "pdf_kolim/limits.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace document_detail {

ObjectLoadGuard& object_load_guard() {
  thread_local ObjectLoadGuard guard;
  return guard;
}

std::vector<std::uint32_t> collect_first_keys(const XrefTable& table, std::size_t limit) {
  std::vector<std::uint32_t> out;
  for (const auto& [id, entry] : table) {
    if (out.size() >= limit) break;
    out.push_back(id);
  }
  return out;
}

}  // namespace document_detail

namespace {

// Marks `ref` as being read and counts one nesting level for the lifetime of
// the object, so every exit (also by exception) undoes both.
class ReadInProgress {
 public:
  explicit ReadInProgress(ObjectRef ref) : ref_(ref), guard_(document_detail::object_load_guard()) {
    guard_.loading.insert(ref_);
    ++guard_.depth;
  }
  ~ReadInProgress() {
    --guard_.depth;
    guard_.loading.erase(ref_);
  }
  ReadInProgress(const ReadInProgress&) = delete;
  ReadInProgress& operator=(const ReadInProgress&) = delete;

 private:
  ObjectRef ref_;
  document_detail::ObjectLoadGuard& guard_;
};

std::optional<Object> probe_cache(PdfDocument& doc, ObjectRef ref) {
  auto cache = lock_or_recover(doc.object_cache());
  return cache->get(ref);
}

// A read that found no object of the number asked for at the offset given:
// past the end of the file, or no matching header there.
bool misplaced(const PdfError& e) {
  return e.is<PdfError::UnexpectedEof>() || e.is<PdfError::ParseError>();
}

Object cache_null(PdfDocument& doc, ObjectRef ref) {
  auto cache = lock_or_recover(doc.object_cache());
  cache->insert(ref, Object());
  return Object();
}

}  // namespace

PdfResult<Object> PdfDocument::load_object(ObjectRef ref) {
  const std::uint32_t id = ref.id;
  const std::uint16_t gen = ref.gen;
  LOG_DEBUG(kDocumentTarget, "Loading object {} gen {}", id, gen);

  auto& guard = document_detail::object_load_guard();
  if (guard.depth >= limits::kMaxObjectLoadDepth) {
    LOG_ERROR(kDocumentTarget, "Recursion depth limit exceeded ({}) while loading object {} gen {}",
              limits::kMaxObjectLoadDepth, id, gen);
    return std::unexpected(PdfError::RecursionLimitExceeded{limits::kMaxObjectLoadDepth});
  }
  if (guard.loading.contains(ref)) {
    LOG_ERROR(kDocumentTarget, "Circular reference detected for object {} gen {} (depth: {})", id, gen, guard.depth);
    return std::unexpected(PdfError::CircularReference{ref});
  }
  if (auto hit = probe_cache(*this, ref)) return std::move(*hit);

  // Misses of one document run one at a time; nested reads already hold it.
  std::optional<platform::PoisonMutex<std::monostate>::Guard> load;
  if (guard.depth == 0) {
    load.emplace(lock_or_recover(load_lock_));
    if (auto hit = probe_cache(*this, ref)) return std::move(*hit);
  }

  const XrefEntry* entry = xref_.get(id);
  if (entry) {
    LOG_DEBUG(kDocumentTarget, "  → Found in xref: type={}, offset={}, gen={}, in_use={}",
              xref_entry_type_name(entry->entry_type), entry->offset, entry->generation, entry->in_use);
    if (entry->in_use) {
      ReadInProgress reading(ref);
      switch (entry->entry_type) {
        case XrefEntryType::Uncompressed: {
          LOG_DEBUG(kDocumentTarget, "  → Uncompressed object at offset {}", entry->offset);
          auto read = read_object_at(ref, entry->offset, false);
          if (read || !misplaced(read.error())) return read;
          // The entry points past the end or at no header of this object:
          // the object may still be in the file at another place.
          auto position = rebuild_offset_map(ref);
          if (!position || *position == entry->offset) return read;
          LOG_INFO(kDocumentTarget, "Object {} not at its xref offset {} ({}); found by file scan at offset {}", id,
                   entry->offset, read.error().display(), *position);
          return read_object_at(ref, *position, true);
        }
        case XrefEntryType::Compressed:
          LOG_DEBUG(kDocumentTarget, "  → Compressed object in stream {}, index {}", entry->offset, entry->generation);
          return load_compressed_object(ref, static_cast<std::uint32_t>(entry->offset));
        case XrefEntryType::Free:
          LOG_WARN(kDocumentTarget, "Object {} has type Free despite in_use=true, treating as Null", id);
          return cache_null(*this, ref);
      }
      return cache_null(*this, ref);
    }
    LOG_DEBUG(kDocumentTarget, "Object {} is marked as free (not in use). This may be due to a corrupted xref table.",
              id);
    if (auto position = rebuild_offset_map(ref)) {
      LOG_DEBUG(kDocumentTarget, "Object {} marked free in xref but found in file scan at offset {}; recovering", id,
                *position);
      ReadInProgress reading(ref);
      return read_object_at(ref, *position, false);
    }
    sweep_object_streams();
    if (auto swept = probe_cache(*this, ref); swept && !swept->is_null()) {
      LOG_DEBUG(kDocumentTarget, "Object {} recovered from object-stream sweep", id);
      return std::move(*swept);
    }
    LOG_WARN(kDocumentTarget, "Free object {} gen {}, treating as Null per §7.3.10", id, gen);
    return cache_null(*this, ref);
  }

  if (platform::log::enabled(platform::log::Level::Warn)) {
    LOG_WARN(kDocumentTarget, "Object {} not in xref table. Total entries: {}. First 20 objects: [{}]", id,
             xref_.size(), fmt::join(document_detail::collect_first_keys(xref_, 20), ", "));
  }
  if (auto position = rebuild_offset_map(ref)) {
    LOG_INFO(kDocumentTarget, "Successfully found object {} via file scan at offset {}", id, *position);
    ReadInProgress reading(ref);
    return read_object_at(ref, *position, false);
  }
  LOG_WARN(kDocumentTarget, "Object {} gen {} not found (xref + file scan failed), treating as Null per §7.3.10", id,
           gen);
  return cache_null(*this, ref);
}

}  // namespace pdf_kolim
