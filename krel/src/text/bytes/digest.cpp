/*
 * Computes one-shot digests and HMAC-SHA-256 through OpenSSL. Both digest functions size their own
 * buffer and go through run_digest, while the HMAC calls OpenSSL directly; they share the
 * algorithm handles that md_of keeps. A failure reported by the library comes out as
 * std::runtime_error.
 */
#include "text/bytes/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace krel {
namespace {

// Fetched once per process: the implicit fetch behind EVP_sha256() and
// friends costs a provider lookup on every call.
const EVP_MD* md_of(DigestKind k) {
  // The first call fetches all four, whichever kind it asks for, and the handles are kept until
  // the process ends. A failed fetch stays null and throws just when that kind is requested.
  static const EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static const EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static const EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static const EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  const EVP_MD* md = k == DigestKind::md5 ? md5 : k == DigestKind::sha1 ? sha1 : k == DigestKind::sha256 ? sha256 : sha512;
  if (!md) throw std::runtime_error("the crypto library offers no implementation of the requested digest");
  return md;
}

void run_digest(DigestKind kind, std::string_view data, unsigned char* out) {
  unsigned int len = 0;
  // out must have room for digest_size(kind) bytes, as OpenSSL is given no buffer size.
  if (EVP_Digest(data.data(), data.size(), out, &len, md_of(kind), nullptr) != 1 || len != digest_size(kind))
    throw std::runtime_error("digest computation failed in the crypto library");
}

}  // namespace

std::string digest(DigestKind kind, std::string_view data) {
  std::string out(digest_size(kind), '\0');
  run_digest(kind, data, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::array<unsigned char, 32> sha256(std::string_view data) {
  std::array<unsigned char, 32> out{};
  run_digest(DigestKind::sha256, data, out.data());
  return out;
}

std::array<unsigned char, 32> hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, 32> out{};
  unsigned int len = 0;
  // HMAC() wants a non-null key pointer even for an empty key.
  static const unsigned char kEmpty = 0;
  const void* k = key.empty() ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(key.data());
  if (key.size() > static_cast<std::size_t>(INT32_MAX)) {
    // Longer than HMAC()'s int length: RFC 2104 hashes such keys first.
    auto hashed = sha256(key);
    // Gives the same result as passing the whole key, because HMAC-SHA-256 replaces any key above
    // its 64-byte block with the key's digest.
    if (!HMAC(md_of(DigestKind::sha256), hashed.data(), 32, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
              out.data(), &len))
      throw std::runtime_error("HMAC computation failed in the crypto library");
    return out;
  }
  // The cast to int cannot truncate, since longer keys returned above.
  if (!HMAC(md_of(DigestKind::sha256), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out.data(), &len) ||
      len != 32)
    throw std::runtime_error("HMAC computation failed in the crypto library");
  return out;
}

}  // namespace krel
