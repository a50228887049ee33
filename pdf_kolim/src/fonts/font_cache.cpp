/*
 * Turns the font entries of a resource dictionary into shared records and avoids building the same
 * font twice. A lookup goes from cheap to costly: the object reference within the document, then
 * the dictionary hash and fingerprint within the document, then a digest in the process-wide
 * cache, and last a real build. A record found or built at a later stage is filed under the
 * reference, so the next request for it ends at the first stage. The document's maps have a mutex
 * each, and neither is held while a font is hashed or built.
 */
#include "pdf_kolim/fonts/font_cache.h"

#include <mutex>

#include "document/borrowed_object.h"
#include "pdf_kolim/cache.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_dict.h"
#include "pdf_kolim/fonts/font_fingerprint.h"
#include "pdf_kolim/fonts/font_graph_digest.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::document";

// A built record, the font object it was built from and its reference.
struct BuiltFont {
  ObjectRef ref;
  Object object;
  SharedFontInfo font;
};

// The records built from fonts of one dictionary hash. A font can only
// share a record whose dictionary hash is its own, so the full fingerprint
// (which hashes every program's bytes) of the first font of a hash waits
// until a second font of that hash comes; from then on every record is
// kept by its fingerprint, the first one built with it shared.
struct DictionaryHashRecords {
  // Set only when the hash is first seen and emptied once by settle_pending. The map entry itself
  // stays, so its presence tells later fonts of this hash that they must take a fingerprint.
  std::optional<BuiltFont> pending;
  std::unordered_map<std::uint64_t, SharedFontInfo> by_fingerprint;
};

// The document's shared records, never evicted, dropped with the document.
struct DocumentFontMaps {
  platform::PoisonMutex<std::unordered_map<ObjectRef, SharedFontInfo, ObjectRefHash>> fonts_by_ref;
  platform::PoisonMutex<std::unordered_map<std::uint64_t, DictionaryHashRecords>> fonts_by_dictionary_hash;
};

// Matches six capitals, a plus sign and at least one more character: "ABCDEF+Arial" is a subset
// name, while "ABCDEF+" (seven characters) and "Abcdef+Arial" are not.
bool is_subset_name(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return false;
  }
  return true;
}

std::uint64_t program_size(const SharedFontInfo& font) {
  return font && font->program() ? font->program()->size() : 0;
}

template <typename Map, typename Key>
SharedFontInfo find_in(platform::PoisonMutex<Map>& mutex, const Key& key) {
  auto map = lock_or_recover(mutex);
  // The shared pointer is copied out under the lock, so the record stays alive for the caller
  // whatever later happens to the map.
  if (auto it = map->find(key); it != map->end()) return it->second;
  return nullptr;
}

std::uint64_t fingerprint_of(PdfDocument& doc, ObjectRef ref, const Object& object) {
  auto cached = doc.cached_font_fingerprint(ref);
  return cached ? *cached : font_fingerprint(doc, object);
}

// Files the pending record of `dictionary_hash` under its fingerprint.
void settle_pending(DocumentFontMaps& maps, PdfDocument& doc, std::uint64_t dictionary_hash) {
  std::optional<BuiltFont> pending;
  {
    auto map = lock_or_recover(maps.fonts_by_dictionary_hash);
    auto it = map->find(dictionary_hash);
    if (it == map->end() || !it->second.pending) return;
    // Copied, not moved: other threads must still see the pending record while the fingerprint is
    // computed without the lock.
    pending = it->second.pending;
  }
  const std::uint64_t fingerprint = fingerprint_of(doc, pending->ref, pending->object);
  auto map = lock_or_recover(maps.fonts_by_dictionary_hash);
  auto it = map->find(dictionary_hash);
  // The lock was released in between, so another thread may have settled the record already.
  // Comparing the font pointers makes sure that the fingerprint belongs to the record being moved.
  if (it == map->end() || !it->second.pending || it->second.pending->font != pending->font) return;
  it->second.by_fingerprint.emplace(fingerprint, std::move(it->second.pending->font));
  it->second.pending.reset();
}

// The record built first with the fingerprint of `object`, if any; sets
// `fingerprint` when it had to be taken.
SharedFontInfo find_by_fingerprint(DocumentFontMaps& maps, PdfDocument& doc, ObjectRef ref, const Object& object,
                                   std::uint64_t dictionary_hash, std::optional<std::uint64_t>& fingerprint) {
  bool known = false;
  {
    auto map = lock_or_recover(maps.fonts_by_dictionary_hash);
    known = map->contains(dictionary_hash);
  }
  // With no record of this hash there is nothing to match, so the fingerprint is left unset, which
  // remember_built reads as "not taken yet".
  if (!known) {
    load_fingerprint_objects(doc, object);
    return nullptr;
  }
  fingerprint = fingerprint_of(doc, ref, object);
  // The first font of the hash may still be waiting without a fingerprint. Unless it is filed
  // before the search below, the second copy of a font would miss it and be built again.
  settle_pending(maps, doc, dictionary_hash);
  auto map = lock_or_recover(maps.fonts_by_dictionary_hash);
  auto it = map->find(dictionary_hash);
  if (it == map->end()) return nullptr;
  auto found = it->second.by_fingerprint.find(*fingerprint);
  return found == it->second.by_fingerprint.end() ? nullptr : found->second;
}

// Keeps a record just built from `object`.
void remember_built(DocumentFontMaps& maps, PdfDocument& doc, ObjectRef ref, const Object& object,
                    std::uint64_t dictionary_hash, std::optional<std::uint64_t> fingerprint, SharedFontInfo font) {
  {
    auto map = lock_or_recover(maps.fonts_by_dictionary_hash);
    auto [it, fresh] = map->try_emplace(dictionary_hash);
    // The font is moved from only in a branch that returns, so it is still whole when control
    // reaches the end of the function.
    if (fresh) {
      it->second.pending = BuiltFont{ref, object, std::move(font)};
      return;
    }
    if (fingerprint) {
      it->second.by_fingerprint.emplace(*fingerprint, std::move(font));
      return;
    }
  }
  // Another thread filed a font of this hash since the lookup.
  const std::uint64_t taken = fingerprint_of(doc, ref, object);
  // The other thread's record goes in first. As emplace never overwrites, that record stays the
  // shared one if both fingerprints are equal.
  settle_pending(maps, doc, dictionary_hash);
  (*lock_or_recover(maps.fonts_by_dictionary_hash))[dictionary_hash].by_fingerprint.emplace(taken, std::move(font));
}

// A deferred program whose stream bytes share the document's file buffer
// gets bytes of its own, so that a record kept past its document does not
// keep the whole file.
void detach_from_document(FontInfo& font) {
  if (!font.deferred_program) return;
  const Stream* stream = font.deferred_program->stream.as_stream();
  if (!stream || !stream->data.is_slice()) return;
  // The change is made on a copy, leaving untouched any other holder of the old DeferredProgram.
  // The `stream` pointer looks into the old one, so that may be released only after the bytes are
  // detached.
  auto own = std::make_shared<DeferredProgram>(*font.deferred_program);
  own->stream.as_stream_mut()->data = stream->data.detached();
  font.deferred_program = std::move(own);
}

// Gives nullopt when the font does not load; the reason is logged here and does not reach the
// caller as an error.
std::optional<SharedFontInfo> build(PdfDocument& doc, std::string_view resource_name, const Object& object,
                                    bool outlives_document = false) {
  auto font = std::make_shared<FontInfo>();
  if (auto loaded = load_font_into(*font, object, doc); !loaded) {
    LOG_ERROR(kTarget, "Failed to load font '{}': {}. Text using this font will use fallback encoding.", resource_name,
              loaded.error().display());
    return std::nullopt;
  }
  if (outlives_document) detach_from_document(*font);
  return SharedFontInfo(std::move(font));
}

}  // namespace

// Refuses an empty dictionary, a Type3 font, a font without a BaseFont name and a subset. "Arial"
// may be shared between documents, "ABCDEF+Arial" may not.
bool font_is_process_cacheable(const Object& font) {
  const Dictionary* d = font.dict();
  if (!d) return true;
  if (d->empty()) return false;
  if (const Object* subtype = d->get("Subtype"); subtype && subtype->is_name("Type3")) return false;
  const Object* base = d->get("BaseFont");
  const std::string* name = base ? base->as_name() : nullptr;
  return name && !is_subset_name(*name);
}

// A hit does not change order_, so eviction goes by age of insertion and not by last use, and a
// shared lock is enough for readers.
SharedFontInfo ProcessFontCache::find(const std::string& fingerprint) const {
  std::shared_lock lock(mutex_);
  if (auto it = entries_.find(fingerprint); it != entries_.end()) return it->second.font;
  return nullptr;
}

void ProcessFontCache::insert(const std::string& fingerprint, SharedFontInfo font) {
  // Measured before the lock is taken, so whatever work program() has to do does not hold up other
  // users of the cache.
  const std::uint64_t bytes = program_size(font);
  std::unique_lock lock(mutex_);
  if (auto it = entries_.find(fingerprint); it != entries_.end()) {
    // The old size is part of the total, so subtracting it first cannot wrap below zero. A
    // replaced record keeps its place in order_, which holds each fingerprint once.
    program_bytes_ = program_bytes_ - it->second.program_bytes + bytes;
    it->second = Entry{std::move(font), bytes};
  } else {
    entries_.emplace(fingerprint, Entry{std::move(font), bytes});
    order_.push_back(fingerprint);
    program_bytes_ += bytes;
  }
  // Oldest first, never the record just stored.
  while (order_.size() > 1 && (entries_.size() > max_entries_ || program_bytes_ > max_program_bytes_)) {
    // Taken by value because pop_front destroys the string that is still needed for the lookup.
    const std::string oldest = order_.front();
    order_.pop_front();
    if (auto it = entries_.find(oldest); it != entries_.end()) {
      program_bytes_ -= it->second.program_bytes;
      entries_.erase(it);
    }
  }
}

std::size_t ProcessFontCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

void ProcessFontCache::clear() {
  std::unique_lock lock(mutex_);
  entries_.clear();
  order_.clear();
  program_bytes_ = 0;
}

std::uint64_t ProcessFontCache::program_bytes() const {
  std::shared_lock lock(mutex_);
  return program_bytes_;
}

ProcessFontCache& process_font_cache() {
  static ProcessFontCache cache(limits::kFontCacheEntries, limits::kFontCacheProgramBytes);
  return cache;
}

bool document_font_cached(PdfDocument& doc, ObjectRef ref) {
  return static_cast<bool>(find_in(doc.state<DocumentFontMaps>().fonts_by_ref, ref));
}

// There are three outcomes: an error when the referenced object cannot be loaded, an empty
// optional when the font cannot be built, and otherwise the record. A font written directly into
// the resources has no reference to file it under, so it is built anew on each call.
PdfResult<std::optional<SharedFontInfo>> load_font_entry(PdfDocument& doc, std::string_view resource_name,
                                                          const Object& value) {
  auto ref = value.as_reference();
  if (!ref) return build(doc, resource_name, value);
  auto& maps = doc.state<DocumentFontMaps>();
  if (SharedFontInfo hit = find_in(maps.fonts_by_ref, *ref)) return hit;
  auto object = doc.load_object(*ref);
  if (!object) return std::unexpected(object.error());
  const std::uint64_t dictionary_hash = cached_font_dictionary_hash(doc, *ref, *object);
  std::optional<std::uint64_t> fingerprint;
  SharedFontInfo font = find_by_fingerprint(maps, doc, *ref, *object, dictionary_hash, fingerprint);
  if (!font) {
    // A graph that cannot be resolved completely never enters the process cache.
    const std::optional<std::string> key =
        font_is_process_cacheable(*object) ? font_graph_digest(doc, *object) : std::nullopt;
    if (key) font = process_font_cache().find(*key);
    if (!font) {
      auto built = build(doc, resource_name, *object, key.has_value());
      // Nothing is filed for a failed build, so the next request for this reference tries again.
      if (!built) return std::optional<SharedFontInfo>();
      font = std::move(*built);
      if (key) process_font_cache().insert(*key, font);
    }
    // This also runs after a hit in the process cache, so that later fonts of this document can
    // find the record by dictionary hash and fingerprint.
    remember_built(maps, doc, *ref, *object, dictionary_hash, fingerprint, font);
  }
  lock_or_recover(maps.fonts_by_ref)->insert_or_assign(*ref, font);
  return font;
}

PdfResult<std::vector<std::pair<std::string, SharedFontInfo>>> load_resource_fonts(PdfDocument& doc,
                                                                                   const Object& resources) {
  std::vector<std::pair<std::string, SharedFontInfo>> out;
  auto value = BorrowedObject::of(doc, resources);
  if (!value) return std::unexpected(value.error());
  const Dictionary* dict = (*value)->dict();
  if (!dict) {
    LOG_WARN(kTarget, "Resources is not a dictionary (type: {}), treating as empty", (*value)->type_name());
    return out;
  }
  const Object* fonts = dict->get("Font");
  if (!fonts) return out;
  auto font_dict = BorrowedObject::of(doc, *fonts);
  if (!font_dict) return std::unexpected(font_dict.error());
  const Dictionary* entries = (*font_dict)->dict();
  if (!entries) return out;
  // Going through the sorted names gives the same output order on every run.
  for (std::string_view name : entries->sorted_keys()) {
    auto font = load_font_entry(doc, name, *entries->get(name));
    if (!font) return std::unexpected(font.error());
    // A font that could not be built is left out, so a name in the resources may have no entry in
    // the result. An error from load_font_entry, by contrast, ends the whole call.
    if (*font) out.emplace_back(std::string(name), std::move(**font));
  }
  return out;
}

}  // namespace pdf_kolim
