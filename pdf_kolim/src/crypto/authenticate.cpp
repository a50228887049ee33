// Password checks of the standard security handler: MD5/RC4 for revisions
// 2 to 4, SHA-2/AES for revisions 5 and 6.
#include <pdf_kolim/security.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <platform/log.h>

#include "crypto/context.h"
#include "crypto/digest.h"
#include "crypto/standard_security.h"

namespace pdf_kolim {

namespace crypto {

// Serves twice: it fills passwords up to 32 bytes, and it is the known text that the user checks
// of revisions 2 to 4 encrypt or hash. Changing a byte would break both.
const std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// A 5-byte password is followed by the first 27 padding bytes, an empty one becomes the whole
// padding, and bytes past the 32nd are ignored.
SecretBytes padded_password(ByteView password) {
  SecretBytes out(32);
  const std::size_t take = std::min<std::size_t>(password.size(), 32);
  std::copy_n(password.begin(), take, out.data());
  std::copy_n(kPasswordPadding.begin(), 32 - take, out.data() + take);
  return out;
}

// Hashes the parts as if they were one joined string, so their order matters and an empty part
// changes nothing. The provider may refuse MD5, which comes back as an error for the caller to
// wrap with md5_refused.
std::expected<SecretBytes, CryptoError> provider_md5(std::initializer_list<ByteView> parts) {
  auto hasher = provider().hasher(HashAlgorithm::Md5);
  if (!hasher) return std::unexpected(hasher.error());
  for (auto part : parts) (*hasher)->update(part);
  return (*hasher)->finalize();
}

PdfError md5_refused(const CryptoError& error) {
  return PdfError::invalid_pdf(
      fmt::format("MD5 key derivation is not permitted by the active crypto policy/provider (ISO 32000-1 §7.6.3 "
                  "Standard Security Handler, R≤4): {}",
                  error.message()));
}

// Works on a copy, so the caller can derive a whole series of keys from one base key. A value of 0
// gives the key itself.
SecretBytes xor_key(ByteView key, std::uint8_t value) {
  SecretBytes out(key);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= value;
  return out;
}

// Differences are gathered over all n bytes instead of stopping at the first, so the loop's length
// does not depend on where the inputs differ. An input shorter than n is a mismatch.
bool equal_prefix(ByteView a, ByteView b, std::size_t n) {
  if (a.size() < n || b.size() < n) return false;
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// Derives the key that encrypts the O entry from the owner password alone; neither the file
// identifier nor the permissions take part.
PdfResult<SecretBytes> owner_rc4_key(ByteView owner_password, std::uint32_t r, std::uint32_t n) {
  auto digest = provider_md5({padded_password(owner_password).span()});
  if (!digest) return std::unexpected(md5_refused(digest.error()));
  if (r == 3 || r == 4) {
    for (int i = 0; i < 50; ++i) {
      // Each of the 50 extra rounds hashes the full 16-byte digest, unlike md5_key_derivation,
      // which feeds back only the key's length.
      digest = provider_md5({digest->span()});
      if (!digest) return std::unexpected(md5_refused(digest.error()));
    }
  }
  // An MD5 digest has 16 bytes, so a larger n is capped there; n = 5 keeps the first five.
  digest->truncate(std::min<std::uint32_t>(n, 16));
  return std::move(*digest);
}

}  // namespace crypto

namespace {

constexpr std::string_view kLogHandler = "pdf_kolim::encryption::handler";

using crypto::equal_prefix;

// Derives the file key from the password, recomputes the U entry with it and returns the key if
// the two agree. A refused or failed cipher gives the same empty result as a wrong password.
std::optional<SecretBytes> user_step_legacy(ByteView password, ByteView u, ByteView o, std::int32_t p, ByteView id,
                                            std::uint32_t r, std::uint32_t n, bool encrypt_metadata) {
  auto key = md5_key_derivation(password, o, p, id, r, n, encrypt_metadata);
  if (!key) return std::nullopt;
  auto expected = r <= 2 ? rc4_transform_gated(key->span(), crypto::kPasswordPadding)
                         : compute_user_entry_r3_r4(key->span(), id);
  if (!expected) return std::nullopt;
  // Only 16 bytes are compared because compute_user_entry_r3_r4 yields no more than that; the rest
  // of its 32 bytes is zero fill.
  if (!equal_prefix(u, *expected, 16)) return std::nullopt;
  return std::move(*key);
}

// The revision 5 check is a single SHA-256; revision 6 uses the iterated hash.
SecretBytes aes_revision_hash(std::uint32_t r, ByteView password, ByteView salt, ByteView user_data) {
  if (r == 5) return crypto::digest(HashAlgorithm::Sha256, {password, salt, user_data});
  return hash_r6(password, salt, user_data);
}

// Decrypts the file key, which is stored encrypted under a key derived from the password. An
// absent entry or one below 32 bytes gives no key, and bytes past the 32nd are ignored.
std::optional<SecretBytes> unwrap_file_key(ByteView intermediate, std::optional<ByteView> wrapped) {
  if (!wrapped || wrapped->size() < 32) return std::nullopt;
  const std::array<std::uint8_t, 16> zero_iv{};
  auto key = aes256_cbc_decrypt_raw_gated(intermediate, zero_iv, wrapped->first(32));
  if (!key) return std::nullopt;
  return SecretBytes(std::move(*key));
}

std::optional<SecretBytes> user_step_aes(ByteView password, ByteView u, std::uint32_t r, std::optional<ByteView> ue) {
  // U holds a 32-byte hash, an 8-byte salt for checking the password at 32 and an 8-byte salt for
  // the key at 40, hence 48 bytes.
  if (u.size() < 48) return std::nullopt;
  const SecretBytes prepared = truncate_password_127(prepare_utf8_password(password).span());
  const SecretBytes check = aes_revision_hash(r, prepared.span(), u.subspan(32, 8), {});
  if (!equal_prefix(check.span(), u, 32)) return std::nullopt;
  // The second salt gives a value unrelated to the stored hash, so knowing U does not reveal the
  // key that unwraps the file key.
  const SecretBytes intermediate = aes_revision_hash(r, prepared.span(), u.subspan(40, 8), {});
  return unwrap_file_key(intermediate.span(), ue);
}

// Recovers the user password by decrypting O with the owner key, then lets the user step judge it.
// The result has three states: an error when a cipher or digest fails here, an empty optional when
// the password does not fit, or the file key.
PdfResult<std::optional<SecretBytes>> owner_step_legacy(const SecurityHandler& h, ByteView password,
                                                        std::uint32_t n) {
  const EncryptDict& d = h.dictionary;
  if (password.empty()) return std::nullopt;
  auto key = crypto::owner_rc4_key(password, d.r, n);
  if (!key) return std::unexpected(std::move(key.error()));
  std::vector<std::uint8_t> candidate;
  if (d.r <= 2) {
    // RC4 is its own inverse, so the same call that encrypts also decrypts O.
    auto dec = rc4_transform_gated(key->span(), d.o);
    if (!dec) return std::unexpected(std::move(dec.error()));
    candidate = std::move(*dec);
  } else {
    candidate = d.o;
    // O was encrypted with the key XORed with 0, 1 and so on up to 19, so the passes are undone
    // from 19 down to 0.
    for (int i = 19; i >= 0; --i) {
      auto dec = rc4_transform_gated(crypto::xor_key(key->span(), static_cast<std::uint8_t>(i)).span(), candidate);
      // Each pass is closer to the user password: wipe what it replaces.
      platform::secure_wipe(candidate.data(), candidate.size());
      if (!dec) return std::unexpected(std::move(dec.error()));
      candidate = std::move(*dec);
    }
  }
  // The candidate is the user password: keep it out of freed memory.
  SecretBytes user_password(std::move(candidate));
  // A recovered password is already padded to 32 bytes, and padded_password leaves 32 bytes as
  // they are, so it leads to the same key as the typed one.
  return user_step_legacy(user_password.span(), d.u, d.o, d.p, h.file_identifier, d.r, n, d.encrypt_metadata);
}

std::optional<SecretBytes> owner_step_aes(const EncryptDict& d, ByteView password) {
  if (d.o.size() < 48 || d.u.size() < 48) return std::nullopt;
  // The owner hashes also cover the first 48 bytes of U, which ties the owner entry to this user
  // entry. A longer U must be cut to that length or the hash would differ.
  const ByteView o(d.o), u = ByteView(d.u).first(48);
  const SecretBytes prepared = truncate_password_127(prepare_utf8_password(password).span());
  const SecretBytes check = aes_revision_hash(d.r, prepared.span(), o.subspan(32, 8), u);
  if (!equal_prefix(check.span(), o, 32)) return std::nullopt;
  const SecretBytes intermediate = aes_revision_hash(d.r, prepared.span(), o.subspan(40, 8), u);
  std::optional<ByteView> oe;
  if (d.oe) oe = ByteView(*d.oe);
  return unwrap_file_key(intermediate.span(), oe);
}

}  // namespace

// The dictionary's length is in bits and wins over the defaults: 128 gives 16. Without it, version
// 1 means 5 bytes, version 5 means 32 and the others 16.
std::uint32_t key_length_bytes(const EncryptDict& d) {
  if (d.length) return *d.length / 8;
  if (d.v == 1) return 5;
  if (d.v == 5) return 32;
  return 16;
}

// Turns each kind of provider failure into an error with its own message, so callers need not know
// the provider's error type.
PdfResult<std::vector<std::uint8_t>> rc4_transform_gated(ByteView key, ByteView data) {
  const CryptoProvider& provider = crypto::provider();
  auto out = provider.cipher().rc4(key, data);
  if (out) return std::move(*out);
  const CryptoError& e = out.error();
  switch (e.kind()) {
    case CryptoError::Kind::InvalidInput:
      return std::unexpected(PdfError::invalid_pdf(fmt::format("RC4 invalid input: {}", e.text())));
    case CryptoError::Kind::VerificationFailed:
      return std::unexpected(PdfError::invalid_pdf(fmt::format("RC4 verification error: {}", e.text())));
    case CryptoError::Kind::Backend:
      return std::unexpected(PdfError::invalid_pdf(fmt::format("RC4 backend error: {}", e.text())));
    // A rejection leaves the switch for the longer message below, which names the active provider
    // and the ways out.
    case CryptoError::Kind::Rejected: break;
  }
  return std::unexpected(PdfError::invalid_pdf(fmt::format(
      "RC4 rejected by active CryptoProvider '{}': {}. RC4 is required for PDF Standard Security R≤4. Re-encrypt at "
      "R=6 (AES-256) or build pdf_kolim without the 'fips' feature so the default '{}' provider stays active.",
      crypto::provider().name(), e.message(), kDefaultCryptoProviderName)));
}

PdfResult<SecretBytes> random_key_bytes(std::size_t n) {
  SecretBytes key(n);
  const CryptoProvider& provider = crypto::provider();
  // A failing generator returns an error, so a partly filled key never reaches the caller.
  if (auto ok = provider.random_bytes(key.mutable_span()); !ok)
    return std::unexpected(PdfError::invalid_pdf(
        fmt::format("OS RNG failure from CryptoProvider '{}': {}", provider.name(), ok.error().message())));
  return key;
}

PdfResult<SecretBytes> md5_key_derivation(ByteView password, ByteView o, std::int32_t p, ByteView id,
                                          std::uint32_t r, std::uint32_t n, bool encrypt_metadata) {
  // From revision 5 on the file key does not depend on the password: it is random, and the
  // password only wraps it. Checking a password of those revisions therefore must not come through
  // here.
  if (r >= 5) return random_key_bytes(n);
  const std::size_t k = std::min<std::uint32_t>(n, 16);
  // The permissions are hashed low byte first, and shifting is done on the unsigned value: -4
  // becomes FC FF FF FF.
  const auto pu = static_cast<std::uint32_t>(p);
  const std::array<std::uint8_t, 4> p_bytes = {static_cast<std::uint8_t>(pu), static_cast<std::uint8_t>(pu >> 8),
                                               static_cast<std::uint8_t>(pu >> 16),
                                               static_cast<std::uint8_t>(pu >> 24)};
  static constexpr std::array<std::uint8_t, 4> kNoMetadata = {0xFF, 0xFF, 0xFF, 0xFF};
  // The extra four bytes enter only for revision 4 with plain metadata; otherwise the empty view
  // adds nothing to the digest.
  const ByteView tail = (r == 4 && !encrypt_metadata) ? ByteView(kNoMetadata) : ByteView();
  auto digest = crypto::provider_md5({crypto::padded_password(password).span(), o, p_bytes, id, tail});
  if (!digest) return std::unexpected(crypto::md5_refused(digest.error()));
  if (r == 3 || r == 4) {
    for (int i = 0; i < 50; ++i) {
      // Only the first k bytes go into the next round, so the key length influences the whole
      // result and not just the final cut.
      digest = crypto::provider_md5({digest->span().first(k)});
      if (!digest) return std::unexpected(crypto::md5_refused(digest.error()));
    }
  }
  digest->truncate(k);
  return std::move(*digest);
}

// Hashes the padding with the file identifier and encrypts the 16-byte digest 20 times, with the
// key XORed with 0 to 19 in rising order.
PdfResult<std::vector<std::uint8_t>> compute_user_entry_r3_r4(ByteView file_key, ByteView id) {
  auto digest = crypto::provider_md5({crypto::kPasswordPadding, id});
  if (!digest) return std::unexpected(crypto::md5_refused(digest.error()));
  std::vector<std::uint8_t> value = digest->to_vector();
  for (int i = 0; i < 20; ++i) {
    auto next = rc4_transform_gated(crypto::xor_key(file_key, static_cast<std::uint8_t>(i)).span(), value);
    if (!next) return std::unexpected(std::move(next.error()));
    value = std::move(*next);
  }
  value.resize(32, 0);
  return value;
}

// Iterated hash of revision 6: each round encrypts a repeated block under the current K and hashes
// the outcome into the next K. `user_data` is empty for the user password and the 48 bytes of U
// for the owner's.
SecretBytes hash_r6(ByteView password, ByteView salt, ByteView user_data) {
  SecretBytes k = crypto::digest(HashAlgorithm::Sha256, {password, salt, user_data});
  const SymmetricCipher& cipher = crypto::provider().cipher();
  for (unsigned round = 0;; ++round) {
    const std::size_t unit = password.size() + k.size() + user_data.size();
    // Sixty-four copies make the length a multiple of the 16-byte AES block whatever the unit is,
    // so no padding is needed. An 8-byte password with a 32-byte K and no user data gives 40 * 64
    // = 2560 bytes.
    SecretBytes k1(unit * 64);
    for (std::size_t i = 0; i < 64; ++i) {
      std::uint8_t* at = k1.data() + i * unit;
      std::copy(password.begin(), password.end(), at);
      std::copy(k.begin(), k.end(), at + password.size());
      std::copy(user_data.begin(), user_data.end(), at + password.size() + k.size());
    }
    // K is at least 32 bytes after any of the three hashes, so it can supply both the key and the
    // IV.
    auto encrypted = cipher.aes_cbc_encrypt(AesKeySize::Aes128, k.span().first(16), k.span().subspan(16, 16),
                                            k1.span(), true);
    if (!encrypted) break;  // the K held so far fails the comparison that follows
    const SecretBytes e(std::move(*encrypted));
    unsigned sum = 0;
    // Stands for the first 16 bytes read as one big number modulo 3: 256 leaves remainder 1, so
    // the byte sum has the same remainder. A sum of 100 picks index 1, SHA-384.
    for (std::size_t i = 0; i < 16; ++i) sum += e[i];
    static constexpr HashAlgorithm kNext[3] = {HashAlgorithm::Sha256, HashAlgorithm::Sha384, HashAlgorithm::Sha512};
    k = crypto::digest(kNext[sum % 3], {e.span()});
    // At least 64 rounds run. At round 63 the last byte must be at most 32, and the limit rises by
    // one each round, so the loop ends by round 286 at the latest.
    if (round >= 63 && static_cast<int>(e[e.size() - 1]) <= static_cast<int>(round) - 31) break;
  }
  // The last hash may have given 48 or 64 bytes, of which the first 32 count.
  k.truncate(32);
  return k;
}

// Revisions up to 4 ignore `ue`; later ones use only the password, `u`, `r` and `ue`.
std::optional<SecretBytes> verify_password_by_revision(ByteView password, ByteView u, ByteView o, std::int32_t p,
                                                       ByteView file_identifier, std::uint32_t r, std::uint32_t n,
                                                       bool encrypt_metadata, std::optional<ByteView> ue) {
  if (r <= 4) return user_step_legacy(password, u, o, p, file_identifier, r, n, encrypt_metadata);
  return user_step_aes(password, u, r, ue);
}

// Tries the password as the user's first and as the owner's second, and stores the file key only
// on success. False means that neither fitted; an error can come only from the owner step of
// revisions 2 to 4.
PdfResult<bool> authenticate_password(SecurityHandler& handler, ByteView password) {
  const EncryptDict& d = handler.dictionary;
  const std::uint32_t n = key_length_bytes(d);
  std::optional<ByteView> ue;
  if (d.ue) ue = ByteView(*d.ue);
  if (auto key = verify_password_by_revision(password, d.u, d.o, d.p, handler.file_identifier, d.r, n,
                                             d.encrypt_metadata, ue)) {
    handler.file_key = std::move(*key);
    LOG_INFO(kLogHandler, "Successfully authenticated with user password");
    return true;
  }
  std::optional<SecretBytes> owner_key;
  if (d.r <= 4) {
    auto step = owner_step_legacy(handler, password, n);
    if (!step) return std::unexpected(std::move(step.error()));
    owner_key = std::move(*step);
  } else {
    owner_key = owner_step_aes(d, password);
  }
  if (owner_key) {
    handler.file_key = std::move(*owner_key);
    LOG_INFO(kLogHandler, "Successfully authenticated with owner password");
    return true;
  }
  LOG_WARN(kLogHandler, "Password authentication failed");
  return false;
}

}  // namespace pdf_kolim
