/*
 * Digests a font together with the objects it reaches through references, giving 32 raw SHA-256
 * bytes. A recursive walk writes a tag for each value, then its content, with lengths ahead of
 * text and counts ahead of containers. A referenced object is written in full where it is first
 * met, and as its order of meeting afterwards. Failures clear one flag that later steps check, and
 * the result is then nullopt.
 */
#include "pdf_kolim/fonts/font_graph_digest.h"

#include <openssl/evp.h>

#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "crypto/digest.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim {
namespace {

// Counts references followed, not the nesting of arrays or dictionaries: new references met at
// depths 0 to 7 are loaded, and one at depth 8 fails the digest.
constexpr std::uint32_t kMaxReferenceDepth = 8;
constexpr std::size_t kMaxObjects = 4096;

struct Digest {
  explicit Digest(EVP_MD_CTX* c) : ctx(c) {}

  // Borrowed; font_graph_digest owns and frees it.
  EVP_MD_CTX* ctx;
  // Reference to the order in which it was first met.
  std::unordered_map<ObjectRef, std::uint64_t, ObjectRefHash> seen;
  bool ok = true;
  // Tags, lengths and names are a few bytes each: they reach the digest
  // gathered, since every update call costs more than hashing them.
  unsigned char pending[1024];
  std::size_t held = 0;

  void flush() {
    if (ok && held > 0 && EVP_DigestUpdate(ctx, pending, held) != 1) ok = false;
    held = 0;
  }
  void bytes(const void* data, std::size_t size) {
    if (size <= sizeof pending - held) {
      if (size > 0) std::memcpy(pending + held, data, size);
      held += size;
      return;
    }
    // What is held must go first to keep the byte order: with 1000 held, 30 more send the 1000 and
    // then wait in the buffer.
    flush();
    if (size < sizeof pending) {
      std::memcpy(pending, data, size);
      held = size;
    } else if (ok && EVP_DigestUpdate(ctx, data, size) != 1) {
      ok = false;
    }
  }
  void tag(std::uint8_t t) { bytes(&t, 1); }
  void u64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    bytes(b, 8);
  }
  void text(std::string_view s) {
    u64(s.size());
    bytes(s.data(), s.size());
  }

  void dictionary(PdfDocument& doc, const Dictionary& d, std::uint32_t depth) {
    u64(d.size());
    for (std::string_view key : d.sorted_keys()) {
      text(key);
      value(doc, *d.get(key), depth);
    }
  }

  void value(PdfDocument& doc, const Object& o, std::uint32_t depth) {
    if (!ok) return;
    if (auto ref = o.as_reference()) {
      if (auto it = seen.find(*ref); it != seen.end()) {
        tag(10);
        u64(it->second);
        return;
      }
      if (depth >= kMaxReferenceDepth || seen.size() >= kMaxObjects) {
        ok = false;
        return;
      }
      // Object numbers are never written, so a renumbered copy of the same font gives the same
      // digest. Recording the reference before the load ends cycles: a link back to the first
      // object met becomes tag 10 and the number 0.
      const std::uint64_t order = seen.size();
      seen.emplace(*ref, order);
      auto loaded = doc.load_object(*ref);
      if (!loaded) {
        ok = false;
        return;
      }
      tag(8);
      value(doc, *loaded, depth + 1);
      return;
    }
    if (o.is_null()) return tag(0);
    if (auto b = o.as_bool(); b && o.is_bool()) {
      tag(1);
      return tag(*b ? 1 : 0);
    }
    if (o.is_integer()) {
      tag(2);
      return u64(static_cast<std::uint64_t>(*o.as_integer()));
    }
    if (o.is_real()) {
      tag(3);
      return u64(std::bit_cast<std::uint64_t>(*o.as_real()));
    }
    if (const std::string* s = o.as_string()) {
      tag(4);
      return text(*s);
    }
    if (const std::string* n = o.as_name()) {
      tag(5);
      return text(*n);
    }
    if (const Array* a = o.as_array()) {
      tag(6);
      u64(a->size());
      for (const Object& e : *a) value(doc, e, depth);
      return;
    }
    if (const Stream* s = o.as_stream()) {
      tag(9);
      dictionary(doc, s->dict, depth);
      const std::string_view data = s->data.view();
      return text(data);
    }
    if (const Dictionary* d = o.as_dictionary()) {
      tag(7);
      return dictionary(doc, *d, depth);
    }
    ok = false;
  }
};

}  // namespace

std::optional<std::string> font_graph_digest(PdfDocument& doc, const Object& font) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), crypto::evp_md(HashAlgorithm::Sha256), nullptr) != 1) return std::nullopt;
  Digest digest(ctx.get());
  digest.value(doc, font, 0);
  // Hands over the bytes still gathered; it comes before the test of ok because it can fail as
  // well.
  digest.flush();
  if (!digest.ok) return std::nullopt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1 || len != 32) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace pdf_kolim
