/*
 * Checks the active crypto provider against known answers and pins down its input checks and error
 * texts. AES-CBC, RC4 and the hashers are reached through the provider, with the gated AES helpers
 * tested beside them. Results come back as expected values, so a bad key, IV, length or padding
 * shows up as an error to inspect and not as an exception. Several tests feed the output of an
 * encrypt call back into the matching decrypt call.
 */
#include <gtest/gtest.h>

#include <pdf_kolim/crypto_provider.h>

#include "crypto_test_util.h"

namespace pdf_kolim {
namespace {

using test::bytes_of;
using test::hex;
using test::unhex;

// Fetches the cipher anew on each call, so it follows whichever provider is active at that moment.
const SymmetricCipher& cipher() { return active_provider().cipher(); }

// The last argument turns padding off. One 16-byte block therefore gives exactly one block, which
// can be compared with the vector directly.
TEST(CryptoProvider, AesCbcKnownAnswers) {
  // Single-block CBC vectors with IV 00..0f.
  struct Case {
    AesKeySize size;
    const char* key;
    const char* cipher_hex;
  };
  const Case cases[] = {
      {AesKeySize::Aes128, "2b3f4c92420bce57e3989dce43c2c7c5", "766e1d2344cee6c9f973e46b917fd80f"},
      {AesKeySize::Aes256, "603e01f07fb708a8cd9928c3910cfcdb4f14896a908d0f7920f142acd9071d5f",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
  };
  const auto iv = unhex("000102030405060708090a0b0c0d0e0f");
  const auto plain = unhex("6bc1bee22e409f96e93d7e117393172a");
  for (const auto& c : cases) {
    auto enc = cipher().aes_cbc_encrypt(c.size, unhex(c.key), iv, plain, true);
    ASSERT_TRUE(enc);
    EXPECT_EQ(hex(*enc), c.cipher_hex);
    auto dec = cipher().aes_cbc_decrypt(c.size, unhex(c.key), iv, *enc, true);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, plain);
  }
}

TEST(CryptoProvider, AesPkcs7RoundTripAndLengths) {
  const auto key = test::repeat(7, 16);
  const auto iv = test::repeat(9, 16);
  for (std::size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
    std::vector<std::uint8_t> data(len, 0x5a);
    auto enc = cipher().aes_cbc_encrypt(AesKeySize::Aes128, key, iv, data, false);
    ASSERT_TRUE(enc);
    // Padding adds 1 to 16 bytes and is present even when the data already fills its blocks: 15
    // bytes become 16, 16 become 32, and 100 become 112.
    EXPECT_EQ(enc->size(), len + (16 - len % 16)) << len;
    auto dec = cipher().aes_cbc_decrypt(AesKeySize::Aes128, key, iv, *enc, false);
    ASSERT_TRUE(dec) << len;
    EXPECT_EQ(*dec, data);
  }
}

// The order of checks is key, then IV, then data length. The first row breaks both key and IV and
// expects the key message, so swapping the checks would fail here.
TEST(CryptoProvider, AesInputChecksInOrder) {
  const auto k16 = test::repeat(1, 16), k32 = test::repeat(1, 32), iv = test::repeat(0, 16), iv12 = test::repeat(0, 12);
  const auto d15 = test::repeat(0, 15), d16 = test::repeat(0, 16);
  struct Case {
    bool encrypt;
    AesKeySize size;
    // These spans do not own their bytes. The vectors declared above have to outlive the table.
    std::span<const std::uint8_t> key, iv, data;
    bool no_padding;
    const char* text;
  };
  const Case cases[] = {
      {true, AesKeySize::Aes128, k32, iv12, d16, false, "AES-128 requires a 16-byte key"},
      {true, AesKeySize::Aes256, k16, iv, d16, false, "AES-256 requires a 32-byte key"},
      {true, AesKeySize::Aes128, k16, iv12, d16, false, "AES-CBC requires a 16-byte IV"},
      {true, AesKeySize::Aes128, k16, iv, d15, true, "no-padding AES-CBC requires data length to be a 16-byte multiple"},
      {false, AesKeySize::Aes128, k32, iv, d16, false, "AES-128 requires a 16-byte key"},
      {false, AesKeySize::Aes256, k32, iv12, d16, false, "AES-CBC requires a 16-byte IV"},
      {false, AesKeySize::Aes128, k16, iv, d15, true, "AES-CBC ciphertext must be a 16-byte multiple"},
      {false, AesKeySize::Aes128, k16, iv, {}, false, "AES-CBC PKCS#7 padding invalid"},
  };
  for (const auto& c : cases) {
    auto r = c.encrypt ? cipher().aes_cbc_encrypt(c.size, c.key, c.iv, c.data, c.no_padding)
                       : cipher().aes_cbc_decrypt(c.size, c.key, c.iv, c.data, c.no_padding);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.text);
  }
  // Empty ciphertext is fine without padding because nothing has to be removed. With padding it
  // fails, as the last table row shows, because there is no final block to hold the padding bytes.
  auto empty = cipher().aes_cbc_decrypt(AesKeySize::Aes128, k16, iv, {}, true);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CryptoProvider, Pkcs7PaddingFaultsAreRejected) {
  const auto key = test::repeat(3, 16), iv = test::repeat(4, 16);
  // Encrypts without padding, so the caller chooses the exact bytes that the decrypt call will
  // later read as padding.
  auto block_with_tail = [&](std::vector<std::uint8_t> plain) {
    return *cipher().aes_cbc_encrypt(AesKeySize::Aes128, key, iv, plain, true);
  };
  std::vector<std::uint8_t> last17(16, 0), last0(16, 0), differing(16, 4);
  // The last byte states the padding length, which must be 1 to 16, so 17 and 0 are both refused.
  // In the third block the last byte is 4, which makes bytes 12 to 15 the padding run, and byte 13
  // breaks it.
  last17[15] = 17;
  differing[13] = 5;  // one byte of the 4-byte run differs
  for (const auto& plain : {last17, last0, differing}) {
    auto r = cipher().aes_cbc_decrypt(AesKeySize::Aes128, key, iv, block_with_tail(plain), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CryptoError::Kind::VerificationFailed);
    EXPECT_EQ(r.error().message(), "crypto: verification failed — AES-CBC PKCS#7 padding invalid");
  }
  // A full block of 16s is valid and leaves nothing.
  auto full = cipher().aes_cbc_decrypt(AesKeySize::Aes128, key, iv, block_with_tail(std::vector<std::uint8_t>(16, 16)), false);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->empty());
}

TEST(CryptoProvider, AesGatesShortCircuitEmptyData) {
  // Empty data returns before the key or IV is looked at, so empty keys pass here. As soon as
  // there is data the key length is checked, as the 16-byte key below shows.
  EXPECT_TRUE(aes128_cbc_decrypt_gated({}, {}, {})->empty());
  EXPECT_TRUE(aes256_cbc_decrypt_raw_gated({}, {}, {})->empty());
  EXPECT_TRUE(aes256_cbc_encrypt_raw_gated({}, {}, {})->empty());
  auto r = aes256_cbc_encrypt_raw_gated(test::repeat(0, 16), test::repeat(0, 16), test::repeat(0, 16));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "AES-256 requires a 32-byte key");
}

// RC4 output is as long as its input, and applying the same key again restores the plaintext, so
// one function serves both directions. Keys of 1 and 256 bytes are accepted, while 0 and 257 are
// refused.
TEST(CryptoProvider, Rc4KnownAnswersAndKeyBounds) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher_hex;
  };
  const Case cases[] = {{"Key", "Plaintext", "bbf316e8d940af0ad3"},
                        {"Wiki", "pedia", "1021bf0420"},
                        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}};
  for (const auto& c : cases) {
    auto r = cipher().rc4(bytes_of(c.key), bytes_of(c.plain));
    ASSERT_TRUE(r);
    EXPECT_EQ(hex(*r), c.cipher_hex);
    EXPECT_EQ(*cipher().rc4(bytes_of(c.key), *r), bytes_of(c.plain));
  }
  EXPECT_TRUE(cipher().rc4(bytes_of("k"), {})->empty());
  EXPECT_TRUE(cipher().rc4(test::repeat(1, 256), bytes_of("x")));
  for (std::size_t bad : {0u, 257u}) {
    auto r = cipher().rc4(test::repeat(1, bad), bytes_of("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "crypto: invalid input — RC4 key must be 1..=256 bytes");
  }
}

TEST(CryptoProvider, HashersAndRandomBytes) {
  const auto& p = active_provider();
  EXPECT_TRUE(p.supports_legacy());
  // SHA-1 is not offered as a hasher, even though this provider supports the legacy algorithms and
  // hands out MD5.
  EXPECT_FALSE(p.hasher(HashAlgorithm::Sha1));
  auto md5 = p.hasher(HashAlgorithm::Md5);
  ASSERT_TRUE(md5);
  EXPECT_EQ((*md5)->algorithm(), HashAlgorithm::Md5);
  // Finalizing without any update gives the MD5 digest of the empty message.
  EXPECT_EQ(hex((*md5)->finalize().span()), "d41d8cd98f00b204e9800998ecf8427e");
  struct Case {
    HashAlgorithm algorithm;
    std::size_t size;
  };
  for (auto c : {Case{HashAlgorithm::Sha256, 32}, Case{HashAlgorithm::Sha384, 48}, Case{HashAlgorithm::Sha512, 64}}) {
    auto h = p.hasher(c.algorithm);
    // The text is fed in two pieces, and the SHA-256 result must equal the digest of "abc" in one
    // piece.
    ASSERT_TRUE(h);
    (*h)->update(bytes_of("ab"));
    (*h)->update(bytes_of("c"));
    auto d = (*h)->finalize();
    EXPECT_EQ(d.size(), c.size);
    if (c.algorithm == HashAlgorithm::Sha256) {
      EXPECT_EQ(hex(d.span()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
  }
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(p.random_bytes(none));
  std::vector<std::uint8_t> a(32), b(32);
  ASSERT_TRUE(p.random_bytes(a));
  ASSERT_TRUE(p.random_bytes(b));
  // Two independent 32-byte draws match with a chance of 1 in 2^256, so equality would mean the
  // generator repeats itself.
  EXPECT_NE(a, b);
}

// The error kind decides the wording around the detail text. Signing here reports a Backend error,
// so a caller can tell it apart from a failed verification.
TEST(CryptoProvider, ErrorTextsAndUnbuiltFeatures) {
  EXPECT_EQ(CryptoError::rejected(CryptoOperation::Hash, "md5", "not approved").message(),
            "hash algorithm 'md5' not permitted by active CryptoProvider: not approved");
  EXPECT_EQ(CryptoError::backend("x").message(), "crypto: backend error — x");
  const auto& p = active_provider();
  EXPECT_EQ(p.sign({}).error().kind(), CryptoError::Kind::Backend);
  EXPECT_FALSE(p.verifier().verify_ecdsa({}));
  EXPECT_FALSE(p.verifier().verify_rsa_pss({}));
  EXPECT_FALSE(p.verifier().verify_rsa_pkcs1v15({}));
}

}  // namespace
}  // namespace pdf_kolim
