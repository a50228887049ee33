#pragma once
// The standard (password) security handler: reading /Encrypt, checking
// passwords, decrypting strings and streams, and producing the /Encrypt
// values and per-object encryption of an encrypted save.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/secret.h>

#include "pdf_kolim/crypto_policy.h"
#include "pdf_kolim/crypto_provider.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/secret_bytes.h"

namespace pdf_kolim {

using ByteView = std::span<const std::uint8_t>;

inline ByteView byte_view(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The cipher applied to strings and streams. None: nothing is encrypted.
enum class Algorithm : std::uint8_t { None = 0, Rc4_40 = 1, Rc4_128 = 2, Aes128 = 3, Aes256 = 4 };
// "None", "RC4_40", "Rc4_128", "Aes128", "Aes256".
std::string_view algorithm_name(Algorithm algorithm);

struct EncryptDict {
  std::string filter;
  std::optional<std::string> sub_filter;
  std::uint32_t v = 0;
  std::uint32_t r = 0;
  std::vector<std::uint8_t> o;
  std::vector<std::uint8_t> u;
  std::optional<std::vector<std::uint8_t>> oe;
  std::optional<std::vector<std::uint8_t>> ue;
  std::int32_t p = 0;
  std::optional<std::vector<std::uint8_t>> perms;
  std::optional<std::uint32_t> length;
  bool encrypt_metadata = true;
  // V 4 and 5: /CFM of the crypt filter that /StmF names.
  std::optional<std::string> crypt_filter_method;
  // V 4 and 5: the /StmF and /StrF names when they are names, and the /CFM
  // of the crypt filter /StrF names.
  std::optional<std::string> stream_filter;
  std::optional<std::string> string_filter;
  std::optional<std::string> string_filter_method;
};

struct SecurityHandler {
  EncryptDict dictionary;
  std::vector<std::uint8_t> file_identifier;
  // Set by a successful authentication; wiped when replaced or dropped.
  std::optional<SecretBytes> file_key;
  // Cipher of streams, and of strings (they differ only when /StmF and
  // /StrF name different crypt filters).
  Algorithm algorithm = Algorithm::None;
  Algorithm string_algorithm = Algorithm::None;
};

// ---- Reading /Encrypt --------------------------------------------------

PdfResult<EncryptDict> parse_encrypt_dict(const Object& value);
// The stream cipher; Unsupported for V/R pairs outside the standard handler.
PdfResult<Algorithm> determine_algorithm(const EncryptDict& dictionary);
// Strings and streams are both left in the clear (/StmF and /StrF
// Identity): only embedded files (/EFF) need the key.
bool only_embedded_files_encrypted(const SecurityHandler& handler);
// The string cipher: from /StrF when present, else the stream cipher.
PdfResult<Algorithm> determine_string_algorithm(const EncryptDict& dictionary);
// Reads the dictionary, picks the ciphers and gates revisions 2 to 4 on the
// provider and policy; the handler has no file key yet.
PdfResult<SecurityHandler> open_security_handler(const Object& encrypt, std::vector<std::uint8_t> file_identifier);

// ---- Passwords -----------------------------------------------------------

// The key length n in bytes (from /Length, else by V).
std::uint32_t key_length_bytes(const EncryptDict& dictionary);
// true: authenticated and key stored; false: wrong password, handler unchanged.
PdfResult<bool> authenticate_password(SecurityHandler& handler, ByteView password);
std::optional<SecretBytes> verify_password_by_revision(ByteView password, ByteView u, ByteView o, std::int32_t p,
                                                       ByteView file_identifier, std::uint32_t r, std::uint32_t n,
                                                       bool encrypt_metadata, std::optional<ByteView> ue);
PdfResult<SecretBytes> md5_key_derivation(ByteView password, ByteView o, std::int32_t p, ByteView file_identifier,
                                          std::uint32_t r, std::uint32_t n, bool encrypt_metadata);
PdfResult<std::vector<std::uint8_t>> compute_user_entry_r3_r4(ByteView file_key, ByteView file_identifier);
SecretBytes hash_r6(ByteView password, ByteView salt, ByteView user_data);
// SASLprep (RFC 4013) of a UTF-8 password; the bytes unchanged when they are
// not UTF-8 or the profile refuses them.
SecretBytes prepare_utf8_password(ByteView password);
// Cut to at most 127 bytes without splitting a UTF-8 sequence.
SecretBytes truncate_password_127(ByteView password);
PdfResult<SecretBytes> random_key_bytes(std::size_t n);

// RC4 through the active provider; every failure is InvalidPdf.
PdfResult<std::vector<std::uint8_t>> rc4_transform_gated(ByteView key, ByteView data);

// ---- Decryption ----------------------------------------------------------

enum class CryptTarget : std::uint8_t { Stream, String };

// Plain bytes of one stored string or stream of object (number, generation).
PdfResult<std::vector<std::uint8_t>> decrypt_object_data(const SecurityHandler& handler, ByteView data,
                                                         std::uint32_t object_number, std::uint32_t generation,
                                                         CryptTarget target);

// ---- Saving --------------------------------------------------------------

struct EncryptionWriteHandler {
  SecretBytes file_key;
  bool encrypt_metadata = true;
  Algorithm algorithm = Algorithm::None;
};

struct CipherParameters {
  std::uint32_t v = 0;
  std::uint32_t r = 0;
  std::uint32_t key_bytes = 0;
};
CipherParameters cipher_parameters(Algorithm algorithm);

struct FileIdentifier {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
};
// Two equal 16-byte strings for the trailer /ID.
PdfResult<FileIdentifier> generate_file_id();

struct EncryptionForSave {
  EncryptDict dictionary;
  // Present for Aes256 only; revisions 2 to 4 derive it from the user password.
  std::optional<SecretBytes> file_key;
};

// An empty owner password is replaced by the user password.
PdfResult<EncryptionForSave> build_encryption_for_save(std::string_view user_password, std::string_view owner_password,
                                                       std::int32_t p, bool encrypt_metadata, Algorithm algorithm,
                                                       ByteView file_identifier);
PdfResult<std::vector<std::uint8_t>> compute_owner_entry_r2_r4(ByteView owner_password, ByteView user_password,
                                                               std::uint32_t r, std::uint32_t n);
PdfResult<std::vector<std::uint8_t>> compute_user_entry_r2_r4(ByteView file_key, ByteView file_identifier,
                                                              std::uint32_t r);
PdfResult<EncryptionWriteHandler> derive_write_handler(std::string_view user_password, ByteView o, std::int32_t p,
                                                       ByteView file_identifier, Algorithm algorithm,
                                                       bool encrypt_metadata);
Object write_encrypt_dict(const EncryptDict& dictionary);
SecretBytes compute_object_key(const EncryptionWriteHandler& handler, std::uint32_t object_number,
                               std::uint16_t generation);
PdfResult<std::vector<std::uint8_t>> encrypt_with_key(Algorithm algorithm, ByteView object_key, ByteView data);

// ---- The editor's settings for an encrypted save --------------------------

struct EncryptionPermissions {
  bool print = true;
  bool modify = true;
  bool copy = true;
  bool annotations = true;
  bool fill_forms = true;
  bool accessibility = true;
  bool assemble = true;
  bool print_high_quality = true;
};

struct EncryptionConfig {
  platform::SecretString user_password;
  platform::SecretString owner_password;
  EncryptionPermissions permissions;
  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256.
  std::uint8_t cipher = 3;

  // Every permission granted, AES-256.
  static EncryptionConfig from_passwords(std::string_view user_password, std::string_view owner_password);
  // /P: -3904 plus the bit of each granted permission (-4 when all are).
  std::int32_t permission_bits() const;
  // The cipher choice plus one; an unknown choice is InvalidOperation.
  PdfResult<Algorithm> algorithm() const;
};

// The /Encrypt values of a save with this config (EncryptMetadata true).
PdfResult<EncryptionForSave> build_encryption_for_save(const EncryptionConfig& config, ByteView file_identifier);

}  // namespace pdf_kolim
