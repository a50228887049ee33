// The /Encrypt values, file identifier and per-object encryption of an
// encrypted save.
#include <pdf_kolim/security.h>

#include <chrono>

#include <fmt/format.h>

#include "crypto/context.h"
#include "crypto/digest.h"
#include "crypto/standard_security.h"

namespace pdf_kolim {

namespace {

// Builds the encryption dictionary for a save and encrypts the data of single objects. For RC4 and
// AES-128 the file key comes from the user password, the owner entry, the permissions and the file
// identifier, so derive_write_handler can compute it again from the same values. For AES-256 the
// key is random, wrapped under both passwords, and handed back in EncryptionForSave. With a write
// handler in place, compute_object_key gives the key for an object and encrypt_with_key applies
// it. The identifier used for the dictionary must be the one used for the handler.
constexpr std::array<std::uint8_t, 4> kAesSalt = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"

// Asks two separate questions: whether the provider supports the legacy algorithms at all, then
// whether the policy permits writing with MD5. It runs before any password is processed.
PdfResult<void> legacy_write_gate(std::uint32_t r) {
  const CryptoProvider& provider = crypto::provider();
  if (!provider.supports_legacy())
    return std::unexpected(PdfError::invalid_pdf(fmt::format(
        "active CryptoProvider '{}' rejects PDF Standard Security R={} (R≤4 requires MD5 + RC4; FIPS 140-3 forbids "
        "both). Use Algorithm::Aes256 (R=6) or build pdf_kolim without the 'fips' feature.",
        provider.name(), r)));
  // Recorded before the policy is consulted, so an attempt that the policy then denies is counted
  // as well.
  record_algorithm_use(CryptoAlgorithm::Md5);
  const SecurityPolicy& policy = crypto::policy();
  if (!policy.allows(CryptoAlgorithm::Md5, CryptoUse::Write))
    return std::unexpected(PdfError::invalid_pdf(fmt::format(
        "active crypto SecurityPolicy (mode={}) forbids writing PDF Standard Security R={} (R≤4 requires MD5; "
        "denied for write). Use Algorithm::Aes256 (R=6) or set a 'compat' crypto policy.",
        policy_mode_name(policy.mode), r)));
  return {};
}

// hash ‖ validation salt ‖ key salt, and the file key wrapped under the
// key-salt hash (revision 6, one side: user or owner).
struct Revision6Entry {
  std::vector<std::uint8_t> entry;
  std::vector<std::uint8_t> wrapped_key;
};

// Called once per password. For the user side user_data is empty; for the owner side it is the
// finished user entry, which ties the owner hashes to that entry. Each call draws its own salts,
// so equal passwords still give different entries.
PdfResult<Revision6Entry> revision6_entry(std::string_view password, ByteView user_data, const SecretBytes& file_key,
                                          std::string_view which) {
  auto salts = random_key_bytes(16);
  if (!salts) return std::unexpected(std::move(salts.error()));
  // Both views point into the salts buffer, which must stay alive until the last hash. With a
  // 32-byte hash, the entry built from them is 32 + 8 + 8 = 48 bytes.
  const ByteView validation_salt = salts->span().first(8), key_salt = salts->span().subspan(8, 8);
  const SecretBytes prepared = truncate_password_127(prepare_utf8_password(byte_view(password)).span());
  Revision6Entry out;
  const SecretBytes check = hash_r6(prepared.span(), validation_salt, user_data);
  out.entry.assign(check.begin(), check.end());
  out.entry.insert(out.entry.end(), validation_salt.begin(), validation_salt.end());
  out.entry.insert(out.entry.end(), key_salt.begin(), key_salt.end());
  // Same password and user data as the check hash but the other salt, so the stored check value
  // does not reveal the wrapping key.
  const SecretBytes wrapping_key = hash_r6(prepared.span(), key_salt, user_data);
  const std::array<std::uint8_t, 16> zero_iv{};
  auto wrapped = aes256_cbc_encrypt_raw_gated(wrapping_key.span(), zero_iv, file_key.span());
  // Never write an empty or short wrapped key: the file could not be opened.
  if (!wrapped || wrapped->size() != 32)
    return std::unexpected(PdfError::invalid_pdf(
        fmt::format("could not wrap the file key into /{}E: {}", which, wrapped ? "wrong length" : wrapped.error())));
  out.wrapped_key = std::move(*wrapped);
  return out;
}

}  // namespace

// The values are the dictionary's V, its R and the key length in bytes. None gives zeros, so
// callers must refuse it before using them.
CipherParameters cipher_parameters(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Rc4_40: return {1, 2, 5};
    case Algorithm::Rc4_128: return {2, 3, 16};
    case Algorithm::Aes128: return {4, 4, 16};
    case Algorithm::Aes256: return {5, 6, 32};
    case Algorithm::None: break;
  }
  return {0, 0, 0};
}

PdfResult<FileIdentifier> generate_file_id() {
  // Bytes 0 to 15 are a random version 4 UUID, 16 to 23 hold the clock, and the last 8 stay zero.
  // The random part makes identifiers differ even when two saves see the same clock value.
  std::array<std::uint8_t, 32> input{};
  if (auto ok = crypto::provider().random_bytes(std::span(input).first(16)); !ok)
    return std::unexpected(PdfError::invalid_pdf(
        fmt::format("OS RNG failure while generating the file identifier: {}", ok.error().message())));
  // The masks keep the random low bits and replace the high ones: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF in the variant byte.
  input[6] = static_cast<std::uint8_t>((input[6] & 0x0F) | 0x40);  // version 4
  input[8] = static_cast<std::uint8_t>((input[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which is stored as 0. The bytes are then
  // written lowest first, whatever the byte order of the machine.
  const std::uint64_t low = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
  for (int i = 0; i < 8; ++i) input[16 + i] = static_cast<std::uint8_t>(low >> (8 * i));
  const SecretBytes digest = crypto::digest(HashAlgorithm::Md5, {input});
  // Both halves of the identifier receive the same 16-byte digest.
  return FileIdentifier{digest.to_vector(), digest.to_vector()};
}

// Encrypts the padded user password under a key made from the owner password. Someone who knows
// the owner password can undo this and recover the user password.
PdfResult<std::vector<std::uint8_t>> compute_owner_entry_r2_r4(ByteView owner_password, ByteView user_password,
                                                               std::uint32_t r, std::uint32_t n) {
  auto key = crypto::owner_rc4_key(owner_password, r, n);
  if (!key) return std::unexpected(std::move(key.error()));
  auto value = rc4_transform_gated(key->span(), crypto::padded_password(user_password).span());
  if (!value) return value;
  if (r == 3 || r == 4) {
    // Revisions 3 and 4 add 19 passes, each feeding on the previous output. The key for a pass is
    // the original key with every byte XORed with i, not the key of the pass before, so a reader
    // has to undo them from 19 down to 1.
    for (int i = 1; i <= 19; ++i) {
      value = rc4_transform_gated(crypto::xor_key(key->span(), static_cast<std::uint8_t>(i)).span(), *value);
      if (!value) return value;
    }
  }
  return value;
}

PdfResult<std::vector<std::uint8_t>> compute_user_entry_r2_r4(ByteView file_key, ByteView file_identifier,
                                                              std::uint32_t r) {
  // Revision 2 encrypts the fixed padding string and does not use the file identifier. Later
  // revisions do take it, so their entry changes with the identifier.
  if (r <= 2) return rc4_transform_gated(file_key, crypto::kPasswordPadding);
  return compute_user_entry_r3_r4(file_key, file_identifier);
}

PdfResult<EncryptionForSave> build_encryption_for_save(std::string_view user_password, std::string_view owner_password,
                                                       std::int32_t p, bool encrypt_metadata, Algorithm algorithm,
                                                       ByteView file_identifier) {
  // An empty owner password would let anyone open the file with owner
  // rights (for AES-256 with no password at all); it becomes the user password.
  if (owner_password.empty()) owner_password = user_password;
  const CipherParameters params = cipher_parameters(algorithm);
  // Without this check None would fall into the legacy branch below, since it is not Aes256, and
  // run with revision 0 and a key length of 0.
  if (algorithm == Algorithm::None)
    return std::unexpected(PdfError::invalid_operation("an encrypted save needs a cipher other than None"));

  EncryptionForSave out;
  EncryptDict& d = out.dictionary;
  d.filter = "Standard";
  d.v = params.v;
  d.r = params.r;
  d.p = p;
  d.encrypt_metadata = encrypt_metadata;
  // This length is in bits: 5 bytes give 40, 16 give 128 and 32 give 256.
  d.length = params.key_bytes * 8;

  if (algorithm != Algorithm::Aes256) {
    if (auto gate = legacy_write_gate(params.r); !gate) return std::unexpected(std::move(gate.error()));
    // The order is fixed: the owner entry goes into the key derivation, and the resulting key
    // makes the user entry. The key itself is not returned on this path.
    auto o = compute_owner_entry_r2_r4(byte_view(owner_password), byte_view(user_password), params.r, params.key_bytes);
    if (!o) return std::unexpected(std::move(o.error()));
    auto key = md5_key_derivation(byte_view(user_password), *o, p, file_identifier, params.r, params.key_bytes,
                                  encrypt_metadata);
    if (!key) return std::unexpected(std::move(key.error()));
    auto u = compute_user_entry_r2_r4(key->span(), file_identifier, params.r);
    if (!u) return std::unexpected(std::move(u.error()));
    d.o = std::move(*o);
    d.u = std::move(*u);
    return out;
  }

  auto file_key = random_key_bytes(32);
  if (!file_key) return std::unexpected(std::move(file_key.error()));
  auto user = revision6_entry(user_password, {}, *file_key, "U");
  if (!user) return std::unexpected(std::move(user.error()));
  // The owner entry hashes the complete user entry, so the user side has to come first. The moves
  // into the dictionary wait until after this call, because a moved-from entry would be hashed as
  // something else.
  auto owner = revision6_entry(owner_password, user->entry, *file_key, "O");
  if (!owner) return std::unexpected(std::move(owner.error()));
  d.u = std::move(user->entry);
  d.ue = std::move(user->wrapped_key);
  d.o = std::move(owner->entry);
  d.oe = std::move(owner->wrapped_key);
  out.file_key = std::move(*file_key);
  return out;
}

// Repeats the MD5 derivation of the legacy path. The password, owner entry, permissions,
// identifier and metadata flag must equal those used to build the dictionary, or objects get
// encrypted under a key that readers cannot derive. An AES-256 file key is random and cannot be
// obtained this way.
PdfResult<EncryptionWriteHandler> derive_write_handler(std::string_view user_password, ByteView o, std::int32_t p,
                                                       ByteView file_identifier, Algorithm algorithm,
                                                       bool encrypt_metadata) {
  const CipherParameters params = cipher_parameters(algorithm);
  auto key = md5_key_derivation(byte_view(user_password), o, p, file_identifier, params.r, params.key_bytes,
                                encrypt_metadata);
  if (!key) return std::unexpected(std::move(key.error()));
  return EncryptionWriteHandler{std::move(*key), encrypt_metadata, algorithm};
}

Object write_encrypt_dict(const EncryptDict& d) {
  // Copies by range, so zero bytes inside hashes and wrapped keys survive; a conversion from a C
  // string would stop at the first one.
  const auto string = [](const std::vector<std::uint8_t>& bytes) {
    return Object::string(std::string(bytes.begin(), bytes.end()));
  };
  Dictionary out;
  out.set("Filter", Object::name(d.filter));
  out.set("V", Object::integer(d.v));
  out.set("R", Object::integer(d.r));
  out.set("O", string(d.o));
  out.set("U", string(d.u));
  out.set("P", Object::integer(d.p));
  if (d.sub_filter) out.set("SubFilter", Object::name(*d.sub_filter));
  if (d.length) out.set("Length", Object::integer(*d.length));
  // Written only when false, because PDF readers take a missing entry as true.
  if (!d.encrypt_metadata) out.set("EncryptMetadata", Object(false));
  if (d.oe) out.set("OE", string(*d.oe));
  if (d.ue) out.set("UE", string(*d.ue));
  if (d.perms) out.set("Perms", string(*d.perms));
  // V 4 and 5 name their cipher through a crypt filter. One filter, StdCF, serves both streams and
  // strings.
  if (d.v == 4 || d.v == 5) {
    const bool v4 = d.v == 4;
    Dictionary std_cf;
    std_cf.set("CFM", Object::name(v4 ? d.crypt_filter_method.value_or("AESV2") : std::string("AESV3")));
    std_cf.set("AuthEvent", Object::name("DocOpen"));
    // The filter length is in bytes, unlike the top-level Length in bits: AES-128 has 16 here and
    // 128 there.
    std_cf.set("Length", Object::integer(v4 ? 16 : 32));
    Dictionary cf;
    cf.set("StdCF", Object(std::move(std_cf)));
    out.set("CF", Object(std::move(cf)));
    out.set("StmF", Object::name("StdCF"));
    out.set("StrF", Object::name("StdCF"));
  }
  return Object(std::move(out));
}

SecretBytes compute_object_key(const EncryptionWriteHandler& handler, std::uint32_t object_number,
                               std::uint16_t generation) {
  // AES-256 uses the file key for all objects; the random IV in encrypt_with_key is what makes
  // equal contents encrypt differently.
  if (handler.algorithm == Algorithm::Aes256) return handler.file_key;
  // Three bytes of object number and two of generation, lowest first: object 258, generation 0
  // gives 02 01 00 00 00. The salt is added for AES-128 only, so RC4 and AES keys differ even for
  // the same file key and object.
  const std::array<std::uint8_t, 5> suffix = {
      static_cast<std::uint8_t>(object_number), static_cast<std::uint8_t>(object_number >> 8),
      static_cast<std::uint8_t>(object_number >> 16), static_cast<std::uint8_t>(generation),
      static_cast<std::uint8_t>(generation >> 8)};
  const ByteView salt = handler.algorithm == Algorithm::Aes128 ? ByteView(kAesSalt) : ByteView();
  SecretBytes key = crypto::digest(HashAlgorithm::Md5, {handler.file_key.span(), suffix, salt});
  // The object key is five bytes longer than the file key, up to the 16 bytes MD5 provides: a
  // 5-byte key gives 10, a 16-byte key stays at 16.
  key.truncate(std::min<std::size_t>(handler.file_key.size() + 5, 16));
  return key;
}

PdfResult<std::vector<std::uint8_t>> encrypt_with_key(Algorithm algorithm, ByteView object_key, ByteView data) {
  switch (algorithm) {
    case Algorithm::None: return std::vector<std::uint8_t>(data.begin(), data.end());
    case Algorithm::Rc4_40:
    case Algorithm::Rc4_128: return rc4_transform_gated(object_key, data);
    case Algorithm::Aes128:
    case Algorithm::Aes256: break;
  }
  const CryptoProvider& provider = crypto::provider();
  // Starts as the 16-byte IV and becomes the result, since readers expect the IV in front of the
  // ciphertext. The ciphertext can be appended only after encryption, which still reads the IV
  // from this vector.
  std::vector<std::uint8_t> out(16);
  if (auto ok = provider.random_bytes(out); !ok)
    return std::unexpected(PdfError::invalid_pdf(fmt::format("AES IV generation failed: {}", ok.error().message())));
  const AesKeySize size = algorithm == Algorithm::Aes128 ? AesKeySize::Aes128 : AesKeySize::Aes256;
  // Goes straight to the provider's cipher, so empty data is not skipped as it is in aes_gate: it
  // gives 32 bytes, the IV and one padding block. For 20 bytes of data the result is 16 + 32 = 48.
  auto encrypted = provider.cipher().aes_cbc_encrypt(size, object_key, out, data, false);
  if (!encrypted) return std::unexpected(PdfError::invalid_pdf(encrypted.error().message()));
  out.insert(out.end(), encrypted->begin(), encrypted->end());
  return out;
}

EncryptionConfig EncryptionConfig::from_passwords(std::string_view user_password, std::string_view owner_password) {
  EncryptionConfig config;
  config.user_password = platform::SecretString(user_password);
  config.owner_password = platform::SecretString(owner_password);
  return config;
}

std::int32_t EncryptionConfig::permission_bits() const {
  // The starting value is 0xFFFFF0C0, with all eight grantable bits clear. Bit numbers count from
  // 0. Print alone gives 0xFFFFF0C4, which is -3900, and granting everything gives 0xFFFFFFFC,
  // which is -4. The work is done unsigned so that setting bits never involves the sign.
  std::uint32_t p = static_cast<std::uint32_t>(-3904);
  const std::pair<bool, int> bits[] = {
      {permissions.print, 2},      {permissions.modify, 3},        {permissions.copy, 4},
      {permissions.annotations, 5}, {permissions.fill_forms, 8},   {permissions.accessibility, 9},
      {permissions.assemble, 10},  {permissions.print_high_quality, 11},
  };
  for (auto [granted, bit] : bits)
    if (granted) p |= std::uint32_t{1} << bit;
  return static_cast<std::int32_t>(p);
}

PdfResult<Algorithm> EncryptionConfig::algorithm() const {
  if (cipher > 3)
    return std::unexpected(PdfError::invalid_operation(
        fmt::format("unknown cipher choice {} (expected 0 RC4-40, 1 RC4-128, 2 AES-128 or 3 AES-256)", cipher)));
  // The shift by one skips None, so choice 0 is Rc4_40 and 3 is Aes256. This depends on the order
  // of the Algorithm enumerators; reordering them would silently change the cipher chosen. The
  // check above keeps the cast within the known values.
  return static_cast<Algorithm>(cipher + 1);
}

// Settles the cipher choice first, so a bad one fails before any key work. Saves made from a
// configuration always encrypt the metadata.
PdfResult<EncryptionForSave> build_encryption_for_save(const EncryptionConfig& config, ByteView file_identifier) {
  auto algorithm = config.algorithm();
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  return build_encryption_for_save(config.user_password.view(), config.owner_password.view(),
                                   config.permission_bits(), true, *algorithm, file_identifier);
}

}  // namespace pdf_kolim
