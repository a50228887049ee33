// Decrypting one string or stream of an authenticated document.
#include <pdf_kolim/security.h>

#include <fmt/format.h>

#include "crypto/context.h"
#include "crypto/standard_security.h"

namespace pdf_kolim {

namespace {

constexpr std::array<std::uint8_t, 4> kAesSalt = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"

// A rejection gets fixed wording that points at the provider's policy; other kinds of error keep
// their own text.
std::string aes_error_text(const CryptoError& e) {
  if (e.kind() == CryptoError::Kind::Rejected) return "AES algorithm rejected by active CryptoProvider's policy";
  return e.text();
}

}  // namespace

PdfResult<std::vector<std::uint8_t>> decrypt_object_data(const SecurityHandler& handler, ByteView data,
                                                         std::uint32_t object_number, std::uint32_t generation,
                                                         CryptTarget target) {
  // The key is checked before the cipher is looked at, so even data left in the clear is refused
  // until authentication has set file_key.
  if (!handler.file_key) return std::unexpected(PdfError::invalid_pdf("Not authenticated"));
  const SecretBytes& file_key = *handler.file_key;
  const Algorithm algorithm = target == CryptTarget::String ? handler.string_algorithm : handler.algorithm;

  switch (algorithm) {
    case Algorithm::None: return std::vector<std::uint8_t>(data.begin(), data.end());
    case Algorithm::Aes256: {
      if (file_key.size() < 32)
        return std::unexpected(
            PdfError::invalid_pdf(fmt::format("AES-256 file key too short: {} bytes (need 32)", file_key.size())));
      if (data.size() < 16) return std::unexpected(PdfError::invalid_pdf("AES encrypted data too short"));
      // The first 16 bytes are the IV, so data of exactly that size holds no ciphertext and
      // decrypts to nothing.
      if (data.size() == 16) return std::vector<std::uint8_t>{};
      // AES-256 uses the file key as it is, without mixing in the object number, so this case
      // returns before the derivation below.
      auto plain = crypto::provider().cipher().aes_cbc_decrypt(AesKeySize::Aes256, file_key.span().first(32),
                                                               data.first(16), data.subspan(16), false);
      if (!plain)
        return std::unexpected(
            PdfError::invalid_pdf(fmt::format("AES-256 decryption failed: {}", aes_error_text(plain.error()))));
      return std::move(*plain);
    }
    case Algorithm::Rc4_40:
    case Algorithm::Rc4_128:
    case Algorithm::Aes128: break;
  }

  // Low three bytes of the object number and low two of the generation, least significant first:
  // object 300, generation 0 gives 2C 01 00 00 00.
  const std::array<std::uint8_t, 5> suffix = {
      static_cast<std::uint8_t>(object_number), static_cast<std::uint8_t>(object_number >> 8),
      static_cast<std::uint8_t>(object_number >> 16), static_cast<std::uint8_t>(generation),
      static_cast<std::uint8_t>(generation >> 8)};
  // Only AES-128 adds the salt; for RC4 the empty view contributes nothing to the digest.
  const ByteView salt = algorithm == Algorithm::Aes128 ? ByteView(kAesSalt) : ByteView();
  auto digest = crypto::provider_md5({file_key.span(), suffix, salt});
  if (!digest) return std::unexpected(crypto::md5_refused(digest.error()));
  // The object key is five bytes longer than the file key but cannot exceed the 16 bytes of an MD5
  // digest: a 5-byte file key gives 10, a 16-byte one gives 16 rather than 21.
  const std::size_t m = std::min<std::size_t>(file_key.size() + 5, 16);
  digest->truncate(m);
  const SecretBytes& object_key = *digest;

  if (algorithm != Algorithm::Aes128) return rc4_transform_gated(object_key.span(), data);

  // AES-128 needs a full 16-byte key, so the file key must have at least 11 bytes; a 10-byte one
  // yields m = 15 and ends here.
  if (m != 16)
    return std::unexpected(PdfError::invalid_pdf(fmt::format("AES-128 object key too short: {} bytes (need 16)", m)));
  if (data.size() < 16) return std::unexpected(PdfError::invalid_pdf("AES encrypted data too short"));
  auto plain = aes128_cbc_decrypt_gated(object_key.span(), data.first(16), data.subspan(16));
  if (!plain) return std::unexpected(PdfError::invalid_pdf(fmt::format("AES-128 decryption failed: {}", plain.error())));
  return std::move(*plain);
}

}  // namespace pdf_kolim
