// A page's fonts bound into a text extractor. Whole /Font dictionaries are
// remembered by reference, by their (name, reference) bindings and by their
// names with the fonts' fingerprints, so pages sharing fonts build nothing.
#include <unordered_map>

#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/fonts/font_fingerprint.h"
#include "platform/log.h"
#include "platform/siphash.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

using Bindings = std::vector<std::pair<std::string, SharedFontInfo>>;

// Tried in the order of the fields, from the cheapest key to the one that needs a second check.
// Each map has its own mutex, held just for one lookup or one insertion, so no font is loaded or
// bound under a lock.
struct FontSetCaches {
  platform::PoisonMutex<std::unordered_map<ObjectRef, Bindings, ObjectRefHash>> font_sets_by_ref;
  platform::PoisonMutex<std::unordered_map<std::uint64_t, Bindings>> font_sets_by_binding;
  // The number beside the bindings is the combined fingerprint at the time of storing. Names alone
  // prove nothing about the fonts, so an entry counts as a hit when a fresh fingerprint equals it.
  platform::PoisonMutex<std::unordered_map<std::uint64_t, std::pair<std::shared_ptr<const Bindings>, std::uint64_t>>>
      font_sets_by_names;
};

// Ends each name in the hash input: without it the names "F1", "2" and "F", "12" would feed the
// same bytes.
constexpr std::uint8_t kSeparator = 0xFF;

void write_name(platform::SipHasher13& h, std::string_view name) {
  h.write(name.data(), name.size());
  h.write(&kSeparator, 1);
}

void write_ref(platform::SipHasher13& h, ObjectRef ref) {
  // Low byte first whatever the host's byte order: id 258 with generation 0 enters as 02 01 00 00
  // 00 00.
  std::uint8_t b[6];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(ref.id >> (8 * i));
  b[4] = static_cast<std::uint8_t>(ref.gen);
  b[5] = static_cast<std::uint8_t>(ref.gen >> 8);
  h.write(b, 6);
}

// A direct font dictionary enters with its whole value: by its name alone,
// two pages binding F1 to different direct fonts would share one binding.
std::uint64_t binding_hash(const Dictionary& fonts) {
  platform::SipHasher13 h(0, 0);
  // Sorted, so that equal dictionaries hash alike however their entries are stored.
  for (std::string_view name : fonts.sorted_keys()) {
    write_name(h, name);
    const Object& value = *fonts.get(name);
    if (auto ref = value.as_reference()) {
      write_ref(h, *ref);
    } else {
      hash_object_value(value, h);
    }
  }
  return h.finish();
}

bool has_direct_font(const Dictionary& fonts) {
  for (const auto& [name, value] : fonts)
    if (!value.is_reference()) return true;
  return false;
}

// Leaves the values out: a page binding F1 to object 12 and one binding F1 to object 40 get the
// same key, and combined_fingerprint has to tell them apart.
std::uint64_t names_hash(const Dictionary& fonts) {
  platform::SipHasher13 h(0, 0);
  h.write_u64_le(fonts.size());
  for (std::string_view name : fonts.sorted_keys()) write_name(h, name);
  return h.finish();
}

std::uint64_t combined_fingerprint(PdfDocument& doc, const Dictionary& fonts) {
  platform::SipHasher13 h(0, 0);
  for (std::string_view name : fonts.sorted_keys()) {
    auto ref = fonts.get(name)->as_reference();
    if (!ref) continue;
    auto fingerprint = doc.cached_font_fingerprint(*ref);
    // A reference without a fingerprint adds neither its name nor a value, so the result can
    // change once one becomes available.
    if (!fingerprint) continue;
    write_name(h, name);
    h.write_u64_le(*fingerprint);
  }
  return h.finish();
}

// The cmaps are shared once, after the whole set is in the extractor. The three cache hits end
// here; a miss does the same steps in its own loop.
void bind_all(TextExtractor& extractor, const Bindings& bindings) {
  for (const auto& [name, font] : bindings) extractor.add_font(name, font);
  extractor.share_truetype_cmaps();
}

}  // namespace

PdfResult<void> PdfDocument::load_page_fonts(std::uint64_t index, TextExtractor& extractor) {
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Object* resources = page->dict() ? page->dict()->get("Resources") : nullptr;
  if (!resources) {
    extractor.share_truetype_cmaps();
    return {};
  }
  return load_page_fonts(*resources, extractor);
}

PdfResult<void> PdfDocument::load_page_fonts(const Object& resources_value, TextExtractor& extractor) {
  // A local copy, replaced by the loaded object when the value is a reference. The dictionary
  // pointers taken below point into it, so it must live to the end of the call.
  Object resources = resources_value;
  if (auto ref = resources_value.as_reference()) {
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    resources = std::move(*loaded);
  }
  const Dictionary* r = resources.dict();
  if (!r) {
    LOG_WARN(kDocumentTarget, "Resources is not a dictionary (type: {}), treating as empty", resources.type_name());
    return {};
  }
  const Object* font_value = r->get("Font");
  if (r->empty() || !font_value) return {};

  auto& caches = state<FontSetCaches>();
  Object font_object = *font_value;
  const std::optional<ObjectRef> font_ref = font_value->as_reference();
  if (font_ref) {
    // Loaded before the cache is asked, so a reference that fails to load is an error even if its
    // set is remembered.
    auto loaded = load_object(*font_ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    font_object = std::move(*loaded);
    std::optional<Bindings> hit;
    {
      auto sets = lock_or_recover(caches.font_sets_by_ref);
      if (auto it = sets->find(*font_ref); it != sets->end()) hit = it->second;
    }
    if (hit) {
      bind_all(extractor, *hit);
      return {};
    }
  }
  const Dictionary* fonts = font_object.dict();
  if (!fonts) return {};

  const std::uint64_t by_binding = binding_hash(*fonts);
  {
    std::optional<Bindings> hit;
    {
      auto sets = lock_or_recover(caches.font_sets_by_binding);
      if (auto it = sets->find(by_binding); it != sets->end()) hit = it->second;
    }
    if (hit) {
      bind_all(extractor, *hit);
      return {};
    }
  }
  const std::uint64_t by_names = names_hash(*fonts);
  // The combined fingerprint sees references only, so a set with a direct
  // font is never matched by its names.
  const bool names_cacheable = !has_direct_font(*fonts);
  if (names_cacheable) {
    std::shared_ptr<const Bindings> hit;
    std::uint64_t stored = 0;
    {
      // Copying the shared pointer keeps the bindings alive after the lock is released, even if
      // another call replaces the entry meanwhile.
      auto sets = lock_or_recover(caches.font_sets_by_names);
      if (auto it = sets->find(by_names); it != sets->end()) std::tie(hit, stored) = it->second;
    }
    // On a mismatch the set is built below.
    if (hit && combined_fingerprint(*this, *fonts) == stored) {
      bind_all(extractor, *hit);
      return {};
    }
  }

  Bindings made;
  Bindings new_names;
  bool all_cached_refs = true;
  for (std::string_view name : fonts->sorted_keys()) {
    const Object& value = *fonts->get(name);
    auto ref = value.as_reference();
    // Must be asked before load_font_entry, which may itself cache the font. A direct font also
    // clears the flag.
    if (!ref || !document_font_cached(*this, *ref)) all_cached_refs = false;
    const bool bound_before = extractor.fonts().contains(std::string(name));
    auto font = load_font_entry(*this, name, value);
    // Leaves the fonts added so far in the extractor, but stores nothing in the three caches.
    if (!font) return std::unexpected(std::move(font.error()));
    // An entry that yields no font is skipped without an error, and is absent from the remembered
    // set too.
    if (!*font) continue;
    extractor.add_font(std::string(name), **font);
    made.emplace_back(std::string(name), **font);
    if (!bound_before) new_names.emplace_back(std::string(name), **font);
  }
  extractor.share_truetype_cmaps();

  // Copied here and on the next line, so one build serves both keys. A later hit by binding
  // returns before this point and adds no entry for its own reference.
  if (font_ref) lock_or_recover(caches.font_sets_by_ref)->insert_or_assign(*font_ref, made);
  lock_or_recover(caches.font_sets_by_binding)->insert_or_assign(by_binding, made);
  // With every font cached beforehand, the names entry is left as it stands.
  if (names_cacheable && !all_cached_refs) {
    const std::uint64_t combined = combined_fingerprint(*this, *fonts);
    lock_or_recover(caches.font_sets_by_names)
        ->insert_or_assign(by_names, std::make_pair(std::make_shared<const Bindings>(std::move(new_names)), combined));
  }
  return {};
}

}  // namespace pdf_kolim
