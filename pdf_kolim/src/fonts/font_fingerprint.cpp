/*
 * Reduces a font to a 64-bit fingerprint in two stages. The first hashes the dictionary's own
 * entries and loads nothing; the second starts from that hash and adds the stream data and
 * dictionaries reached through the document. The second walk is a template over the hasher, so it
 * can also run for its loads alone. Tags, lengths and terminators keep neighbouring fields apart,
 * which makes the order of the writes part of the result. Both hashes are kept per document and
 * reference, behind a mutex that is released while objects load.
 */
#include "pdf_kolim/fonts/font_fingerprint.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "document/borrowed_object.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim {
namespace {

using platform::SipHasher13;

// Stands in for the hasher where only the loads of a fingerprint are wanted.
struct NoHash {
  void write(const void*, std::size_t) {}
  void write(std::string_view) {}
  void write_u64_le(std::uint64_t) {}
};

// Gathers small writes into blocks for the hasher behind it: the hash of a
// stream of writes depends only on the bytes, and one write of a block
// costs far less than one write per number.
class BlockWriter {
 public:
  explicit BlockWriter(SipHasher13& h) : h_(h) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // The tail reaches the hasher here, so the writer must go out of scope before anything else is
  // written to that hasher, or the order of the bytes changes.
  ~BlockWriter() { flush(); }
  void write(const void* data, std::size_t size) {
    // Flushing before a copy that would not fit keeps the bytes in order: with 500 held, a 20-byte
    // write sends the 500 and then starts the block anew. After the flush an oversized write can
    // go straight to the hasher.
    if (used_ + size > block_.size()) flush();
    if (size > block_.size()) {
      h_.write(data, size);
      return;
    }
    std::memcpy(block_.data() + used_, data, size);
    used_ += size;
  }
  void write_u64_le(std::uint64_t v) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(bytes, sizeof bytes);
  }

 private:
  void flush() {
    if (used_ > 0) h_.write(block_.data(), used_);
    used_ = 0;
  }
  SipHasher13& h_;
  std::array<std::uint8_t, 512> block_;
  std::size_t used_ = 0;
};

template <typename H>
void tag(H& h, std::uint8_t t) { h.write(&t, 1); }
template <typename H>
void u64(H& h, std::uint64_t v) { h.write_u64_le(v); }
template <typename H>
void i64(H& h, std::int64_t v) { h.write_u64_le(static_cast<std::uint64_t>(v)); }
template <typename H>
void f64(H& h, double v) { h.write_u64_le(std::bit_cast<std::uint64_t>(v)); }
template <typename H>
void name(H& h, std::string_view n) {
  // The 0xFF marks the end of the name: without it the names AB, C and A, BC would give the same
  // bytes.
  h.write(n);
  tag(h, 0xFF);
}
template <typename H>
void reference(H& h, ObjectRef r) {
  // Six bytes, low byte first: object 300 generation 0 becomes 2C 01 00 00 00 00.
  const std::uint8_t bytes[6] = {static_cast<std::uint8_t>(r.id), static_cast<std::uint8_t>(r.id >> 8),
                                 static_cast<std::uint8_t>(r.id >> 16), static_cast<std::uint8_t>(r.id >> 24),
                                 static_cast<std::uint8_t>(r.gen), static_cast<std::uint8_t>(r.gen >> 8)};
  h.write(bytes, sizeof bytes);
}
template <typename H>
void labelled(H& h, std::string_view label) {
  u64(h, label.size());
  h.write(label);
}

// A reference is loaded; a failure gives none.
std::optional<Object> resolve(PdfDocument& doc, const Object& value) {
  if (auto ref = value.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }
  return value;
}

// The object digest without recursion: an explicit stack of pending work.
struct Pending {
  const Object* object = nullptr;
  std::string_view key;  // written before the object when set
  bool has_key = false;
};

template <typename H>
void stream_data(PdfDocument& doc, const Object& value, H& h) {
  // Stands outside the hasher test below so that it runs for NoHash too. A value that gives no
  // stream adds nothing here, and just the tag written by the caller records it.
  const auto object = BorrowedObject::of(doc, value);
  if (!object) return;
  const Stream* stream = (*object)->as_stream();
  if (!stream) return;
  // Programs are most of the bytes a fingerprint covers: they reach the
  // keyed hash as their XXH3 digest, several times faster to take.
  if constexpr (std::is_same_v<H, SipHasher13>) {
    const std::string_view data = stream->data.view();
    u64(h, data.size());
    u64(h, data.size());
    u64(h, XXH3_64bits(data.data(), data.size()));
  }
}

template <typename H>
void font_files(PdfDocument& doc, const Object& descriptor, std::uint8_t t, H& h) {
  const Dictionary* d = descriptor.dict();
  if (!d || d->empty()) return;
  static constexpr std::string_view kKeys[] = {"FontFile", "FontFile2", "FontFile3"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    if (const Object* entry = d->get(kKeys[i])) {
      // The tag t tells whose descriptor this is and i which key was found: a simple font's
      // FontFile2 writes 18 and 1 before its data.
      tag(h, t);
      tag(h, i);
      stream_data(doc, *entry, h);
    }
  }
}

template <typename H>
void hash_descendant(PdfDocument& doc, const Dictionary& d, H& h) {
  static constexpr std::pair<std::string_view, std::uint8_t> kDigested[] = {
      {"DW", 12}, {"DW2", 13}, {"W", 14}, {"W2", 15}, {"CIDSystemInfo", 16}, {"Subtype", 19}};
  // These values are hashed as they stand in the dictionary and need no load, so NoHash skips
  // them. A W array behind a reference adds its object number and generation, not its widths.
  if constexpr (std::is_same_v<H, SipHasher13>) {
    for (const auto& [key, t] : kDigested) {
      if (const Object* v = d.get(key)) {
        tag(h, t);
        hash_object_value(*v, h);
      }
    }
  }
  if (const Object* fd = d.get("FontDescriptor")) {
    if (auto descriptor = resolve(doc, *fd)) font_files(doc, *descriptor, 20, h);
  }
  if (const Object* map = d.get("CIDToGIDMap"); map && !map->is_name()) {
    tag(h, 21);
    stream_data(doc, *map, h);
  }
}

// The second stage of the fingerprint, after the dictionary hash: the
// streams and the dictionaries behind references.
template <typename H>
void referenced_parts(PdfDocument& doc, const Dictionary& d, H& h) {
  if (const Object* v = d.get("ToUnicode")) {
    tag(h, 17);
    stream_data(doc, *v, h);
  }
  if (const Object* v = d.get("Encoding")) {
    // An encoding given as a name was already covered by the dictionary hash. The dictionary form,
    // direct or referenced, is read here, as the first stage notes no more than its kind.
    if (auto enc = resolve(doc, *v); enc && enc->dict()) {
      tag(h, 20);
      const Dictionary& ed = *enc->dict();
      if (const Object* be = ed.get("BaseEncoding"); be && be->as_name()) name(h, *be->as_name());
      if (const Object* diff = ed.get("Differences")) {
        if (auto items = resolve(doc, *diff); items && items->as_array()) {
          for (const Object& e : *items->as_array()) {
            if (auto i = e.as_integer()) i64(h, *i);
            else if (auto n = e.as_name()) name(h, *n);
            else if (auto r = e.as_reference()) reference(h, *r);
          }
        }
      }
    }
  }
  if (const Object* v = d.get("FontDescriptor")) {
    if (auto descriptor = resolve(doc, *v)) font_files(doc, *descriptor, 18, h);
  }
  if (const Object* v = d.get("DescendantFonts"); v && v->as_array()) {
    tag(h, 11);
    for (const Object& e : *v->as_array()) {
      if (!e.dict() && !e.is_reference()) continue;
      auto descendant = resolve(doc, e);
      if (!descendant || !descendant->dict() || descendant->dict()->empty()) continue;
      hash_descendant(doc, *descendant->dict(), h);
    }
  }
}

}  // namespace

// Walks the value depth first with its own stack, so deep nesting does not use up the call stack.
// References are hashed by number and not followed, so a cycle between objects cannot trap the
// loop. For the array [1 /A] the writes are tag 6, count 2, tag 2, the integer 1, tag 5, the
// letter A and 0xFF.
void hash_object_value(const Object& value, SipHasher13& h) {
  std::vector<Pending> stack{{&value, {}, false}};
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    if (p.has_key) name(h, p.key);
    const Object& o = *p.object;
    switch (o.type()) {
      case Object::Type::Null: tag(h, 0); break;
      case Object::Type::Boolean:
        tag(h, 1);
        tag(h, *o.as_bool() ? 1 : 0);
        break;
      case Object::Type::Integer:
        tag(h, 2);
        i64(h, *o.as_integer());
        break;
      case Object::Type::Real:
        tag(h, 3);
        f64(h, *o.as_real());
        break;
      case Object::Type::String:
        tag(h, 4);
        labelled(h, *o.as_string());
        break;
      case Object::Type::Name:
        tag(h, 5);
        name(h, *o.as_name());
        break;
      case Object::Type::Array: {
        tag(h, 6);
        const Array& a = *o.as_array();
        u64(h, a.size());
        // Pushed last to first, so that the entries are popped and hashed in array order.
        for (auto it = a.items().rbegin(); it != a.items().rend(); ++it) stack.push_back({&*it, {}, false});
        break;
      }
      case Object::Type::Dictionary:
      case Object::Type::Stream: {
        // A stream gets a tag of its own, but just its dictionary is hashed; the data is left to
        // hash_stream_data.
        tag(h, o.is_stream() ? 9 : 7);
        const Dictionary& d = *o.dict();
        u64(h, d.size());
        // Sorted keys make the hash independent of the order in which the dictionary stores its
        // entries.
        const auto keys = d.sorted_keys();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) stack.push_back({d.get(*it), *it, true});
        break;
      }
      case Object::Type::Reference:
        tag(h, 8);
        reference(h, *o.as_reference());
        break;
    }
  }
}

void hash_stream_data(PdfDocument& doc, const Object& value, SipHasher13& h) { stream_data(doc, value, h); }

void hash_font_files(PdfDocument& doc, const Object& descriptor, std::uint8_t t, SipHasher13& h) {
  font_files(doc, descriptor, t, h);
}

// Takes no document, so it can load nothing: what lies behind references is left to
// referenced_parts. An empty dictionary, or an object that has none, gives the hash of no input.
std::uint64_t font_dictionary_hash(const Object& font) {
  SipHasher13 first(0, 0);
  const Dictionary* d = font.dict();
  if (!d || d->empty()) return first.finish();
  if (const Object* v = d->get("BaseFont"); v && v->as_name()) {
    tag(first, 1);
    name(first, *v->as_name());
  }
  if (const Object* v = d->get("Subtype"); v && v->as_name()) {
    tag(first, 2);
    name(first, *v->as_name());
  }
  if (const Object* v = d->get("Encoding")) {
    tag(first, 3);
    if (v->as_name()) name(first, *v->as_name());
    else if (v->is_dictionary()) labelled(first, "enc_dict");
    else if (v->is_reference()) labelled(first, "enc_ref");
  }
  if (const Object* v = d->get("ToUnicode")) {
    tag(first, 4);
    if (auto ref = v->as_reference()) reference(first, *ref);
  }
  if (d->contains("FontDescriptor")) tag(first, 5);
  if (const Object* v = d->get("DescendantFonts"); v && v->as_array()) {
    tag(first, 6);
    for (const Object& e : *v->as_array()) {
      if (auto ref = e.as_reference()) reference(first, *ref);
    }
  }
  if (const Object* v = d->get("FirstChar"); v && v->as_integer()) {
    tag(first, 7);
    i64(first, *v->as_integer());
  }
  if (const Object* v = d->get("LastChar"); v && v->as_integer()) {
    tag(first, 8);
    i64(first, *v->as_integer());
  }
  if (const Object* v = d->get("Widths"); v && v->as_array()) {
    // Batches the widths. Its scope ends with this block, which flushes it before tag 10 goes to
    // the same hasher.
    BlockWriter widths(first);
    tag(widths, 9);
    u64(widths, v->as_array()->size());
    // An entry that is no number still writes a tag 0, so its place in the array is recorded.
    for (const Object& e : *v->as_array()) {
      if (auto i = e.as_integer()) i64(widths, *i);
      else if (auto r = e.as_real()) f64(widths, *r);
      else tag(widths, 0);
    }
  }
  if (const Object* v = d->get("DW"); v && v->as_integer()) {
    tag(first, 10);
    i64(first, *v->as_integer());
  }
  return first.finish();
}

namespace {
std::uint64_t fingerprint_with(PdfDocument& doc, const Object& font, std::uint64_t dictionary_hash) {
  SipHasher13 h(0, 0);
  // The first stage enters as one number, so a kept dictionary hash can stand in for hashing the
  // entries again.
  u64(h, dictionary_hash);
  const Dictionary* d = font.dict();
  if (d && !d->empty()) referenced_parts(doc, *d, h);
  return h.finish();
}
}  // namespace

std::uint64_t font_fingerprint(PdfDocument& doc, const Object& font) {
  return fingerprint_with(doc, font, font_dictionary_hash(font));
}

// Runs the second stage for its loads alone. Sharing referenced_parts with the fingerprint means
// both ask for the same objects in the same order.
void load_fingerprint_objects(PdfDocument& doc, const Object& font) {
  const Dictionary* d = font.dict();
  NoHash h;
  if (d && !d->empty()) referenced_parts(doc, *d, h);
}

namespace {
// A font's dictionary hash, kept from its loading, and its fingerprint once taken.
struct KeptFingerprint {
  std::optional<std::uint64_t> dictionary_hash;
  std::optional<std::uint64_t> fingerprint;
};

struct FontFingerprintCache {
  platform::PoisonMutex<std::unordered_map<ObjectRef, KeptFingerprint, ObjectRefHash>> map;
};
}  // namespace

// Hashes on every call and then stores the result, so that cached_font_fingerprint can skip the
// first stage for this reference.
std::uint64_t cached_font_dictionary_hash(PdfDocument& doc, ObjectRef ref, const Object& font) {
  const std::uint64_t hash = font_dictionary_hash(font);
  (*lock_or_recover(doc.state<FontFingerprintCache>().map))[ref].dictionary_hash = hash;
  return hash;
}

// A failed load gives nullopt and stores nothing, so a later call tries again.
std::optional<std::uint64_t> PdfDocument::cached_font_fingerprint(ObjectRef ref) {
  auto& cache = state<FontFingerprintCache>();
  std::optional<std::uint64_t> dictionary_hash;
  {
    // Held for the lookup alone: loading and hashing below run unlocked. Two threads may then both
    // compute the value, and the later store replaces the earlier.
    auto map = lock_or_recover(cache.map);
    if (auto it = map->find(ref); it != map->end()) {
      if (it->second.fingerprint) return it->second.fingerprint;
      dictionary_hash = it->second.dictionary_hash;
    }
  }
  auto object = load_object(ref);
  if (!object) return std::nullopt;
  const std::uint64_t fp =
      fingerprint_with(*this, *object, dictionary_hash ? *dictionary_hash : font_dictionary_hash(*object));
  (*lock_or_recover(cache.map))[ref].fingerprint = fp;
  return fp;
}

}  // namespace pdf_kolim
