// md5/sha1/sha256/sha512 and HMAC-SHA-256, as hex text or raw bytes.
#include "py/_borrow.h"
#include "text/bytes/digest.h"
#include "text/bytes/hex.h"

namespace krel::bindings {
namespace {

// Computes message digests and HMAC-SHA-256 for Python, as lowercase hex text or raw bytes. Two
// templates do the work, with the output form (and for plain digests the algorithm) fixed at
// compile time, so one body serves many table entries. Each converts its arguments under the lock,
// hashes into an owned string with the lock released, and builds the Python result after taking it
// back. The macros below pair a signature object with a table entry through the function's name.
template <DigestKind Kind, bool Hex>
Answer digest_body(const Args& a) {
  auto data = text_or_bytes(a[0], "data");
  if (!data) return std::unexpected(a.noted(0, std::move(data.error())));
  std::string out;
  {
    py::GilRelease unlocked;
    out = krel::digest(Kind, *data);
    if (Hex) out = hex_encode_lower(out);
  }
  return Hex ? new_str(out) : new_bytes(out);
}

template <bool Hex>
Answer hmac_body(const Args& a) {
  auto key = text_or_bytes(a[0], "key");
  // Converted before data, so when both arguments are bad the error is the one for key, noted with
  // index 0.
  if (!key) return std::unexpected(a.noted(0, std::move(key.error())));
  auto data = text_or_bytes(a[1], "data");
  if (!data) return std::unexpected(a.noted(1, std::move(data.error())));
  std::string out;
  {
    py::GilRelease unlocked;
    auto mac = hmac_sha256(*key, *data);
    std::string_view raw(reinterpret_cast<const char*>(mac.data()), mac.size());
    // raw only points into mac, which dies with this block, so both branches have to leave an
    // owning string in out. The hex form is twice as long: 32 bytes become 64 characters.
    out = Hex ? hex_encode_lower(raw) : std::string(raw);
  }
  return Hex ? new_str(out) : new_bytes(out);
}

// One signature object per function: the binder's messages name it.
#define KREL_DIGEST_SIG(fn) const py::Signature k_##fn{#fn, nullptr, {"data"}, 1};
// Expands to k_md5_hex carrying the name "md5_hex"; KREL_DIGEST pastes the same k_ name, so an
// entry there does not compile without its line here.
KREL_DIGEST_SIG(md5_hex)
KREL_DIGEST_SIG(sha1_hex)
KREL_DIGEST_SIG(sha256_hex)
KREL_DIGEST_SIG(sha512_hex)
KREL_DIGEST_SIG(md5_digest)
KREL_DIGEST_SIG(sha1_digest)
KREL_DIGEST_SIG(sha256_digest)
KREL_DIGEST_SIG(sha512_digest)
#undef KREL_DIGEST_SIG
const py::Signature k_hmac_sha256_hex{"hmac_sha256_hex", nullptr, {"key", "data"}, 2};
const py::Signature k_hmac_sha256_digest{"hmac_sha256_digest", nullptr, {"key", "data"}, 2};

// The "(data)", "--" and blank line form the header CPython splits off as the text signature, so
// its layout must stay exact.
#define KREL_DIGEST(fn, kind, hex, doc)                                                                    \
  {#fn, py::as_method(&py::fastcall_entry<k_##fn, &digest_body<DigestKind::kind, hex>>),           \
   METH_FASTCALL | METH_KEYWORDS, #fn "(data)\n--\n\n" doc}

PyMethodDef kMethods[] = {
    KREL_DIGEST(md5_hex, md5, true, "MD5 of a str (its UTF-8) or bytes, as 32 lowercase hex characters."),
    KREL_DIGEST(sha1_hex, sha1, true, "SHA-1 of a str (its UTF-8) or bytes, as 40 lowercase hex characters."),
    KREL_DIGEST(sha256_hex, sha256, true, "SHA-256 of a str (its UTF-8) or bytes, as 64 lowercase hex characters."),
    KREL_DIGEST(sha512_hex, sha512, true, "SHA-512 of a str (its UTF-8) or bytes, as 128 lowercase hex characters."),
    {"hmac_sha256_hex", py::as_method(&py::fastcall_entry<k_hmac_sha256_hex, &hmac_body<true>>),
     METH_FASTCALL | METH_KEYWORDS,
     "hmac_sha256_hex(key, data)\n--\n\nHMAC-SHA-256 of data under key (each str or bytes), as 64 hex characters."},
    KREL_DIGEST(md5_digest, md5, false, "MD5 of a str (its UTF-8) or bytes, as 16 bytes."),
    KREL_DIGEST(sha1_digest, sha1, false, "SHA-1 of a str (its UTF-8) or bytes, as 20 bytes."),
    KREL_DIGEST(sha256_digest, sha256, false, "SHA-256 of a str (its UTF-8) or bytes, as 32 bytes."),
    KREL_DIGEST(sha512_digest, sha512, false, "SHA-512 of a str (its UTF-8) or bytes, as 64 bytes."),
    {"hmac_sha256_digest", py::as_method(&py::fastcall_entry<k_hmac_sha256_digest, &hmac_body<false>>),
     METH_FASTCALL | METH_KEYWORDS,
     "hmac_sha256_digest(key, data)\n--\n\nHMAC-SHA-256 of data under key (each str or bytes), as 32 bytes."},
};
#undef KREL_DIGEST

}  // namespace

// The array has no null entry at its end; the span carries the length. Function objects keep
// pointing at their PyMethodDef, hence the static storage.
std::span<PyMethodDef> digest_methods() { return kMethods; }

}  // namespace krel::bindings
