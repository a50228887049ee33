/*
 * Holds the algorithm table, the security policy with its text form, and the record of algorithms
 * used by the process. A policy text is split and checked by parse, and allows then answers each
 * query from an explicit override or from the algorithm's level against the policy's minimum. The
 * active policy is fixed once, by whichever comes first of setting it and reading it. Use records
 * are bits in one atomic word that only grows, and the inventory reads them back as a list.
 */
#include <pdf_kolim/crypto_inventory.h>
#include <pdf_kolim/crypto_policy.h>

#include <atomic>
#include <mutex>

#include <fmt/format.h>

namespace pdf_kolim {

namespace {

// The token used in policy texts and inventories, with the primitive, classical security level in
// bits and certification level.
struct AlgorithmRow {
  std::string_view id;
  CryptoAlgorithmInfo info;
};

// Indexed by the numeric value of CryptoAlgorithm, so the rows must keep the enumerators' order; a
// row out of place would give an algorithm another one's name and level.
constexpr std::array<AlgorithmRow, kCryptoAlgorithmCount> kAlgorithms{{
    {"md5", {"hash", 0, "none"}},
    {"sha1", {"hash", 0, "none"}},
    {"sha256", {"hash", 128, "fips140-3"}},
    {"sha384", {"hash", 192, "fips140-3"}},
    {"sha512", {"hash", 256, "fips140-3"}},
    {"rc4", {"stream-cipher", 0, "none"}},
    {"aes128", {"block-cipher", 128, "fips140-3"}},
    {"aes256", {"block-cipher", 256, "fips140-3"}},
    {"rsa-pkcs1-sha1", {"signature", 0, "none"}},
    {"rsa-pkcs1-sha256", {"signature", 128, "fips140-3"}},
    {"rsa-pkcs1-sha384", {"signature", 192, "fips140-3"}},
    {"rsa-pkcs1-sha512", {"signature", 256, "fips140-3"}},
    {"rsa-pss-sha256", {"signature", 128, "fips140-3"}},
    {"rsa-pss-sha384", {"signature", 192, "fips140-3"}},
    {"rsa-pss-sha512", {"signature", 256, "fips140-3"}},
    {"ecdsa-p256-sha256", {"signature", 128, "fips140-3"}},
    {"ecdsa-p384-sha384", {"signature", 192, "fips140-3"}},
    {"ml-dsa-44", {"signature", 128, "fips140-3"}},
    {"ml-dsa-65", {"signature", 192, "fips140-3"}},
    {"ml-dsa-87", {"signature", 256, "fips140-3"}},
    {"ml-kem-512", {"kdf", 128, "fips140-3"}},
    {"ml-kem-768", {"kdf", 192, "fips140-3"}},
    {"ml-kem-1024", {"kdf", 256, "fips140-3"}},
}};

// Both arrays are indexed by the value of PolicyMode and must stay in step with it and with each
// other. parse also turns a position in the names back into a mode.
constexpr std::array<std::string_view, 5> kModeNames{"compat", "strict", "fips-strict", "cnsa2", "pqc-ready"};
constexpr std::array<std::uint16_t, 5> kModeBits{0, 128, 128, 192, 128};

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of a UTF-8 sequence judged by its lead byte; 0 for a continuation byte or another byte
// that cannot start one, which makes trim stop.
std::size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The caller must make sure len is 1 to 4 and that many bytes are present. Continuation bytes are
// masked without being checked. For C2 A0 the result is (2 << 6) | 0x20 = 0xA0, a no-break space.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t len) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  switch (len) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    std::size_t len = utf8_len(static_cast<unsigned char>(s[0]));
    if (len == 0 || len > s.size() || !is_white_space(decode_at(s, 0, len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Walks back over at most three continuation bytes to find the lead of the last character. For
    // E3 80 80 it goes from index 2 to 0, and the three bytes decode to U+3000, which is trimmed.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    std::size_t len = utf8_len(static_cast<unsigned char>(s[start]));
    // The sequence must end exactly at the end of the text; a truncated or stray tail is left in
    // place instead of being cut in the middle.
    if (len == 0 || start + len != s.size() || !is_white_space(decode_at(s, start, len))) break;
    s.remove_suffix(len);
  }
  return s;
}

// Empty until g_policy_once has run, so it may be dereferenced only after a call_once on that
// flag.
std::optional<SecurityPolicy>& policy_slot() {
  static std::optional<SecurityPolicy> slot;
  return slot;
}
std::once_flag g_policy_once;
// One bit per algorithm, at the position of its enumerator value; 64 bits therefore limit how many
// algorithms can be tracked.
std::atomic<std::uint64_t> g_observed{0};

}  // namespace

std::string_view crypto_algorithm_id(CryptoAlgorithm algorithm) {
  return kAlgorithms[static_cast<std::size_t>(algorithm)].id;
}

// The match is exact and case-sensitive, so callers trim first and "MD5" is not found.
std::optional<CryptoAlgorithm> crypto_algorithm_from_id(std::string_view id) {
  for (std::size_t i = 0; i < kAlgorithms.size(); ++i)
    if (kAlgorithms[i].id == id) return static_cast<CryptoAlgorithm>(i);
  return std::nullopt;
}

const std::array<CryptoAlgorithm, kCryptoAlgorithmCount>& all_crypto_algorithms() {
  static const auto all = [] {
    std::array<CryptoAlgorithm, kCryptoAlgorithmCount> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<CryptoAlgorithm>(i);
    return a;
  }();
  return all;
}

CryptoAlgorithmInfo crypto_algorithm_info(CryptoAlgorithm algorithm) {
  return kAlgorithms[static_cast<std::size_t>(algorithm)].info;
}

std::string_view crypto_use_name(CryptoUse use) { return use == CryptoUse::Read ? "read" : "write"; }

std::string_view policy_mode_name(PolicyMode mode) { return kModeNames[static_cast<std::size_t>(mode)]; }

std::uint16_t policy_mode_min_classical_bits(PolicyMode mode) { return kModeBits[static_cast<std::size_t>(mode)]; }

// The minimum is copied into the policy because allows compares against that field, not against
// the mode's table entry.
SecurityPolicy SecurityPolicy::with_mode(PolicyMode mode) {
  SecurityPolicy p;
  p.mode = mode;
  p.min_classical_bits = policy_mode_min_classical_bits(mode);
  return p;
}

// Reads a mode followed by optional clauses, as in "strict; allow:md5@write; deny:aes128@read".
// White space around each token is ignored. The first bad piece ends the parse with an error, so a
// partly read policy is never returned.
std::expected<SecurityPolicy, std::string> SecurityPolicy::parse(std::string_view text) {
  std::vector<std::string_view> pieces;
  // Splits at semicolons and pushes at least one piece even for empty text, which makes
  // pieces.front() below valid.
  for (std::size_t start = 0;;) {
    std::size_t semi = text.find(';', start);
    pieces.push_back(text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  const std::string_view mode_text = trim(pieces.front());
  if (mode_text.empty()) return std::unexpected(std::string("empty policy spec"));
  std::optional<PolicyMode> mode;
  for (std::size_t i = 0; i < kModeNames.size(); ++i)
    if (kModeNames[i] == mode_text) mode = static_cast<PolicyMode>(i);
  if (!mode)
    return std::unexpected(
        fmt::format("unknown mode '{}' (expected compat|strict|fips-strict|cnsa2|pqc-ready)", mode_text));

  SecurityPolicy policy = with_mode(*mode);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view clause = trim(pieces[i]);
    // Empty clauses are skipped, so a trailing or doubled semicolon does no harm.
    if (clause.empty()) continue;
    const std::size_t colon = clause.find(':');
    if (colon == std::string_view::npos)
      return std::unexpected(fmt::format("clause '{}' must be '<allow|deny>:<alg>@<use>'", clause));
    const std::string_view verb = trim(clause.substr(0, colon));
    const std::string_view rest = clause.substr(colon + 1);
    const std::size_t at = rest.find('@');
    if (at == std::string_view::npos)
      return std::unexpected(fmt::format("clause '{}' missing '@<read|write>'", clause));
    const std::string_view alg_token = rest.substr(0, at);
    const std::string_view use_token = rest.substr(at + 1);
    const auto algorithm = crypto_algorithm_from_id(trim(alg_token));
    if (!algorithm) return std::unexpected(fmt::format("unknown algorithm token '{}'", alg_token));
    CryptoUse use;
    if (trim(use_token) == "read")
      use = CryptoUse::Read;
    else if (trim(use_token) == "write")
      use = CryptoUse::Write;
    else
      return std::unexpected(fmt::format("unknown use token '{}' (expected read|write)", use_token));
    bool deny;
    if (verb == "deny")
      deny = true;
    else if (verb == "allow")
      deny = false;
    else
      return std::unexpected(fmt::format("unknown verb '{}' (expected allow|deny)", verb));
    // The stored value is true for deny. A later clause for the same algorithm and use replaces an
    // earlier one, so "allow:md5@read;deny:md5@read" ends as a deny.
    policy.overrides[{*algorithm, use}] = deny;
  }
  return policy;
}

// Writes the syntax that parse reads, with overrides in the container's order. The minimum level
// is not written; parse derives it again from the mode.
std::string SecurityPolicy::format() const {
  std::string out(policy_mode_name(mode));
  for (const auto& [key, deny] : overrides)
    out += fmt::format(";{}:{}@{}", deny ? "deny" : "allow", crypto_algorithm_id(key.first),
                       crypto_use_name(key.second));
  return out;
}

bool SecurityPolicy::allows(CryptoAlgorithm algorithm, CryptoUse use) const {
  // An override is looked up by the exact pair of algorithm and use and is settled before levels
  // are compared: deny:aes256@write refuses the write under compat, although 256 is far above its
  // minimum of 0.
  if (auto it = overrides.find({algorithm, use}); it != overrides.end())
    return !it->second && mode != PolicyMode::FipsStrict;
  // An algorithm below the mode's minimum level may still be read (never
  // under fips-strict) but not written; for MD5 (level 0) this gives read
  // everywhere but fips-strict and write only under compat.
  if (crypto_algorithm_info(algorithm).classical_security_level >= min_classical_bits) return true;
  // Only algorithms below the minimum get here. Under cnsa2, with a minimum of 192, AES-128 at 128
  // may be read but not written; under fips-strict neither is allowed.
  if (use == CryptoUse::Read) return mode != PolicyMode::FipsStrict;
  return false;
}

// The first call settles the default policy if none was set before, after which set_active_policy
// has no effect. The returned reference stays valid and unchanged because the slot is written only
// once.
const SecurityPolicy& active_policy() {
  std::call_once(g_policy_once, [] { policy_slot() = SecurityPolicy{}; });
  return *policy_slot();
}

// Returns true only for the call that stored its policy. If another call set one, or active_policy
// has already run, the argument is dropped and the result is false.
bool set_active_policy(SecurityPolicy policy) {
  bool stored = false;
  std::call_once(g_policy_once, [&] {
    policy_slot() = std::move(policy);
    stored = true;
  });
  return stored;
}

void record_algorithm_use(CryptoAlgorithm algorithm) {
  // An atomic OR lets threads record at the same time without losing bits, and recording an
  // algorithm again changes nothing.
  g_observed.fetch_or(std::uint64_t{1} << static_cast<unsigned>(algorithm), std::memory_order_seq_cst);
}

std::uint64_t observed_algorithm_bits() { return g_observed.load(std::memory_order_seq_cst); }

// Walks the known algorithms rather than the bits, so the result is in enumerator order and bits
// beyond the last algorithm are ignored. Bits 0b101 give the first and third algorithms.
std::vector<CryptoAlgorithm> algorithms_from_bits(std::uint64_t bits) {
  std::vector<CryptoAlgorithm> out;
  for (auto a : all_crypto_algorithms())
    if (bits & (std::uint64_t{1} << static_cast<unsigned>(a))) out.push_back(a);
  return out;
}

std::vector<CryptoAlgorithm> observed_algorithms() { return algorithms_from_bits(observed_algorithm_bits()); }

}  // namespace pdf_kolim
