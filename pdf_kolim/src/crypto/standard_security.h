#pragma once
// Pieces of the standard security handler shared by the reading and the
// saving side.
#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>

#include <pdf_kolim/security.h>

namespace pdf_kolim::crypto {

// The password padding string of the standard handler.
extern const std::array<std::uint8_t, 32> kPasswordPadding;

// The first 32 bytes of the password completed with the padding string.
SecretBytes padded_password(ByteView password);
// MD5 through the provider's hasher, so the provider can refuse it.
std::expected<SecretBytes, CryptoError> provider_md5(std::initializer_list<ByteView> parts);
PdfError md5_refused(const CryptoError& error);
// The key with every byte XORed with `value`.
SecretBytes xor_key(ByteView key, std::uint8_t value);
// Whether the first n bytes of both exist and are equal (constant time).
bool equal_prefix(ByteView a, ByteView b, std::size_t n);
// The RC4 key of the owner entry: MD5 of the padded owner password, 50 more
// passes for revisions 3 and 4, cut to min(n, 16) bytes.
PdfResult<SecretBytes> owner_rc4_key(ByteView owner_password, std::uint32_t r, std::uint32_t n);

}  // namespace pdf_kolim::crypto
