#pragma once
// Message digests and HMAC-SHA-256 (OpenSSL), as raw bytes.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace krel {

enum class DigestKind { md5, sha1, sha256, sha512 };

inline constexpr std::size_t digest_size(DigestKind k) {
  switch (k) {
    case DigestKind::md5: return 16;
    case DigestKind::sha1: return 20;
    case DigestKind::sha256: return 32;
    default: return 64;
  }
}

// The digest of `data`; the result holds digest_size(kind) bytes.
std::string digest(DigestKind kind, std::string_view data);
std::array<unsigned char, 32> sha256(std::string_view data);
// HMAC-SHA-256 with any key length (RFC 2104).
std::array<unsigned char, 32> hmac_sha256(std::string_view key, std::string_view data);

}  // namespace krel
