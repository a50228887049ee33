#pragma once
// The process-wide cryptographic back end of the PDF engine: hashers,
// AES-CBC and RC4, random bytes, and the gates the security handler uses.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pdf_kolim/secret_bytes.h>

namespace pdf_kolim {

enum class HashAlgorithm : std::uint8_t { Md5 = 0, Sha1 = 1, Sha256 = 2, Sha384 = 3, Sha512 = 4 };
enum class AesKeySize : std::uint8_t { Aes128 = 0, Aes256 = 1 };

enum class CryptoOperation : std::uint8_t { Hash, SymmetricCipher, Sign, Verify, KeyDerivation, RandomBytes };
std::string_view crypto_operation_name(CryptoOperation op);

class CryptoError {
 public:
  enum class Kind : std::uint8_t { Rejected, InvalidInput, VerificationFailed, Backend };

  static CryptoError rejected(CryptoOperation op, std::string algorithm, std::string reason);
  static CryptoError invalid_input(std::string text);
  static CryptoError verification_failed(std::string text);
  static CryptoError backend(std::string text);

  Kind kind() const { return kind_; }
  CryptoOperation operation() const { return operation_; }
  const std::string& algorithm() const { return algorithm_; }
  // The payload text: the reason of a refusal, else the message itself.
  const std::string& text() const { return text_; }
  // The printed form ("crypto: invalid input — ...").
  std::string message() const;

 private:
  CryptoError(Kind kind, CryptoOperation op, std::string algorithm, std::string text)
      : kind_(kind), operation_(op), algorithm_(std::move(algorithm)), text_(std::move(text)) {}
  Kind kind_;
  CryptoOperation operation_;
  std::string algorithm_;
  std::string text_;
};

class Hasher {
 public:
  virtual ~Hasher() = default;
  virtual void update(std::span<const std::uint8_t> data) = 0;
  // One-shot: the hasher is spent afterwards.
  virtual SecretBytes finalize() = 0;
  virtual HashAlgorithm algorithm() const = 0;
};

class SymmetricCipher {
 public:
  virtual ~SymmetricCipher() = default;
  virtual std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_encrypt(
      AesKeySize size, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
      std::span<const std::uint8_t> data, bool no_padding) const = 0;
  virtual std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_decrypt(
      AesKeySize size, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
      std::span<const std::uint8_t> data, bool no_padding) const = 0;
  virtual std::expected<std::vector<std::uint8_t>, CryptoError> rc4(std::span<const std::uint8_t> key,
                                                                    std::span<const std::uint8_t> data) const = 0;
};

// Signature checks; nothing in the engine calls them yet.
struct SignatureCheck {
  std::span<const std::uint8_t> public_key_der;
  std::span<const std::uint8_t> message;
  std::span<const std::uint8_t> signature;
  HashAlgorithm digest = HashAlgorithm::Sha256;
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  virtual std::expected<void, CryptoError> verify_rsa_pkcs1v15(const SignatureCheck& check) const = 0;
  virtual std::expected<void, CryptoError> verify_rsa_pss(const SignatureCheck& check) const = 0;
  virtual std::expected<void, CryptoError> verify_ecdsa(const SignatureCheck& check) const = 0;
};

struct SigningInput {
  std::span<const std::uint8_t> private_key_der;
  std::span<const std::uint8_t> message;
  HashAlgorithm digest = HashAlgorithm::Sha256;
};

class CryptoProvider {
 public:
  virtual ~CryptoProvider() = default;
  virtual std::string_view name() const = 0;
  virtual bool supports_legacy() const = 0;
  virtual std::expected<std::unique_ptr<Hasher>, CryptoError> hasher(HashAlgorithm algorithm) const = 0;
  virtual const SymmetricCipher& cipher() const = 0;
  virtual const SignatureVerifier& verifier() const = 0;
  virtual std::expected<void, CryptoError> random_bytes(std::span<std::uint8_t> out) const = 0;
  virtual std::expected<std::vector<std::uint8_t>, CryptoError> sign(const SigningInput& input) const = 0;
};

// The name of the provider this build uses by default.
inline constexpr std::string_view kDefaultCryptoProviderName = "default";

class DefaultCryptoProvider final : public CryptoProvider {
 public:
  std::string_view name() const override { return kDefaultCryptoProviderName; }
  bool supports_legacy() const override { return true; }
  std::expected<std::unique_ptr<Hasher>, CryptoError> hasher(HashAlgorithm algorithm) const override;
  const SymmetricCipher& cipher() const override;
  const SignatureVerifier& verifier() const override;
  std::expected<void, CryptoError> random_bytes(std::span<std::uint8_t> out) const override;
  std::expected<std::vector<std::uint8_t>, CryptoError> sign(const SigningInput& input) const override;
};

// The shared provider, created on first use; never replaced.
const CryptoProvider& active_provider();

// The standard RC4 keystream XORed over a copy of `data`; the key must not be empty.
std::vector<std::uint8_t> rc4_keystream_xor(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// AES gates: empty data gives empty output without consulting the provider;
// errors are the payload text alone ("AES-256 requires a 32-byte key").
std::expected<std::vector<std::uint8_t>, std::string> aes128_cbc_decrypt_gated(std::span<const std::uint8_t> key,
                                                                               std::span<const std::uint8_t> iv,
                                                                               std::span<const std::uint8_t> data);
std::expected<std::vector<std::uint8_t>, std::string> aes256_cbc_decrypt_raw_gated(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data);
std::expected<std::vector<std::uint8_t>, std::string> aes256_cbc_encrypt_raw_gated(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data);

}  // namespace pdf_kolim
