#pragma once
// One-shot digests computed directly (not through the provider), for the
// places that must not be gated: SHA-2 of revisions 5 and 6, object keys on
// the save side and the file identifier.
#include <cstdint>
#include <initializer_list>
#include <span>

#include <openssl/types.h>
#include <pdf_kolim/crypto_provider.h>
#include <pdf_kolim/secret_bytes.h>

namespace pdf_kolim::crypto {

// Digest of the concatenation of `parts`; MD5 and SHA-2 only.
SecretBytes digest(HashAlgorithm algorithm, std::initializer_list<std::span<const std::uint8_t>> parts);

// The implementation of `algorithm`, fetched once per process; null for SHA-1.
const EVP_MD* evp_md(HashAlgorithm algorithm);

}  // namespace pdf_kolim::crypto
