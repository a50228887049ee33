// The built-in provider: digests and AES from OpenSSL (CBC with its padding
// switched off, PKCS#7 handled here so the checks and texts are ours), RC4
// by hand, randomness from getrandom.
#include <pdf_kolim/crypto_provider.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include "crypto/context.h"
#include "crypto/digest.h"

namespace pdf_kolim {

// Turns OpenSSL and getrandom results into the project's byte vectors, SecretBytes and CryptoError
// values. A DefaultCryptoProvider hands out hashers, one shared cipher and one shared verifier.
// The gated AES functions instead ask crypto::provider() for the cipher and reduce its errors to
// plain strings. Digests run from evp_md through new_md_ctx into an EvpHasher, which is used up by
// finalize. AES calls check key, IV and length before cbc_blocks touches raw pointers, and PKCS#7
// padding is added or removed around it. Signing and signature verification return backend errors.
std::string_view crypto_operation_name(CryptoOperation op) {
  switch (op) {
    case CryptoOperation::Hash: return "hash";
    case CryptoOperation::SymmetricCipher: return "symmetric cipher";
    case CryptoOperation::Sign: return "signature (sign)";
    case CryptoOperation::Verify: return "signature (verify)";
    case CryptoOperation::KeyDerivation: return "key derivation";
    case CryptoOperation::RandomBytes: return "random bytes";
  }
  return "hash";
}

CryptoError CryptoError::rejected(CryptoOperation op, std::string algorithm, std::string reason) {
  return CryptoError(Kind::Rejected, op, std::move(algorithm), std::move(reason));
}
// Hash is a filler operation here and in the two factories below. For these kinds message() prints
// the text alone and never reads the operation or the algorithm name.
CryptoError CryptoError::invalid_input(std::string text) {
  return CryptoError(Kind::InvalidInput, CryptoOperation::Hash, {}, std::move(text));
}
CryptoError CryptoError::verification_failed(std::string text) {
  return CryptoError(Kind::VerificationFailed, CryptoOperation::Hash, {}, std::move(text));
}
CryptoError CryptoError::backend(std::string text) {
  return CryptoError(Kind::Backend, CryptoOperation::Hash, {}, std::move(text));
}

// Only a rejected error names the operation and algorithm; the other kinds put a fixed prefix
// before the text. Code that wants the bare reason reads text() instead, as gate_error_text does.
std::string CryptoError::message() const {
  switch (kind_) {
    case Kind::Rejected:
      return fmt::format("{} algorithm '{}' not permitted by active CryptoProvider: {}",
                         crypto_operation_name(operation_), algorithm_, text_);
    case Kind::InvalidInput: return fmt::format("crypto: invalid input — {}", text_);
    case Kind::VerificationFailed: return fmt::format("crypto: verification failed — {}", text_);
    case Kind::Backend: return fmt::format("crypto: backend error — {}", text_);
  }
  return text_;
}

namespace crypto {

namespace {

// The implementation fetched once per process: initialising with the
// legacy getter looks it up again on every call, which costs more than
// hashing a short key. The getter remains the answer when a fetch fails.
const EVP_MD* fetched(const char* name, const EVP_MD* legacy) {
  // The two null arguments select the default library context and no property query. The returned
  // reference is never released, because the statics in evp_md keep it for the life of the
  // process.
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md ? md : legacy;
}

}  // namespace

// Each case has its own function-local static, so a digest is looked up on its first use and C++
// makes that initialisation thread-safe. Callers must handle a null result, which is what SHA-1
// gives; new_md_ctx turns it into a backend error.
const EVP_MD* evp_md(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Md5: {
      static const EVP_MD* const md = fetched("MD5", EVP_md5());
      return md;
    }
    case HashAlgorithm::Sha256: {
      static const EVP_MD* const md = fetched("SHA2-256", EVP_sha256());
      return md;
    }
    case HashAlgorithm::Sha384: {
      static const EVP_MD* const md = fetched("SHA2-384", EVP_sha384());
      return md;
    }
    case HashAlgorithm::Sha512: {
      static const EVP_MD* const md = fetched("SHA2-512", EVP_sha512());
      return md;
    }
    case HashAlgorithm::Sha1: return nullptr;
  }
  return nullptr;
}

}  // namespace crypto

namespace {

// These deleters let unique_ptr own the OpenSSL contexts, so every early return below releases
// them.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Streaming digest over a context that new_md_ctx has already initialised. The object owns that
// context, and a null pointer marks it as finished.
class EvpHasher final : public Hasher {
 public:
  EvpHasher(HashAlgorithm algorithm, std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx)
      : algorithm_(algorithm), ctx_(std::move(ctx)) {}
  void update(std::span<const std::uint8_t> data) override {
    // Empty spans are skipped, since their data pointer may be null. After finalize the context is
    // gone, so further updates do nothing.
    if (ctx_ && !data.empty()) EVP_DigestUpdate(ctx_.get(), data.data(), data.size());
  }
  SecretBytes finalize() override {
    // The buffer starts at the largest digest size OpenSSL knows and is then cut to the length
    // reported, for example 32 bytes for SHA-256. A failed or repeated finalize sets the length to
    // 0, so an empty result is the sign of failure.
    SecretBytes out(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
    unsigned int len = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_.get(), out.data(), &len) != 1) len = 0;
    ctx_.reset();
    out.truncate(len);
    return out;
  }
  HashAlgorithm algorithm() const override { return algorithm_; }

 private:
  HashAlgorithm algorithm_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

// Gives back a context ready for updates, or a backend error. Both hasher() and crypto::digest
// start here, so they support the same set of algorithms.
std::expected<std::unique_ptr<EVP_MD_CTX, MdCtxFree>, CryptoError> new_md_ctx(HashAlgorithm algorithm) {
  const EVP_MD* md = crypto::evp_md(algorithm);
  if (md == nullptr)
    return std::unexpected(CryptoError::backend("SHA-1 requires the 'signatures' feature of pdf_kolim"));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
    return std::unexpected(CryptoError::backend("digest initialisation failed"));
  return ctx;
}

// CBC over whole blocks with the library's padding off.
std::expected<std::vector<std::uint8_t>, CryptoError> cbc_blocks(bool encrypt, AesKeySize size,
                                                                 std::span<const std::uint8_t> key,
                                                                 std::span<const std::uint8_t> iv,
                                                                 std::span<const std::uint8_t> data) {
  // CBC without padding keeps the length, so the output can be sized up front. Data must be a
  // multiple of 16 bytes, and key and IV must have passed check_key_iv; both callers see to this.
  std::vector<std::uint8_t> out(data.size());
  if (data.empty()) return out;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const EVP_CIPHER* cipher = size == AesKeySize::Aes128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return std::unexpected(CryptoError::backend("AES-CBC initialisation failed"));
  // The library counts in int; feed large inputs in block-aligned pieces.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < data.size()) {
    // A piece of 2^30 bytes fits in an int and is a multiple of 16, so no block is split between
    // calls. The context carries the chaining value from one piece to the next, which makes the
    // result equal to a single pass.
    std::size_t piece = std::min(kChunk, data.size() - done);
    int written = 0;
    // With padding off, whole blocks come out as soon as they go in. A count that differs from the
    // piece would put later output at the wrong offset, so it is treated as an error.
    if (EVP_CipherUpdate(ctx.get(), out.data() + done, &written, data.data() + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece)
      return std::unexpected(CryptoError::backend("AES-CBC operation failed"));
    done += piece;
  }
  // Nothing should be left to flush after whole blocks. The scratch buffer gives OpenSSL a valid
  // place to write, and a non-zero tail is reported as a failure.
  int tail = 0;
  std::uint8_t scratch[32];
  if (EVP_CipherFinal_ex(ctx.get(), scratch, &tail) != 1 || tail != 0)
    return std::unexpected(CryptoError::backend("AES-CBC finalisation failed"));
  return out;
}

// OpenSSL takes key and IV as bare pointers and reads as many bytes as the cipher needs. The
// lengths must therefore be checked before cbc_blocks, or a short span would be read past its end.
std::expected<void, CryptoError> check_key_iv(AesKeySize size, std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> iv) {
  if (size == AesKeySize::Aes128 && key.size() != 16)
    return std::unexpected(CryptoError::invalid_input("AES-128 requires a 16-byte key"));
  if (size == AesKeySize::Aes256 && key.size() != 32)
    return std::unexpected(CryptoError::invalid_input("AES-256 requires a 32-byte key"));
  if (iv.size() != 16) return std::unexpected(CryptoError::invalid_input("AES-CBC requires a 16-byte IV"));
  return {};
}

// Has no fields and keeps no state between calls, so one constant instance can serve all callers.
// The key and IV come in with each call.
class DefaultCipher final : public SymmetricCipher {
 public:
  std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_encrypt(AesKeySize size,
                                                                        std::span<const std::uint8_t> key,
                                                                        std::span<const std::uint8_t> iv,
                                                                        std::span<const std::uint8_t> data,
                                                                        bool no_padding) const override {
    if (auto ok = check_key_iv(size, key, iv); !ok) return std::unexpected(ok.error());
    if (no_padding) {
      if (data.size() % 16 != 0)
        return std::unexpected(
            CryptoError::invalid_input("no-padding AES-CBC requires data length to be a 16-byte multiple"));
      return cbc_blocks(true, size, key, iv, data);
    }
    // The pad is 1 to 16 bytes and is never absent: 20 bytes get 12 more and become 32, while 32
    // bytes get a full block of 16 and become 48. Decryption depends on this to find the pad
    // length in the last byte.
    const std::size_t pad = 16 - data.size() % 16;
    std::vector<std::uint8_t> padded;
    // Reserving the final size first means the insert does not reallocate, which would leave a
    // copy of the plaintext in freed memory beyond the reach of the wipe below.
    padded.reserve(data.size() + pad);
    padded.assign(data.begin(), data.end());
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    auto out = cbc_blocks(true, size, key, iv, padded);
    // The padded copy holds plaintext, so it is wiped whether or not encryption succeeded.
    platform::secure_wipe(padded.data(), padded.size());
    return out;
  }

  std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_decrypt(AesKeySize size,
                                                                        std::span<const std::uint8_t> key,
                                                                        std::span<const std::uint8_t> iv,
                                                                        std::span<const std::uint8_t> data,
                                                                        bool no_padding) const override {
    if (auto ok = check_key_iv(size, key, iv); !ok) return std::unexpected(ok.error());
    if (data.size() % 16 != 0)
      return std::unexpected(CryptoError::invalid_input("AES-CBC ciphertext must be a 16-byte multiple"));
    auto plain = cbc_blocks(false, size, key, iv, data);
    // Raw mode returns the blocks as decrypted, and empty input then yields empty output. In
    // padded mode empty input is an error, because valid padded data has at least one block.
    if (!plain || no_padding) return plain;
    const auto invalid = [] { return std::unexpected(CryptoError::verification_failed("AES-CBC PKCS#7 padding invalid")); };
    if (plain->empty()) return invalid();
    // The last byte gives the pad length, and that many trailing bytes must all hold the same
    // value. A block ending in 03 03 03 loses three bytes; one ending in 02 03 03 is refused. A
    // wrong key usually shows up here as a verification failure.
    const std::uint8_t p = plain->back();
    if (p == 0 || p > 16 || p > plain->size()) return invalid();
    for (std::size_t i = plain->size() - p; i < plain->size(); ++i)
      if ((*plain)[i] != p) return invalid();
    plain->resize(plain->size() - p);
    return plain;
  }

  std::expected<std::vector<std::uint8_t>, CryptoError> rc4(std::span<const std::uint8_t> key,
                                                            std::span<const std::uint8_t> data) const override {
    // The upper limit matches the 256-entry state, since key bytes past that would never be mixed
    // in. Unlike rc4_keystream_xor, this entry point refuses an empty key.
    if (key.empty() || key.size() > 256)
      return std::unexpected(CryptoError::invalid_input("RC4 key must be 1..=256 bytes"));
    return rc4_keystream_xor(key, data);
  }
};

// Each method ignores its input and reports a backend error, not a verification failure, so
// callers can tell an unavailable check from a signature that did not match.
class DefaultVerifier final : public SignatureVerifier {
 public:
  std::expected<void, CryptoError> verify_rsa_pkcs1v15(const SignatureCheck&) const override {
    return std::unexpected(CryptoError::backend("RSA verification requires the 'signatures' feature of pdf_kolim"));
  }
  std::expected<void, CryptoError> verify_rsa_pss(const SignatureCheck&) const override {
    return std::unexpected(
        CryptoError::backend("RSA-PSS verification requires the 'signatures' feature of pdf_kolim"));
  }
  std::expected<void, CryptoError> verify_ecdsa(const SignatureCheck&) const override {
    return std::unexpected(
        CryptoError::backend("ECDSA verification requires the 'signatures' feature of pdf_kolim"));
  }
};

}  // namespace

// RC4 is its own inverse, so the same call encrypts and decrypts. An empty key returns the data
// unchanged, which also keeps the modulo in the key schedule from dividing by zero.
std::vector<std::uint8_t> rc4_keystream_xor(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  if (key.empty()) return out;
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // The key repeats until all 256 entries are mixed: a 5-byte key uses its byte 0 again at i =
    // 5. The cast to one byte is the modulo 256 of the algorithm and keeps j inside the table.
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0, b = 0;
  for (auto& byte : out) {
    // Advancing a before its first use means the keystream starts from entry 1. The swap must come
    // before the output lookup, or the stream would not match other RC4 implementations.
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
  // The state is key material.
  platform::secure_wipe(s, sizeof s);
  return out;
}

std::expected<std::unique_ptr<Hasher>, CryptoError> DefaultCryptoProvider::hasher(HashAlgorithm algorithm) const {
  auto ctx = new_md_ctx(algorithm);
  if (!ctx) return std::unexpected(ctx.error());
  return std::make_unique<EvpHasher>(algorithm, std::move(*ctx));
}

// The reference points to a function-local static, so it stays valid until the program ends and
// callers don't own it.
const SymmetricCipher& DefaultCryptoProvider::cipher() const {
  static const DefaultCipher cipher;
  return cipher;
}

const SignatureVerifier& DefaultCryptoProvider::verifier() const {
  static const DefaultVerifier verifier;
  return verifier;
}

std::expected<void, CryptoError> DefaultCryptoProvider::random_bytes(std::span<std::uint8_t> out) const {
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked, so the loop continues from where it stopped: if
  // 300 are wanted and 256 arrive, the next call asks for 44 at offset 256. A signal restarts the
  // call. On other errors the buffer may be partly filled and must not be used. An empty span
  // succeeds without a call.
  while (filled < out.size()) {
    ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(CryptoError::backend(fmt::format("OS random source failed: {}", std::strerror(errno))));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, CryptoError> DefaultCryptoProvider::sign(const SigningInput&) const {
  return std::unexpected(CryptoError::backend("signing requires the 'signatures' feature of pdf_kolim"));
}

const CryptoProvider& active_provider() {
  static const DefaultCryptoProvider provider;
  return provider;
}

namespace {

// A policy rejection gets one fixed sentence that leaves out the algorithm and the provider's
// reason. Other errors pass on their bare text, without the prefix message() would add.
std::string gate_error_text(const CryptoError& e) {
  if (e.kind() == CryptoError::Kind::Rejected) return "AES algorithm rejected by active CryptoProvider's policy";
  return e.text();
}

template <typename Op>
std::expected<std::vector<std::uint8_t>, std::string> aes_gate(std::span<const std::uint8_t> data, Op op) {
  // Empty data succeeds with an empty result before the provider is asked, so no policy, key or
  // padding check happens. The padded decrypt would otherwise report empty ciphertext as invalid
  // padding.
  if (data.empty()) return std::vector<std::uint8_t>{};
  auto r = op(crypto::provider().cipher());
  if (!r) return std::unexpected(gate_error_text(r.error()));
  return std::move(*r);
}

}  // namespace

// Checks and strips PKCS#7 padding, so the result is shorter than the data unless the data is
// empty.
std::expected<std::vector<std::uint8_t>, std::string> aes128_cbc_decrypt_gated(std::span<const std::uint8_t> key,
                                                                               std::span<const std::uint8_t> iv,
                                                                               std::span<const std::uint8_t> data) {
  return aes_gate(data, [&](const SymmetricCipher& c) { return c.aes_cbc_decrypt(AesKeySize::Aes128, key, iv, data, false); });
}

// Raw means that no padding is checked or removed: the data must be a multiple of 16 bytes and the
// result has the same length.
std::expected<std::vector<std::uint8_t>, std::string> aes256_cbc_decrypt_raw_gated(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) {
  return aes_gate(data, [&](const SymmetricCipher& c) { return c.aes_cbc_decrypt(AesKeySize::Aes256, key, iv, data, true); });
}

// The raw counterpart for encryption adds no padding block, so a 32-byte file key wraps to exactly
// 32 bytes, the length revision6_entry insists on.
std::expected<std::vector<std::uint8_t>, std::string> aes256_cbc_encrypt_raw_gated(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data) {
  return aes_gate(data, [&](const SymmetricCipher& c) { return c.aes_cbc_encrypt(AesKeySize::Aes256, key, iv, data, true); });
}

namespace crypto {

// Hashes the parts in order as if they were joined, without building a joined copy of secret
// input. Boundaries leave no trace: {ab, c} and {a, bc} give the same digest. Failure, including a
// request for SHA-1, shows as an empty result.
SecretBytes digest(HashAlgorithm algorithm, std::initializer_list<std::span<const std::uint8_t>> parts) {
  auto ctx = new_md_ctx(algorithm);
  if (!ctx) return SecretBytes{};
  EvpHasher h(algorithm, std::move(*ctx));
  for (auto part : parts) h.update(part);
  return h.finalize();
}

}  // namespace crypto

}  // namespace pdf_kolim
