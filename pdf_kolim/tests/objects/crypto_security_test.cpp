/*
 * Checks the PDF Standard Security handler from building the encryption entries of a save to
 * authenticating a password and decrypting object data. The usual path is
 * build_encryption_for_save, then write_encrypt_dict, then open_security_handler, then
 * authenticate_password, which fills in the file key that decrypt_object_data needs. Fixed vectors
 * pin the exact bytes, and round trips cover the ciphers. Provider and policy overrides last for a
 * scope and drive the refusal paths. The final test uses a child process because the record of
 * used algorithms is process-wide.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include <pdf_kolim/crypto_inventory.h>
#include <pdf_kolim/parser.h>
#include <pdf_kolim/security.h>
#include <platform/log.h>

#include "crypto/context.h"
#include "crypto/digest.h"
#include "crypto_test_util.h"

namespace pdf_kolim {
namespace {

using test::bytes_of;
using test::hex;
using test::unhex;

// A fixed identifier keeps the vectors repeatable, because the key derivation of revisions 2 to 4
// mixes the file identifier into its MD5 input.
std::vector<std::uint8_t> id_00_0f() { return unhex("000102030405060708090a0b0c0d0e0f"); }
ByteView pw(std::string_view s) { return byte_view(s); }

std::string error_text(const PdfError& e) { return e.display(); }

// A provider that behaves like the built-in one except where a test says:
// no legacy support, MD5 or RC4 refused, scripted or failing randomness.
class TestProvider final : public CryptoProvider {
 public:
  bool legacy = true;
  bool refuse_md5 = false;
  bool refuse_rc4 = false;
  bool fail_random = false;
  // Each entry answers one random_bytes call, from the front. It is mutable because random_bytes
  // is const and still has to use up the script.
  mutable std::deque<std::vector<std::uint8_t>> scripted_random;

  std::string_view name() const override { return "test-fips"; }
  bool supports_legacy() const override { return legacy; }
  std::expected<std::unique_ptr<Hasher>, CryptoError> hasher(HashAlgorithm algorithm) const override {
    // The refusal covers MD5 alone; the other hashes still come from the built-in provider.
    if (refuse_md5 && algorithm == HashAlgorithm::Md5)
      return std::unexpected(CryptoError::rejected(CryptoOperation::Hash, "md5", "not approved"));
    return base_.hasher(algorithm);
  }
  const SymmetricCipher& cipher() const override { return cipher_; }
  const SignatureVerifier& verifier() const override { return base_.verifier(); }
  std::expected<void, CryptoError> random_bytes(std::span<std::uint8_t> out) const override {
    // Failure takes priority over the script, and the script over real randomness. Once the script
    // has run out, calls fall through to the built-in generator.
    if (fail_random) return std::unexpected(CryptoError::backend("no entropy"));
    if (!scripted_random.empty()) {
      auto next = scripted_random.front();
      scripted_random.pop_front();
      // A size mismatch means the code under test asks for its random values in another order or
      // length than the script assumes, so it fails instead of filling the buffer with the wrong
      // entry.
      if (next.size() != out.size()) return std::unexpected(CryptoError::backend("script out of step"));
      std::copy(next.begin(), next.end(), out.begin());
      return {};
    }
    return base_.random_bytes(out);
  }
  std::expected<std::vector<std::uint8_t>, CryptoError> sign(const SigningInput& input) const override {
    return base_.sign(input);
  }

 private:
  // Forwards AES unchanged and steps in for RC4 alone. It reads the flag through its owner at call
  // time, so a test can change refuse_rc4 after the provider has been installed.
  class Cipher final : public SymmetricCipher {
   public:
    explicit Cipher(const TestProvider& owner) : owner_(owner) {}
    std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_encrypt(AesKeySize s, ByteView k, ByteView iv,
                                                                          ByteView d, bool np) const override {
      return owner_.base_.cipher().aes_cbc_encrypt(s, k, iv, d, np);
    }
    std::expected<std::vector<std::uint8_t>, CryptoError> aes_cbc_decrypt(AesKeySize s, ByteView k, ByteView iv,
                                                                          ByteView d, bool np) const override {
      return owner_.base_.cipher().aes_cbc_decrypt(s, k, iv, d, np);
    }
    std::expected<std::vector<std::uint8_t>, CryptoError> rc4(ByteView k, ByteView d) const override {
      if (owner_.refuse_rc4)
        return std::unexpected(CryptoError::rejected(CryptoOperation::SymmetricCipher, "rc4", "not approved"));
      return owner_.base_.cipher().rc4(k, d);
    }

   private:
    // The reference ties the cipher to the provider that created it, so a TestProvider is used in
    // place and must outlive any use of its cipher.
    const TestProvider& owner_;
  };
  DefaultCryptoProvider base_;
  // The Cipher constructor just binds the reference, so passing *this while the provider is still
  // being constructed reads none of its members.
  Cipher cipher_{*this};
};

// Builds the /Encrypt object of a save and opens a handler on it, as a
// reader of the saved file would.
SecurityHandler open_saved(const EncryptDict& dict, ByteView id) {
  // Writing the dictionary to a PDF object and parsing it back means that tests using this helper
  // also check that the entries survive the trip.
  auto handler = open_security_handler(write_encrypt_dict(dict), {id.begin(), id.end()});
  EXPECT_TRUE(handler) << (handler ? "" : handler.error().display());
  return std::move(*handler);
}

Object dict_object(std::initializer_list<std::pair<std::string, Object>> entries) { return Object(Dictionary(entries)); }

// The smallest dictionary that parses. V and R are independent so that unusual pairs can be tried.
// /O and /U are 32 filler bytes, which is enough for opening a handler but matches no real
// password.
Object base_encrypt(std::int64_t v, std::int64_t r) {
  return dict_object({{"Filter", Object::name("Standard")},
                      {"V", Object::integer(v)},
                      {"R", Object::integer(r)},
                      {"O", Object::string(std::string(32, 'o'))},
                      {"U", Object::string(std::string(32, 'u'))},
                      {"P", Object::integer(-4)}});
}

// Sets one entry and hands the object on, so calls can be nested and are read from the inside out.
// The base has to be a dictionary, because the pointer is used without a check.
Object with(Object base, std::string key, Object value) {
  base.as_dictionary_mut()->set(std::move(key), std::move(value));
  return base;
}

// Counterpart of with() for testing absent entries, and it too needs a dictionary as its base.
Object without(Object base, std::string_view key) {
  base.as_dictionary_mut()->erase(key);
  return base;
}

// ---- Reference vectors -----------------------------------------------------

TEST(SecurityVectors, Revision3Rc4_128) {
  const auto id = id_00_0f();
  // No random value enters this save: /O depends on the two passwords, and /U on the user
  // password, /O, the permissions and the identifier. That is why the whole entries can be
  // compared with fixed text.
  auto saved = build_encryption_for_save("", "owner", -4, true, Algorithm::Rc4_128, id);
  ASSERT_TRUE(saved) << saved.error().display();
  const EncryptDict& d = saved->dictionary;
  EXPECT_EQ(d.v, 2u);
  EXPECT_EQ(d.r, 3u);
  EXPECT_EQ(d.length, 128u);
  EXPECT_EQ(hex(d.o), "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5");
  // From revision 3 on, 16 bytes of /U are computed and the rest is filler, written here as zeros.
  EXPECT_EQ(hex(d.u), "36abf419f6a4696788160b0259a1f80c00000000000000000000000000000000");
  // RC4 saves return no file key. A writer has to derive it from the user password and /O with
  // derive_write_handler.
  EXPECT_FALSE(saved->file_key);

  SecurityHandler h = open_saved(d, id);
  EXPECT_EQ(h.algorithm, Algorithm::Rc4_128);
  {
    // A sink for each attempt keeps the log lines apart, so a message found here must come from
    // this call.
    platform::log::CaptureSink logs;
    ASSERT_EQ(authenticate_password(h, pw("")), true);
    EXPECT_TRUE(logs.contains("Successfully authenticated with user password"));
  }
  // The file key exists once authentication has succeeded, and decrypt_object_data depends on it.
  EXPECT_EQ(hex(h.file_key->span()), "4a073d1bb0185461d2e36201b058eae5");
  auto plain = decrypt_object_data(h, unhex("2412769799"), 1, 0, CryptTarget::String);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "Hello");

  // At these revisions the owner password unlocks /O, which yields the user password, and the
  // check then goes on as for a user. Both routes must therefore end in the same file key.
  SecurityHandler by_owner = open_saved(d, id);
  {
    platform::log::CaptureSink logs;
    ASSERT_EQ(authenticate_password(by_owner, pw("owner")), true);
    EXPECT_TRUE(logs.contains("Successfully authenticated with owner password"));
  }
  EXPECT_EQ(hex(by_owner.file_key->span()), "4a073d1bb0185461d2e36201b058eae5");

  SecurityHandler wrong = open_saved(d, id);
  {
    platform::log::CaptureSink logs;
    EXPECT_EQ(authenticate_password(wrong, pw("x")), false);
    EXPECT_TRUE(logs.contains("Password authentication failed"));
  }
  // A failed attempt on a new handler leaves the key unset, so decryption stays refused.
  EXPECT_FALSE(wrong.file_key);
}

TEST(SecurityVectors, Revision2Rc4_40) {
  const auto id = id_00_0f();
  auto saved = build_encryption_for_save("user", "owner", -4, true, Algorithm::Rc4_40, id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->dictionary.v, 1u);
  EXPECT_EQ(saved->dictionary.r, 2u);
  EXPECT_EQ(saved->dictionary.length, 40u);
  SecurityHandler h = open_saved(saved->dictionary, id);
  EXPECT_EQ(authenticate_password(h, pw("")), false);
  ASSERT_EQ(authenticate_password(h, pw("user")), true);
  EXPECT_EQ(hex(h.file_key->span()), "2a136df655");

  // The writing side derives the key from the user password and /O, and has to arrive at the same
  // 5 bytes that the reader got from authentication.
  auto writer = derive_write_handler("user", saved->dictionary.o, -4, id, Algorithm::Rc4_40, true);
  ASSERT_TRUE(writer);
  EXPECT_EQ(hex(writer->file_key.span()), "2a136df655");
  // Object keys are up to 5 bytes longer than the file key, so the 5-byte file key gives 10 bytes
  // here.
  EXPECT_EQ(hex(compute_object_key(*writer, 1, 0).span()), "8bef8fe55259924533f4");
  auto plain = decrypt_object_data(h, unhex("d7978f674f"), 1, 0, CryptTarget::Stream);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "Hello");
}

TEST(SecurityVectors, Aesv2Revision4) {
  const auto id = id_00_0f();
  auto saved = build_encryption_for_save("", "owner", -4, true, Algorithm::Aes128, id);
  ASSERT_TRUE(saved);
  SecurityHandler h = open_saved(saved->dictionary, id);
  EXPECT_EQ(h.algorithm, Algorithm::Aes128);
  ASSERT_EQ(authenticate_password(h, pw("owner")), true);
  auto writer = derive_write_handler("", saved->dictionary.o, -4, id, Algorithm::Aes128, true);
  ASSERT_TRUE(writer);
  // The object key is capped at 16 bytes: 16 + 5 would be 21. For AES the derivation also mixes in
  // a fixed salt, so this is not the key RC4 would get from the same input.
  EXPECT_EQ(hex(compute_object_key(*writer, 1, 0).span()), "b509571aa0e6e9bf2592bc7cff8325cd");
  // The first 16 bytes are the IV, all zero here, and the second block is the ciphertext. "Hello"
  // takes 5 bytes of that block and padding the other 11.
  auto plain = decrypt_object_data(h, unhex("00000000000000000000000000000000 9c8178197dcec4b9da40fd377ed8d157"), 1, 0,
                                   CryptTarget::Stream);
  ASSERT_TRUE(plain) << plain.error().display();
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "Hello");
}

TEST(SecurityVectors, Revision6Aes256) {
  TestProvider provider;
  std::vector<std::uint8_t> key(32);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i + 1);
  // Builds 16 bytes: 8 of validation salt followed by 8 of key salt, in the order in which they
  // end up at the end of /U and /O.
  auto salts = [](std::uint8_t a, std::uint8_t b) {
    std::vector<std::uint8_t> s(8, a);
    s.insert(s.end(), 8, b);
    return s;
  };
  // The order of the script is the order in which the save asks for randomness: the 32-byte file
  // key, the user salts, then the owner salts. Reordering those requests in the save code breaks
  // this test.
  provider.scripted_random = {key, salts(0x11, 0x22), salts(0x33, 0x44)};
  std::optional<EncryptionForSave> saved;
  {
    // The override ends with this block, so the authentication checks further down run on the
    // normal provider and not on an exhausted script.
    crypto::ScopedProviderOverride use(provider);
    auto built = build_encryption_for_save("user", "owner", -4, true, Algorithm::Aes256, id_00_0f());
    ASSERT_TRUE(built) << built.error().display();
    saved = std::move(*built);
  }
  const EncryptDict& d = saved->dictionary;
  EXPECT_EQ(d.v, 5u);
  EXPECT_EQ(d.r, 6u);
  // At revision 6 both /U and /O are 48 bytes: a 32-byte hash, then 8 bytes of validation salt and
  // 8 bytes of key salt.
  ASSERT_EQ(d.u.size(), 48u);
  ASSERT_EQ(d.o.size(), 48u);
  EXPECT_EQ(hex(std::span(d.u).first(16)), "0396260d544d947616a79d025b32f136");
  EXPECT_EQ(hex(std::span(d.u).subspan(32)), "11111111111111112222222222222222");
  EXPECT_EQ(hex(std::span(d.o).subspan(32)), "33333333333333334444444444444444");
  ASSERT_TRUE(d.ue && d.oe);
  EXPECT_EQ(hex(std::span(*d.ue).first(16)), "26d7d531840117444dfb92f36388cfd6");
  EXPECT_EQ(d.oe->size(), 32u);
  EXPECT_EQ(saved->file_key->to_vector(), key);

  for (const char* password : {"user", "owner"}) {
    // The save was given an identifier but the handler is opened without one. It still works
    // because the revision 6 key does not depend on the identifier.
    SecurityHandler h = open_saved(d, {});
    ASSERT_EQ(authenticate_password(h, pw(password)), true) << password;
    EXPECT_EQ(h.file_key->to_vector(), key) << password;
    // AES data begins with a 16-byte IV, so 15 bytes cannot even hold that and are refused before
    // any decryption.
    auto r = decrypt_object_data(h, test::repeat(0, 15), 1, 0, CryptTarget::Stream);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "Invalid PDF: AES encrypted data too short");
  }
  SecurityHandler h = open_saved(d, {});
  EXPECT_EQ(authenticate_password(h, pw("")), false);
  EXPECT_EQ(authenticate_password(h, pw("User")), false);
}

// ---- Save and open round trips ----------------------------------------------

TEST(SecurityRoundTrip, EveryCipherWithBothPasswords) {
  const std::string payload = "BT /F1 12 Tf (Round trip) Tj ET";
  for (Algorithm algorithm : {Algorithm::Rc4_40, Algorithm::Rc4_128, Algorithm::Aes128, Algorithm::Aes256}) {
    SCOPED_TRACE(std::string(algorithm_name(algorithm)));
    auto id = generate_file_id();
    ASSERT_TRUE(id);
    // Both halves of a new identifier are equal; the first half is the one passed to key
    // derivation.
    EXPECT_EQ(id->first, id->second);
    EXPECT_EQ(id->first.size(), 16u);
    auto saved = build_encryption_for_save("reader", "admin", -4, true, algorithm, id->first);
    ASSERT_TRUE(saved) << saved.error().display();
    EncryptionWriteHandler writer;
    // AES-256 saves hand back their random file key, which is used as it is. The older ciphers
    // return none, so the key is derived from the user password and /O.
    if (saved->file_key) {
      writer = EncryptionWriteHandler{*saved->file_key, true, algorithm};
    } else {
      auto derived = derive_write_handler("reader", saved->dictionary.o, -4, id->first, algorithm, true);
      ASSERT_TRUE(derived);
      writer = std::move(*derived);
    }
    EXPECT_EQ(writer.file_key.size(), cipher_parameters(algorithm).key_bytes);
    // Encryption uses the key for object 7 generation 0, and the decrypt calls below must name the
    // same object.
    auto stored = encrypt_with_key(algorithm, compute_object_key(writer, 7, 0).span(), byte_view(payload));
    ASSERT_TRUE(stored);
    // Guards against a cipher that passes data through, which would otherwise satisfy the round
    // trip.
    EXPECT_NE(std::string(stored->begin(), stored->end()), payload);

    for (const char* password : {"reader", "admin"}) {
      SecurityHandler h = open_saved(saved->dictionary, id->first);
      ASSERT_EQ(authenticate_password(h, pw(password)), true) << password;
      // Either password has to recover the very key the writer used, whether it was random or
      // derived.
      EXPECT_EQ(*h.file_key, writer.file_key);
      // Stream and string data share one cipher in these saves, so the same stored bytes must
      // decrypt under both targets.
      for (CryptTarget target : {CryptTarget::Stream, CryptTarget::String}) {
        auto plain = decrypt_object_data(h, *stored, 7, 0, target);
        ASSERT_TRUE(plain) << plain.error().display();
        EXPECT_EQ(std::string(plain->begin(), plain->end()), payload);
      }
    }
    SecurityHandler h = open_saved(saved->dictionary, id->first);
    EXPECT_EQ(authenticate_password(h, pw("nobody")), false);
  }
}

TEST(SecurityRoundTrip, EmptyOwnerPasswordBecomesTheUserPassword) {
  const auto id = id_00_0f();
  // RC4: the same /O as an owner password equal to the user password.
  auto empty_owner = build_encryption_for_save("secret", "", -4, true, Algorithm::Rc4_128, id);
  auto same_owner = build_encryption_for_save("secret", "secret", -4, true, Algorithm::Rc4_128, id);
  ASSERT_TRUE(empty_owner && same_owner);
  // /O contains nothing random for RC4, so equal owner passwords give equal entries. That makes a
  // direct comparison possible, while AES-256 entries carry random salts and have to be tested by
  // trying passwords.
  EXPECT_EQ(empty_owner->dictionary.o, same_owner->dictionary.o);
  // AES-256: the empty password must not open a file protected by "secret".
  auto aes = build_encryption_for_save("secret", "", -4, true, Algorithm::Aes256, id);
  ASSERT_TRUE(aes);
  SecurityHandler h = open_saved(aes->dictionary, id);
  EXPECT_EQ(authenticate_password(h, pw("")), false);
  EXPECT_EQ(authenticate_password(h, pw("secret")), true);
  // Both empty: anyone opens it, by design.
  auto open_file = build_encryption_for_save("", "", -4, true, Algorithm::Aes256, id);
  ASSERT_TRUE(open_file);
  EXPECT_EQ(open_file->dictionary.u.size(), 48u);
  EXPECT_EQ(open_file->dictionary.ue->size(), 32u);
  SecurityHandler anyone = open_saved(open_file->dictionary, id);
  EXPECT_EQ(authenticate_password(anyone, pw("")), true);
  // Even without passwords the file key is random and wrapped in /UE, so authentication has to
  // return the key that the save produced.
  EXPECT_EQ(*anyone.file_key, *open_file->file_key);
}

TEST(SecurityRoundTrip, EncryptMetadataFalseChangesTheRevision4Key) {
  const auto id = id_00_0f();
  auto with_meta = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes128, id);
  auto without_meta = build_encryption_for_save("u", "o", -4, false, Algorithm::Aes128, id);
  ASSERT_TRUE(with_meta && without_meta);
  const Object written = write_encrypt_dict(without_meta->dictionary);
  EXPECT_EQ(written.dict()->get("EncryptMetadata")->as_bool(), false);
  // True is the default for this entry, so it is left out, and it is written just when the flag is
  // false.
  EXPECT_EQ(write_encrypt_dict(with_meta->dictionary).dict()->get("EncryptMetadata"), nullptr);
  SecurityHandler a = open_saved(with_meta->dictionary, id), b = open_saved(without_meta->dictionary, id);
  ASSERT_EQ(authenticate_password(a, pw("u")), true);
  ASSERT_EQ(authenticate_password(b, pw("u")), true);
  // At revision 4 a false flag adds four bytes of 0xFF to the MD5 input. The two saves share
  // passwords, permissions and identifier, so the flag alone accounts for the different keys.
  EXPECT_FALSE(*a.file_key == *b.file_key);
  // Revision 3 ignores the flag.
  auto r3a = md5_key_derivation(pw("u"), with_meta->dictionary.o, -4, id, 3, 16, true);
  auto r3b = md5_key_derivation(pw("u"), with_meta->dictionary.o, -4, id, 3, 16, false);
  EXPECT_EQ(*r3a, *r3b);
}

TEST(SecurityRoundTrip, WrittenDictionaryLayout) {
  auto aes128 = build_encryption_for_save("u", "o", -3904, true, Algorithm::Aes128, id_00_0f());
  ASSERT_TRUE(aes128);
  const Object d = write_encrypt_dict(aes128->dictionary);
  EXPECT_EQ(d.dict()->get("P")->as_integer(), -3904);
  EXPECT_TRUE(d.dict()->get("Filter")->is_name("Standard"));
  // The top-level /Length counts bits, 128, while /Length inside the crypt filter below counts
  // bytes, 16. Both describe the same key.
  EXPECT_EQ(d.dict()->get("Length")->as_integer(), 128);
  EXPECT_TRUE(d.dict()->get("StmF")->is_name("StdCF"));
  EXPECT_TRUE(d.dict()->get("StrF")->is_name("StdCF"));
  const Dictionary* std_cf = d.dict()->get("CF")->dict()->get("StdCF")->dict();
  EXPECT_TRUE(std_cf->get("CFM")->is_name("AESV2"));
  EXPECT_TRUE(std_cf->get("AuthEvent")->is_name("DocOpen"));
  EXPECT_EQ(std_cf->get("Length")->as_integer(), 16);
  // /OE belongs to the AES-256 layout, where it wraps the file key, and has no place in an AES-128
  // dictionary.
  EXPECT_FALSE(d.dict()->contains("OE"));

  auto aes256 = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, id_00_0f());
  const Object d6 = write_encrypt_dict(aes256->dictionary);
  EXPECT_TRUE(d6.dict()->get("CF")->dict()->get("StdCF")->dict()->get("CFM")->is_name("AESV3"));
  EXPECT_EQ(d6.dict()->get("Length")->as_integer(), 256);
  EXPECT_EQ(d6.dict()->get("P")->as_integer(), -4);

  auto rc4 = build_encryption_for_save("u", "o", -4, true, Algorithm::Rc4_40, id_00_0f());
  // Crypt filters came with V 4, so an RC4-40 dictionary at V 1 carries no /CF.
  EXPECT_FALSE(write_encrypt_dict(rc4->dictionary).dict()->contains("CF"));
  // Two saves never share identifiers or AES-256 keys.
  EXPECT_NE(generate_file_id()->first, generate_file_id()->first);
  auto again = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, id_00_0f());
  // The passwords are the same in both saves, so the difference has to come from the random file
  // key and salts.
  EXPECT_FALSE(*again->file_key == *aes256->file_key);
  EXPECT_NE(again->dictionary.u, aes256->dictionary.u);
}

TEST(SecurityRoundTrip, EncryptWithKeySizes) {
  const auto key16 = test::repeat(5, 16), key32 = test::repeat(6, 32);
  auto aes = encrypt_with_key(Algorithm::Aes128, key16, test::repeat(1, 16));
  ASSERT_TRUE(aes);
  // Sixteen bytes of data gain a full block of padding and a leading IV: 16 + 16 + 16 = 48. Empty
  // data still costs an IV and one padding block, which makes 32.
  EXPECT_EQ(aes->size(), 48u);
  auto empty = encrypt_with_key(Algorithm::Aes256, key32, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 32u);
  // With no algorithm the data comes back unchanged, and the empty key is not looked at.
  EXPECT_EQ(*encrypt_with_key(Algorithm::None, {}, bytes_of("abc")), bytes_of("abc"));
  auto bad = encrypt_with_key(Algorithm::Aes256, key16, bytes_of("abc"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(error_text(bad.error()), "Invalid PDF: crypto: invalid input — AES-256 requires a 32-byte key");
  TestProvider provider;
  // The flag is set before the override is installed, so the first random request after it already
  // fails. That request is for the IV in encrypt_with_key, and for the file key in the save below.
  provider.fail_random = true;
  crypto::ScopedProviderOverride use(provider);
  auto no_iv = encrypt_with_key(Algorithm::Aes128, key16, bytes_of("abc"));
  ASSERT_FALSE(no_iv);
  EXPECT_EQ(error_text(no_iv.error()), "Invalid PDF: AES IV generation failed: crypto: backend error — no entropy");
  auto no_key = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, id_00_0f());
  ASSERT_FALSE(no_key);
  EXPECT_EQ(error_text(no_key.error()),
            "Invalid PDF: OS RNG failure from CryptoProvider 'test-fips': crypto: backend error — no entropy");
}

TEST(SecurityRoundTrip, EncryptionConfigMapping) {
  EncryptionConfig all = EncryptionConfig::from_passwords("u", "o");
  EXPECT_EQ(all.permission_bits(), -4);
  EXPECT_EQ(all.algorithm(), Algorithm::Aes256);
  EncryptionConfig none = all;
  none.permissions = EncryptionPermissions{false, false, false, false, false, false, false, false};
  // With all eight permissions off the value is 0xFFFFF0C0, where just the reserved bits remain
  // set. The permissions add 4 + 8 + 16 + 32 + 256 + 512 + 1024 + 2048 = 3900, which leads back to
  // -4.
  EXPECT_EQ(none.permission_bits(), -3904);
  EncryptionConfig print_only = none;
  print_only.permissions.print = true;
  print_only.permissions.print_high_quality = true;
  EXPECT_EQ(print_only.permission_bits(), -3904 | 4 | 2048);
  // The configured choice is one less than the enum value, so 0 to 3 map to 1 to 4. A choice of 4
  // has no cipher, and both algorithm() and the save refuse it.
  for (std::uint8_t choice = 0; choice < 4; ++choice) {
    EncryptionConfig c = all;
    c.cipher = choice;
    EXPECT_EQ(static_cast<int>(*c.algorithm()), choice + 1);
  }
  EncryptionConfig bad = all;
  bad.cipher = 4;
  EXPECT_FALSE(bad.algorithm());
  EXPECT_FALSE(build_encryption_for_save(bad, id_00_0f()));

  EncryptionConfig rc4 = all;
  rc4.cipher = 1;
  auto saved = build_encryption_for_save(rc4, id_00_0f());
  ASSERT_TRUE(saved);
  // The configuration overload has to carry its permission bits and metadata flag into the
  // dictionary, which the following checks confirm.
  EXPECT_EQ(saved->dictionary.p, -4);
  EXPECT_TRUE(saved->dictionary.encrypt_metadata);
  SecurityHandler h = open_saved(saved->dictionary, id_00_0f());
  EXPECT_EQ(authenticate_password(h, pw("o")), true);
}

// ---- Reading /Encrypt ---------------------------------------------------------

TEST(SecurityEncryptDict, MissingOrMistypedRequiredEntries) {
  // An entry of the wrong type gets the same message as an absent one, as with a real number for
  // /V or an unresolved reference for /O. The last three rows have all required entries and fail
  // later, on the pairing of V and R.
  struct Case {
    Object value;
    const char* text;
  };
  const Case cases[] = {
      {Object::integer(3), "Invalid PDF: Encrypt entry is not a dictionary"},
      {without(base_encrypt(2, 3), "Filter"), "Invalid PDF: Encrypt dictionary missing /Filter"},
      {with(base_encrypt(2, 3), "Filter", Object::string("Standard")), "Invalid PDF: Encrypt dictionary missing /Filter"},
      {with(base_encrypt(2, 3), "V", Object::real(2.0)), "Invalid PDF: Encrypt dictionary missing /V"},
      {without(base_encrypt(2, 3), "R"), "Invalid PDF: Encrypt dictionary missing /R"},
      {with(base_encrypt(2, 3), "O", Object::reference(9, 0)), "Invalid PDF: Encrypt dictionary missing /O"},
      {without(base_encrypt(2, 3), "U"), "Invalid PDF: Encrypt dictionary missing /U"},
      {with(base_encrypt(2, 3), "P", Object::name("all")), "Invalid PDF: Encrypt dictionary missing /P"},
      {base_encrypt(5, 4), "Unsupported feature: Unsupported encryption version V=5, R=4"},
      {base_encrypt(3, 3), "Unsupported feature: Unsupported encryption version V=3, R=3"},
      {base_encrypt(0, 2), "Unsupported feature: Unsupported encryption version V=0, R=2"},
  };
  for (const auto& c : cases) {
    // No identifier is needed, since these dictionaries are refused before any key is derived.
    auto h = open_security_handler(c.value, {});
    ASSERT_FALSE(h) << c.text;
    EXPECT_EQ(error_text(h.error()), c.text);
  }
}

TEST(SecurityEncryptDict, IntegerWidthsAndOptionalEntries) {
  // Integers are cut to 32 bits. 4294967297 is 2^32 + 1 and becomes V 1, and 4294967292 is 2^32 -
  // 4, which read as a signed number is -4.
  Object value = with(with(with(base_encrypt(4294967297, 3), "P", Object::integer(4294967292)), "Length",
                           Object::real(128.0)),
                      "EncryptMetadata", Object::integer(0));
  value = with(std::move(value), "Filter", Object::name("Foo"));
  auto d = parse_encrypt_dict(value);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->v, 1u);
  EXPECT_EQ(d->p, -4);
  // A real number is not accepted for /Length, and the integer 0 is not accepted for
  // /EncryptMetadata. Both entries are optional, so the length stays unset and the flag keeps its
  // default of true instead of causing an error.
  EXPECT_FALSE(d->length);
  EXPECT_TRUE(d->encrypt_metadata);
  // The parser keeps an unfamiliar filter name and does not refuse it.
  EXPECT_EQ(d->filter, "Foo");
  // A stream's dictionary reads like a plain one.
  auto as_stream = parse_encrypt_dict(Object::stream(*base_encrypt(2, 3).as_dictionary(), {}));
  ASSERT_TRUE(as_stream);
  EXPECT_EQ(as_stream->r, 3u);
  // R -1 is 4294967295: past the legacy gate without a policy check.
  auto high = parse_encrypt_dict(base_encrypt(5, -1));
  ASSERT_TRUE(high);
  EXPECT_EQ(high->r, 4294967295u);
}

// An absent /StmF or /StrF is a different case from one naming Identity, hence the optional
// parameters. /CF is written even when no filters are given, and is then empty.
Object v4_with_filters(std::optional<std::string> stmf, std::optional<std::string> strf,
                       std::initializer_list<std::pair<std::string, Object>> filters) {
  Object value = base_encrypt(4, 4);
  Dictionary cf;
  for (const auto& [name, filter] : filters) cf.set(name, filter);
  value = with(std::move(value), "CF", Object(cf));
  if (stmf) value = with(std::move(value), "StmF", Object::name(*stmf));
  if (strf) value = with(std::move(value), "StrF", Object::name(*strf));
  return value;
}

// Holds the method name alone, so the cipher choice cannot lean on a /Length or /AuthEvent entry.
Object crypt_filter(const char* cfm) { return dict_object({{"CFM", Object::name(cfm)}}); }

TEST(SecurityEncryptDict, CryptFilterChoice) {
  struct Case {
    Object value;
    Algorithm streams;
    Algorithm strings;
    // The exact warning expected from the pdf_kolim::encryption target; an empty text means that
    // target must stay silent.
    const char* log;
  };
  const Case cases[] = {
      {v4_with_filters("StdCF", "StdCF", {{"StdCF", crypt_filter("AESV2")}}), Algorithm::Aes128, Algorithm::Aes128, ""},
      {v4_with_filters("StdCF", "StdCF", {{"StdCF", crypt_filter("V2")}}), Algorithm::Rc4_128, Algorithm::Rc4_128,
       "V=4 R=4: CFM=V2 → RC4-128"},
      {v4_with_filters("StdCF", std::nullopt, {{"StdCF", crypt_filter("AESV3")}}), Algorithm::Aes128,
       Algorithm::Aes128, "V=4 R=4: unknown CFM 'AESV3', falling back to AES-128"},
      {v4_with_filters("StdCF", "StdCF", {{"StdCF", Object::reference(12, 0)}}), Algorithm::Aes128, Algorithm::Aes128,
       ""},
      {v4_with_filters("StdCF", std::nullopt, {}), Algorithm::Aes128, Algorithm::Aes128, ""},
      // Identity and the None method leave data in the clear; /StrF picks the string cipher.
      {v4_with_filters("Identity", "StdCF", {{"StdCF", crypt_filter("AESV2")}}), Algorithm::None, Algorithm::Aes128,
       ""},
      {v4_with_filters("StdCF", "Identity", {{"StdCF", crypt_filter("V2")}}), Algorithm::Rc4_128, Algorithm::None,
       "V=4 R=4: CFM=V2 → RC4-128"},
      {v4_with_filters("StdCF", "StdCF", {{"StdCF", crypt_filter("None")}}), Algorithm::None, Algorithm::None, ""},
      // Without /StmF the cipher follows V; /StrF alone still picks the strings'.
      {v4_with_filters(std::nullopt, std::nullopt, {{"StdCF", crypt_filter("AESV2")}}), Algorithm::Aes128,
       Algorithm::Aes128, ""},
      {v4_with_filters(std::nullopt, "Identity", {}), Algorithm::Aes128, Algorithm::None, ""},
      {with(with(base_encrypt(5, 6), "StmF", Object::name("Identity")), "StrF", Object::name("StdCF")),
       Algorithm::None, Algorithm::Aes256, ""},
      {base_encrypt(5, 5), Algorithm::Aes256, Algorithm::Aes256, ""},
      {base_encrypt(1, 3), Algorithm::Rc4_40, Algorithm::Rc4_40, "Non-standard encryption V=1, R=3, using RC4-40"},
      {base_encrypt(2, 2), Algorithm::Rc4_128, Algorithm::Rc4_128, "Non-standard encryption V=2, R=2, using RC4-128"},
  };
  // When /StrF is absent the strings follow the stream cipher, as in the AESV3 row. A filter that
  // is an unresolved reference, or missing from /CF, falls back to AES-128 without a warning.
  for (const auto& c : cases) {
    // The sink is made anew for each row, so a warning from one dictionary cannot satisfy or spoil
    // the next.
    platform::log::CaptureSink logs;
    auto h = open_security_handler(c.value, {});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->algorithm, c.streams) << c.value.debug();
    EXPECT_EQ(h->string_algorithm, c.strings) << c.value.debug();
    bool warned = false;
    // Other targets log too, so the records are filtered before the comparison. Within this target
    // each record must match the expected text, which rules out extra warnings.
    for (const auto& r : logs.records())
      if (r.target == "pdf_kolim::encryption") {
        EXPECT_EQ(r.message, c.log);
        warned = true;
      }
    EXPECT_EQ(warned, std::string_view(c.log) != "") << c.value.debug();
    // The summary line names the stream cipher, even in rows where strings use a different one.
    EXPECT_TRUE(logs.contains(fmt::format("PDF is encrypted with {} (V=", algorithm_name(c.streams))));
  }
}

TEST(SecurityEncryptDict, LegacyGateFollowsProviderAndPolicy) {
  TestProvider provider;
  // Without legacy support MD5 is unavailable, so revisions up to 4 are refused for opening and
  // for saving, each with its own message. Revision 6 does not need MD5 and still works.
  provider.legacy = false;
  {
    crypto::ScopedProviderOverride use(provider);
    auto h = open_security_handler(base_encrypt(2, 3), {});
    ASSERT_FALSE(h);
    EXPECT_EQ(error_text(h.error()),
              "Invalid PDF: active CryptoProvider 'test-fips' rejects PDF Standard Security R=3 (R≤4 requires MD5; "
              "FIPS 140-3 forbids MD5). Re-encrypt the document at R=6 (AES-256) or build pdf_kolim without the "
              "'fips' feature so the default 'default' provider stays active.");
    EXPECT_TRUE(open_security_handler(base_encrypt(5, 6), {}));
    auto save = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes128, {});
    ASSERT_FALSE(save);
    EXPECT_EQ(error_text(save.error()),
              "Invalid PDF: active CryptoProvider 'test-fips' rejects PDF Standard Security R=4 (R≤4 requires MD5 + "
              "RC4; FIPS 140-3 forbids both). Use Algorithm::Aes256 (R=6) or build pdf_kolim without the 'fips' "
              "feature.");
    EXPECT_TRUE(build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, {}));
  }
  const SecurityPolicy fips = SecurityPolicy::with_mode(PolicyMode::FipsStrict);
  {
    crypto::ScopedPolicyOverride use(fips);
    for (int r : {2, 3, 4}) {
      // Pairs each revision with its usual version, R 2 with V 1, R 3 with V 2 and R 4 with V 4,
      // so that the unusual-pair warning stays out of the picture and the policy is what refuses.
      auto h = open_security_handler(base_encrypt(r == 2 ? 1 : r == 3 ? 2 : 4, r), {});
      ASSERT_FALSE(h);
      EXPECT_EQ(error_text(h.error()),
                fmt::format("Invalid PDF: active crypto SecurityPolicy (mode=fips-strict) forbids opening PDF "
                            "Standard Security R={} (R≤4 requires MD5 key derivation, denied for read). Set a "
                            "'compat' crypto policy to read legacy-encrypted documents.",
                            r));
    }
    // Revisions 5 and 6 hash with the SHA-2 family, so a policy that denies MD5 has nothing to
    // object to.
    EXPECT_TRUE(open_security_handler(base_encrypt(5, 5), {}));
    EXPECT_TRUE(open_security_handler(base_encrypt(5, 6), {}));
  }
  const SecurityPolicy strict = SecurityPolicy::with_mode(PolicyMode::Strict);
  {
    crypto::ScopedPolicyOverride use(strict);
    // Strict separates the two uses: MD5 is allowed for reading, so old files still open, and
    // denied for writing, so the same revisions cannot be saved.
    EXPECT_TRUE(open_security_handler(base_encrypt(2, 3), {}));
    for (Algorithm a : {Algorithm::Rc4_40, Algorithm::Rc4_128, Algorithm::Aes128}) {
      auto save = build_encryption_for_save("u", "o", -4, true, a, {});
      ASSERT_FALSE(save);
      EXPECT_EQ(error_text(save.error()),
                fmt::format("Invalid PDF: active crypto SecurityPolicy (mode=strict) forbids writing PDF Standard "
                            "Security R={} (R≤4 requires MD5; denied for write). Use Algorithm::Aes256 (R=6) or set a "
                            "'compat' crypto policy.",
                            cipher_parameters(a).r));
    }
    EXPECT_TRUE(build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, {}));
  }
}

// ---- Passwords ------------------------------------------------------------------

TEST(SecurityPasswords, KeyLengthAndUserEntryPrefix) {
  struct Case {
    std::int64_t v;
    std::optional<std::int64_t> length;
    std::uint32_t n;
  };
  // For V 2 the length is given in bits and divided by 8, so 40 gives 5 and 256 gives 32. The
  // other rows leave /Length out and get the size that goes with their version: 5 for V 1, 16 for
  // V 4 and 32 for V 5.
  for (const Case& c : {Case{1, std::nullopt, 5}, Case{2, 40, 5}, Case{2, 256, 32}, Case{5, std::nullopt, 32},
                        Case{4, std::nullopt, 16}}) {
    Object value = base_encrypt(c.v, 3);
    if (c.length) value = with(std::move(value), "Length", Object::integer(*c.length));
    EXPECT_EQ(key_length_bytes(*parse_encrypt_dict(value)), c.n);
  }
  // /Length 256 with V 2: the key is still 16 bytes.
  auto k = md5_key_derivation(pw("a"), test::repeat(1, 32), -4, {}, 3, 32, true);
  // An MD5 digest has 16 bytes, so a request for 32 is capped there.
  EXPECT_EQ(k->size(), 16u);

  // Only the first 16 bytes of /U are compared.
  const auto id = id_00_0f();
  auto saved = build_encryption_for_save("u", "o", -4, true, Algorithm::Rc4_128, id);
  EncryptDict d = saved->dictionary;
  // Overwrites the filler half of /U. Authentication must still succeed, because other writers may
  // put different bytes there.
  for (std::size_t i = 16; i < 32; ++i) d.u[i] = 0xAA;
  SecurityHandler h = open_saved(d, id);
  EXPECT_EQ(authenticate_password(h, pw("u")), true);
  // With 15 bytes the compared part is incomplete. That counts as a wrong password and not as an
  // error.
  d.u.resize(15);
  SecurityHandler short_u = open_saved(d, id);
  EXPECT_EQ(authenticate_password(short_u, pw("u")), false);
}

TEST(SecurityPasswords, WrongPasswordKeepsAnEarlierKey) {
  const auto id = id_00_0f();
  auto saved = build_encryption_for_save("u", "o", -4, true, Algorithm::Rc4_128, id);
  SecurityHandler h = open_saved(saved->dictionary, id);
  ASSERT_EQ(authenticate_password(h, pw("u")), true);
  // Taken before the second attempt, so the comparison would notice if a failed password changed
  // or cleared the stored key.
  const SecretBytes key = *h.file_key;
  EXPECT_EQ(authenticate_password(h, pw("wrong")), false);
  ASSERT_TRUE(h.file_key);
  EXPECT_EQ(*h.file_key, key);
}

TEST(SecurityPasswords, Revision6ShortEntriesAndMissingUe) {
  auto saved = build_encryption_for_save("user", "owner", -4, true, Algorithm::Aes256, {});
  ASSERT_TRUE(saved);
  EncryptDict no_ue = saved->dictionary;
  // /U alone can confirm the user password, but the file key is wrapped in /UE. Without it the
  // user route cannot finish, while the owner route unwraps the key from /OE.
  no_ue.ue.reset();
  SecurityHandler h = open_saved(no_ue, {});
  EXPECT_EQ(authenticate_password(h, pw("user")), false);
  EXPECT_EQ(authenticate_password(h, pw("owner")), true);
  EncryptDict short_u = saved->dictionary;
  // The owner hash covers the full 48 bytes of /U, so losing a single byte defeats the owner
  // password along with the user password.
  short_u.u.resize(47);
  SecurityHandler s = open_saved(short_u, {});
  EXPECT_EQ(authenticate_password(s, pw("user")), false);
  EXPECT_EQ(authenticate_password(s, pw("owner")), false);
}

TEST(SecurityPasswords, PreparationAndTruncation) {
  // SASLprep maps non-ASCII spaces to SPACE and drops soft hyphens.
  EXPECT_EQ(prepare_utf8_password(bytes_of("a\xC2\xA0" "b\xC2\xAD" "c")).to_vector(), bytes_of("a bc"));
  // Ligature folded by NFKC.
  EXPECT_EQ(prepare_utf8_password(bytes_of("\xEF\xAC\x81")).to_vector(), bytes_of("fi"));
  // Not UTF-8, or refused by the profile (a control character): bytes unchanged.
  EXPECT_EQ(prepare_utf8_password(bytes_of("\xFF\xFE")).to_vector(), bytes_of("\xFF\xFE"));
  EXPECT_EQ(prepare_utf8_password(bytes_of("a\x07")).to_vector(), bytes_of("a\x07"));

  std::string ascii(200, 'a');
  EXPECT_EQ(truncate_password_127(byte_view(ascii)).size(), 127u);
  std::string multi(126, 'a');
  multi += "\xC3\xA9\xC3\xA9";  // é starts at 126: the byte at 127 continues it
  // Cutting at 127 would split the first é, whose two bytes sit at 126 and 127. The cut moves back
  // to 126 so that the result remains valid UTF-8.
  EXPECT_EQ(truncate_password_127(byte_view(multi)).size(), 126u);
  EXPECT_EQ(truncate_password_127(byte_view(std::string(127, 'b'))).size(), 127u);

  // A 200-byte password opens a revision 6 file saved with its first 127 bytes.
  auto saved = build_encryption_for_save(std::string(127, 'p'), "owner", -4, true, Algorithm::Aes256, {});
  SecurityHandler h = open_saved(saved->dictionary, {});
  // The attempt is shortened to 127 bytes in the same way as on saving. If just one side did so,
  // long passwords would lock their owner out.
  EXPECT_EQ(authenticate_password(h, byte_view(std::string(200, 'p'))), true);
  // A password saved with a no-break space opens with a plain space.
  auto spaced = build_encryption_for_save("a\xC2\xA0" "b", "owner", -4, true, Algorithm::Aes256, {});
  SecurityHandler hs = open_saved(spaced->dictionary, {});
  EXPECT_EQ(authenticate_password(hs, pw("a b")), true);
}

// Revision 5 checks with one SHA-256 where revision 6 iterates.
TEST(SecurityPasswords, Revision5SingleSha256) {
  const auto key = test::repeat(0x5c, 32);
  const auto uvs = test::repeat(1, 8), uks = test::repeat(2, 8), ovs = test::repeat(3, 8), oks = test::repeat(4, 8);
  // The file key is wrapped with an all-zero IV, as the format lays down for /UE and /OE. Each
  // wrapping key is derived from its own salt.
  const std::array<std::uint8_t, 16> iv{};
  // Builds one 48-byte entry and its wrapped key. The validation salt goes into the stored hash
  // and the key salt into the wrapping key, so confirming a password and unwrapping the key use
  // separate digests. The user argument is empty for /U and holds the finished /U for /O.
  auto entry = [&](std::string_view password, const std::vector<std::uint8_t>& vs, const std::vector<std::uint8_t>& ks,
                   ByteView user) {
    std::vector<std::uint8_t> out = crypto::digest(HashAlgorithm::Sha256, {pw(password), vs, user}).to_vector();
    out.insert(out.end(), vs.begin(), vs.end());
    out.insert(out.end(), ks.begin(), ks.end());
    auto wrap_key = crypto::digest(HashAlgorithm::Sha256, {pw(password), ks, user});
    return std::pair(out, *aes256_cbc_encrypt_raw_gated(wrap_key.span(), iv, key));
  };
  auto [u, ue] = entry("alice", uvs, uks, {});
  // The owner hashes include the whole /U entry, so the user entry has to be complete first.
  auto [o, oe] = entry("boss", ovs, oks, u);
  Object value = with(with(with(with(base_encrypt(5, 5), "U", Object::string(std::string(u.begin(), u.end()))), "UE",
                                Object::string(std::string(ue.begin(), ue.end()))),
                           "O", Object::string(std::string(o.begin(), o.end()))),
                      "OE", Object::string(std::string(oe.begin(), oe.end())));
  for (const char* password : {"alice", "boss"}) {
    auto h = open_security_handler(value, {});
    ASSERT_TRUE(h);
    ASSERT_EQ(authenticate_password(*h, pw(password)), true) << password;
    EXPECT_EQ(h->file_key->to_vector(), key);
  }
  auto h = open_security_handler(value, {});
  EXPECT_EQ(authenticate_password(*h, pw("mallory")), false);
  // The same entries read as revision 6 do not match.
  auto r6 = open_security_handler(with(value, "R", Object::integer(6)), {});
  // The entries are the same and just /R differs. Revision 6 hashes the password differently, so
  // the stored check value no longer matches and the answer is a plain no.
  EXPECT_EQ(authenticate_password(*r6, pw("alice")), false);
}

// The hash has to be repeatable for the same input and must change with the salt. The third
// argument, which takes the 48 bytes of /U in the owner case, has to count as well.
TEST(SecurityPasswords, HashR6IsDeterministicAndSaltBound) {
  const auto salt = test::repeat(0x11, 8);
  auto a = hash_r6(pw("user"), salt, {});
  auto b = hash_r6(pw("user"), salt, {});
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == hash_r6(pw("user"), test::repeat(0x12, 8), {}));
  EXPECT_FALSE(a == hash_r6(pw("user"), salt, test::repeat(0, 48)));
}

TEST(SecurityPasswords, ProviderRefusalsInTheOwnerStep) {
  const auto id = id_00_0f();
  // The file is saved and opened before the override is installed, so the refusals can come from
  // authentication alone.
  auto saved = build_encryption_for_save("u", "o", -4, true, Algorithm::Rc4_128, id);
  SecurityHandler h = open_saved(saved->dictionary, id);
  TestProvider provider;
  crypto::ScopedProviderOverride use(provider);
  // The override refers to the provider object itself, so flags changed later in this test take
  // effect on the next call.
  provider.refuse_md5 = true;
  auto md5 = authenticate_password(h, pw("o"));
  // A refusal is an error and not false, so a caller does not mistake a disallowed algorithm for a
  // wrong password.
  ASSERT_FALSE(md5);
  EXPECT_EQ(error_text(md5.error()),
            "Invalid PDF: MD5 key derivation is not permitted by the active crypto policy/provider (ISO 32000-1 "
            "§7.6.3 Standard Security Handler, R≤4): hash algorithm 'md5' not permitted by active CryptoProvider: "
            "not approved");
  // The empty password skips the owner step: a plain "no".
  EXPECT_EQ(authenticate_password(h, pw("")), false);
  // MD5 has to work again before RC4 is refused. The owner step derives its key with MD5 first and
  // would otherwise stop there without reaching RC4.
  provider.refuse_md5 = false;
  provider.refuse_rc4 = true;
  auto rc4 = authenticate_password(h, pw("o"));
  ASSERT_FALSE(rc4);
  EXPECT_EQ(error_text(rc4.error()),
            "Invalid PDF: RC4 rejected by active CryptoProvider 'test-fips': symmetric cipher algorithm 'rc4' not "
            "permitted by active CryptoProvider: not approved. RC4 is required for PDF Standard Security R≤4. "
            "Re-encrypt at R=6 (AES-256) or build pdf_kolim without the 'fips' feature so the default 'default' "
            "provider stays active.");
  // Neither the errors nor the plain no may leave a key behind on the handler.
  EXPECT_FALSE(h.file_key);
}

TEST(SecurityPasswords, Rc4GateTexts) {
  // The gate turns the provider's input error into a PDF error with its own wording, which differs
  // from the message of the bare cipher call.
  auto r = rc4_transform_gated({}, bytes_of("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(error_text(r.error()), "Invalid PDF: RC4 invalid input: RC4 key must be 1..=256 bytes");
  EXPECT_EQ(*rc4_transform_gated(bytes_of("k"), *rc4_transform_gated(bytes_of("k"), bytes_of("abc"))),
            bytes_of("abc"));
}

// ---- Decryption ------------------------------------------------------------------

SecurityHandler handler_with(Algorithm algorithm, std::vector<std::uint8_t> key) {
  SecurityHandler h;
  // Both ciphers are set alike, so either target gives the same result unless a test changes one
  // of them.
  h.algorithm = h.string_algorithm = algorithm;
  // Storing a key directly puts the handler in the state that follows a successful authentication,
  // without needing a dictionary or a password.
  h.file_key = SecretBytes(std::move(key));
  return h;
}

TEST(SecurityDecrypt, FailuresAndEdgeLengths) {
  for (Algorithm a : {Algorithm::None, Algorithm::Rc4_40, Algorithm::Rc4_128, Algorithm::Aes128, Algorithm::Aes256}) {
    // With no file key each algorithm is refused, even None, which would not use a key. The check
    // therefore comes before the cipher is chosen and before the data length is looked at.
    SecurityHandler h;
    h.algorithm = a;
    auto r = decrypt_object_data(h, {}, 1, 0, CryptTarget::Stream);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "Invalid PDF: Not authenticated");
  }
  struct Case {
    Algorithm algorithm;
    std::size_t key_bytes;
    std::size_t data_bytes;
    const char* error;  // null: succeeds with empty output
  };
  const Case cases[] = {
      {Algorithm::Aes256, 32, 16, nullptr},
      {Algorithm::Aes256, 32, 15, "Invalid PDF: AES encrypted data too short"},
      {Algorithm::Aes256, 32, 20,
       "Invalid PDF: AES-256 decryption failed: AES-CBC ciphertext must be a 16-byte multiple"},
      {Algorithm::Aes256, 16, 32, "Invalid PDF: AES-256 file key too short: 16 bytes (need 32)"},
      {Algorithm::Aes128, 16, 16, nullptr},
      {Algorithm::Aes128, 16, 15, "Invalid PDF: AES encrypted data too short"},
      {Algorithm::Aes128, 5, 32, "Invalid PDF: AES-128 object key too short: 10 bytes (need 16)"},
      {Algorithm::Aes128, 16, 32, "Invalid PDF: AES-128 decryption failed: AES-CBC PKCS#7 padding invalid"},
  };
  // Sixteen bytes are an IV with nothing after it, which gives empty output, while 20 bytes leave
  // a partial block of 4. A 5-byte file key yields a 10-byte object key, hence that number in the
  // AES-128 message. In the last row the length is fine, but the decrypted block does not end in
  // valid padding.
  for (const auto& c : cases) {
    SecurityHandler h = handler_with(c.algorithm, test::repeat(9, c.key_bytes));
    auto r = decrypt_object_data(h, test::repeat(0, c.data_bytes), 5, 0, CryptTarget::Stream);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_TRUE(r->empty());
    } else {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(error_text(r.error()), c.error);
    }
  }
}

TEST(SecurityDecrypt, ObjectKeysDependOnNumberExceptForAes256) {
  // Two full blocks, so a wrong object key has real content to garble.
  const auto data = test::repeat(0x42, 32);
  struct Case {
    Algorithm algorithm;
    std::size_t key_bytes;
    bool differs;
  };
  for (const Case& c : {Case{Algorithm::Rc4_40, 5, true}, Case{Algorithm::Rc4_128, 16, true},
                        Case{Algorithm::Aes128, 16, true}, Case{Algorithm::Aes256, 32, false}}) {
    std::vector<std::uint8_t> key(c.key_bytes, 3);
    SecurityHandler h = handler_with(c.algorithm, key);
    EncryptionWriteHandler w{SecretBytes(std::span<const std::uint8_t>(key)), true, c.algorithm};
    // The data is encrypted for object 5 and then read back as object 5 and as object 6. AES-256
    // uses the file key directly for every object, so there both reads succeed.
    auto stored = encrypt_with_key(c.algorithm, compute_object_key(w, 5, 0).span(), data);
    auto as5 = decrypt_object_data(h, *stored, 5, 0, CryptTarget::Stream);
    auto as6 = decrypt_object_data(h, *stored, 6, 0, CryptTarget::Stream);
    ASSERT_TRUE(as5);
    EXPECT_EQ(*as5, data);
    // A wrong key shows in two ways: RC4 returns garbled bytes, while AES can also fail on the
    // padding. Either counts as different.
    EXPECT_EQ(!as6 || *as6 != data, c.differs) << algorithm_name(c.algorithm);
  }
  // Only the low 3 bytes of the number and 2 of the generation count.
  EncryptionWriteHandler w{SecretBytes(test::repeat(1, 16)), true, Algorithm::Rc4_128};
  // 0x01020304 and 0x00020304 share the low bytes 02 03 04, so their object keys are equal.
  EXPECT_EQ(compute_object_key(w, 0x01020304, 0), compute_object_key(w, 0x00020304, 0));
  SecurityHandler h = handler_with(Algorithm::Rc4_128, test::repeat(1, 16));
  auto stored = *encrypt_with_key(Algorithm::Rc4_128, compute_object_key(w, 0x020304, 0).span(), data);
  // Generation 65536 is 0x10000, whose low two bytes are zero, so it acts as generation 0.
  EXPECT_EQ(*decrypt_object_data(h, stored, 0x01020304, 65536, CryptTarget::Stream), data);
  // A 32-byte key under RC4 still gives a 16-byte object key.
  EncryptionWriteHandler long_key{SecretBytes(test::repeat(1, 32)), true, Algorithm::Rc4_128};
  // The object key is the file key length plus 5, capped at 16: 32 + 5 is cut to 16, and 5 + 5
  // gives 10.
  EXPECT_EQ(compute_object_key(long_key, 1, 0).size(), 16u);
  EncryptionWriteHandler short_key{SecretBytes(test::repeat(1, 5)), true, Algorithm::Rc4_40};
  EXPECT_EQ(compute_object_key(short_key, 1, 0).size(), 10u);
}

TEST(SecurityDecrypt, StringsFollowTheirOwnCryptFilter) {
  // A file may leave its streams in the clear and still encrypt its strings, and the target
  // argument selects which of the two ciphers applies. The key is set although streams need none,
  // because decryption is refused without one.
  SecurityHandler h = handler_with(Algorithm::None, test::repeat(2, 16));
  h.string_algorithm = Algorithm::Aes128;
  const auto data = bytes_of("clear stream data");
  EXPECT_EQ(*decrypt_object_data(h, data, 3, 0, CryptTarget::Stream), data);
  EncryptionWriteHandler w{SecretBytes(test::repeat(2, 16)), true, Algorithm::Aes128};
  auto stored = *encrypt_with_key(Algorithm::Aes128, compute_object_key(w, 3, 0).span(), bytes_of("title"));
  EXPECT_EQ(*decrypt_object_data(h, stored, 3, 0, CryptTarget::String), bytes_of("title"));
}

TEST(SecurityDecrypt, LogLinesCarryNoSecrets) {
  // Installed before the first save, so the lines written while building and opening are searched
  // as well as those from authentication.
  platform::log::CaptureSink logs;
  const auto id = id_00_0f();
  for (Algorithm a : {Algorithm::Rc4_128, Algorithm::Aes256}) {
    auto saved = build_encryption_for_save("hunter2pass", "ownerpass", -4, true, a, id);
    SecurityHandler h = open_saved(saved->dictionary, id);
    EXPECT_EQ(authenticate_password(h, pw("ownerpass")), true);
    EXPECT_EQ(authenticate_password(h, pw("guessword")), false);
    // The key is searched for as hex, the form in which a byte dump would be likely to show it.
    // The wrong password before it does not matter, since a failed attempt keeps the earlier key.
    const std::string key_hex = hex(h.file_key->span());
    // Messages pile up over both algorithms, so the second round searches the lines of the first
    // again.
    for (const auto& m : logs.messages()) {
      for (const char* secret : {"hunter2pass", "ownerpass", "guessword"}) EXPECT_EQ(m.find(secret), std::string::npos) << m;
      EXPECT_EQ(m.find(key_hex), std::string::npos) << m;
    }
  }
}

// ---- Real file ----------------------------------------------------------------------

std::string read_fixture(const char* relative) {
  // A missing file is not an error here. The stream then reads nothing, the result is empty, and
  // the caller skips its test.
  std::ifstream in(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SecurityFixture, LibreOfficeWriterPasswordOpens) {
  const std::string file = read_fixture("pdf/005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  if (file.empty()) GTEST_SKIP() << "shared fixtures not present";
  // The /Encrypt object and the first /ID string, read straight off the file.
  const std::size_t trailer = file.rfind("trailer");
  ASSERT_NE(trailer, std::string::npos);
  const std::size_t enc_ref = file.find("/Encrypt", trailer);
  ASSERT_NE(enc_ref, std::string::npos);
  // Eight is the length of "/Encrypt", so parsing starts at the reference that follows the name.
  auto ref = parse_pdf_object(std::string_view(file).substr(enc_ref + 8));
  ASSERT_TRUE(ref && ref->object.is_reference());
  // The leading line break keeps the header of object 5 from matching inside that of object 15.
  const std::string header = fmt::format("\n{} {} obj", ref->object.as_reference()->id, ref->object.as_reference()->gen);
  const std::size_t obj = file.find(header);
  ASSERT_NE(obj, std::string::npos);
  auto encrypt = parse_pdf_object(std::string_view(file).substr(obj + header.size()));
  ASSERT_TRUE(encrypt);
  auto ids = parse_pdf_object(std::string_view(file).substr(file.find("/ID", trailer) + 3));
  ASSERT_TRUE(ids && ids->object.as_array());
  // The first identifier string feeds the key derivation. It can be read as it stands, because /ID
  // and the /Encrypt entries are not themselves encrypted.
  const std::string first_id = *(*ids->object.as_array())[0].as_string();

  auto open = [&] {
    auto h = open_security_handler(encrypt->object, {first_id.begin(), first_id.end()});
    EXPECT_TRUE(h);
    return std::move(*h);
  };
  SecurityHandler h = open();
  EXPECT_EQ(h.algorithm, Algorithm::Rc4_128);
  // Failed attempts have to leave the handler usable, as the correct password is tried on the same
  // one.
  EXPECT_EQ(authenticate_password(h, pw("")), false);
  EXPECT_EQ(authenticate_password(h, pw("wrongpassword")), false);
  ASSERT_EQ(authenticate_password(h, pw("openpassword")), true);

  // Its page content decrypts to a zlib stream.
  const std::size_t flate = file.find("/Filter/FlateDecode");
  ASSERT_NE(flate, std::string::npos);
  const std::size_t obj_start = file.rfind(" obj", flate);
  // Steps back from " obj" to the start of its line, where the object number and generation stand.
  const std::size_t line = file.rfind('\n', obj_start);
  unsigned number = 0, generation = 0;
  // Both numbers go into the RC4 object key, so a misread header would make the decrypted bytes
  // meaningless.
  ASSERT_EQ(std::sscanf(file.c_str() + line + 1, "%u %u obj", &number, &generation), 2);
  auto stream = parse_pdf_object(std::string_view(file).substr(obj_start + 4));
  ASSERT_TRUE(stream && stream->object.is_stream());
  auto plain = decrypt_object_data(h, stream->object.as_stream()->data.span(), number, generation, CryptTarget::Stream);
  ASSERT_TRUE(plain);
  ASSERT_GE(plain->size(), 2u);
  // 0x78 is the usual first byte of a zlib stream: deflate with a 32 KiB window. The two header
  // bytes read as one big-endian number must also divide by 31, for example 0x789C = 30876 = 31 *
  // 996, so a wrong key is unlikely to pass both checks.
  EXPECT_EQ((*plain)[0], 0x78);
  EXPECT_EQ(((*plain)[0] * 256 + (*plain)[1]) % 31, 0);
}

// ---- Inventory after a legacy open, in a fresh process -----------------------------------

int inventory_after_r3_child() {
  // Each step returns its own number, and the exit code of the child shows which step failed. The
  // order matters because the record can only grow: the empty checks come first and the legacy
  // open last.
  if (!observed_algorithms().empty()) return 1;
  if (crypto_cbom().find("\"components\":[]") == std::string::npos) return 2;
  auto saved_aes = build_encryption_for_save("u", "o", -4, true, Algorithm::Aes256, {});
  SecurityHandler aes = open_saved(saved_aes->dictionary, {});
  if (!observed_algorithms().empty()) return 3;  // AES-256 records nothing
  // The entries are filled in by hand from the revision 3 vector, so the one legacy operation in
  // this process is the open itself and not a save before it.
  EncryptDict r3;
  r3.filter = "Standard";
  r3.v = 2;
  r3.r = 3;
  r3.length = 128;
  r3.p = -4;
  r3.o = unhex("566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5");
  r3.u = unhex("36abf419f6a4696788160b0259a1f80c00000000000000000000000000000000");
  auto h = open_security_handler(write_encrypt_dict(r3), id_00_0f());
  // That vector was made with an empty user password, the same identifier and permissions of -4.
  // All of these have to match here for authentication to succeed.
  if (!h || *authenticate_password(*h, pw("")) != true) return 4;
  // The comparison is with the whole list, so any further algorithm in the record fails it as
  // well.
  if (observed_algorithms() != std::vector<CryptoAlgorithm>{CryptoAlgorithm::Md5}) return 5;
  const std::string doc = crypto_cbom();
  const std::string component =
      R"("components":[{"bom-ref":"crypto/algorithm/md5","cryptoProperties":{"algorithmProperties":)"
      R"({"certificationLevel":["none"],"classicalSecurityLevel":0,"nistQuantumSecurityLevel":0,"primitive":"hash"},)"
      R"("assetType":"algorithm"},"name":"md5","type":"cryptographic-asset"}],"metadata":{"timestamp":")";
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test. The timestamp after the prefix varies and is checked by its shape.
  if (doc.rfind(R"({"bomFormat":"CycloneDX",)" + component, 0) != 0) return 6;
  // Thirteen is the length of the quoted key, the colon and the opening quote, so this points at
  // the first character of the timestamp.
  const std::size_t ts = doc.find("\"timestamp\":\"") + 13;
  const std::string timestamp = doc.substr(ts, doc.find('"', ts) - ts);
  // The shortest form, without a fraction, has 25 characters: 19 for date and time and 6 for the
  // offset.
  if (timestamp.size() < 25 || timestamp.substr(timestamp.size() - 6) != "+00:00") return 7;
  if (!doc.ends_with(R"(}]}},"specVersion":"1.6"})")) return 8;
  if (crypto_inventory() != "md5") return 9;
  return 0;
}

TEST(SecurityInventoryProcess, OpeningRevision3RecordsExactlyMd5) {
  // A fresh run of the binary is essential here, because earlier tests in this process have
  // already used MD5 and the record cannot be cleared.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(inventory_after_r3_child()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pdf_kolim
