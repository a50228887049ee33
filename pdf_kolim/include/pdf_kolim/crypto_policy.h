#pragma once
// The process-wide crypto policy and the record of algorithms used.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf_kolim {

// The order is the bit number in the observed record and the sort order of overrides.
enum class CryptoAlgorithm : std::uint8_t {
  Md5,
  Sha1,
  Sha256,
  Sha384,
  Sha512,
  Rc4,
  Aes128,
  Aes256,
  RsaPkcs1Sha1,
  RsaPkcs1Sha256,
  RsaPkcs1Sha384,
  RsaPkcs1Sha512,
  RsaPssSha256,
  RsaPssSha384,
  RsaPssSha512,
  EcdsaP256Sha256,
  EcdsaP384Sha384,
  MlDsa44,
  MlDsa65,
  MlDsa87,
  MlKem512,
  MlKem768,
  MlKem1024,
};
inline constexpr std::size_t kCryptoAlgorithmCount = 23;

std::string_view crypto_algorithm_id(CryptoAlgorithm algorithm);
std::optional<CryptoAlgorithm> crypto_algorithm_from_id(std::string_view id);
// Every algorithm in identifier order.
const std::array<CryptoAlgorithm, kCryptoAlgorithmCount>& all_crypto_algorithms();

enum class CryptoUse : std::uint8_t { Read = 0, Write = 1 };
std::string_view crypto_use_name(CryptoUse use);

enum class PolicyMode : std::uint8_t { Compat, Strict, FipsStrict, Cnsa2, PqcReady };
std::string_view policy_mode_name(PolicyMode mode);
std::uint16_t policy_mode_min_classical_bits(PolicyMode mode);

struct SecurityPolicy {
  PolicyMode mode = PolicyMode::Compat;
  std::uint16_t min_classical_bits = 0;
  // true = deny, false = allow; keys sort by algorithm, then read before write.
  std::map<std::pair<CryptoAlgorithm, CryptoUse>, bool> overrides;

  static SecurityPolicy with_mode(PolicyMode mode);
  // Text form: "<mode>[;<allow|deny>:<alg>@<read|write>]...".
  static std::expected<SecurityPolicy, std::string> parse(std::string_view text);
  std::string format() const;
  bool allows(CryptoAlgorithm algorithm, CryptoUse use) const;

  friend bool operator==(const SecurityPolicy&, const SecurityPolicy&) = default;
};

// The stored policy; the first read stores the default (compat) for good.
const SecurityPolicy& active_policy();
// Stores the policy when none is stored yet; false (policy discarded) otherwise.
bool set_active_policy(SecurityPolicy policy);

void record_algorithm_use(CryptoAlgorithm algorithm);
std::vector<CryptoAlgorithm> observed_algorithms();
// The observed record as one word (bit n = algorithm n), for single-read callers.
std::uint64_t observed_algorithm_bits();
std::vector<CryptoAlgorithm> algorithms_from_bits(std::uint64_t bits);

}  // namespace pdf_kolim
