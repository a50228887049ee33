#pragma once
// The api_keys rule of the PII scrubber: credentials of fourteen families
// found by their published prefixes (and a bearer JSON Web Token and PEM
// private-key blocks), each replaced by prefix, "~" and digest.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_result.h"

namespace krel {

inline constexpr std::size_t kKeyFamilyCount = 14;
// Family numbers are the positions in this list (the module's KEY_FAMILIES).
inline constexpr std::array<std::string_view, kKeyFamilyCount> kKeyFamilyNames = {
    "openai", "anthropic", "google", "fireworks", "modal", "github", "minted",
    "jwt",    "aws",       "xai",    "gcp_oauth", "pem",   "azure",  "gitlab"};
inline constexpr std::uint16_t kAllKeyFamilies = 0x3FFF;

enum class TailClass : std::uint8_t { token, upper, base64 };

// One entry of the prefix table.
struct KeyPrefix {
  std::string_view prefix;
  std::uint8_t family;
  TailClass tail;
  std::uint8_t min_tail;
};
// The 45 entries in group order (a group shares the first byte).
extern const std::array<KeyPrefix, 45> kKeyPrefixes;

// A replacement made by a PII pass, in the coordinates of the text it
// scanned, and where the token's head (copied from the match) lies.
struct Substitution {
  std::size_t start;
  std::size_t end;
  std::size_t head_start;
  std::size_t head_len;
  std::size_t token_len;
  std::uint8_t kind;
};

struct KeyScanReport {
  std::vector<Substitution> substitutions;
  std::array<std::uint64_t, kKeyFamilyCount> skipped{};
};

// Replaces every credential whose family bit is in `mask`; others are left
// in place (and counted when `report` is given).
TextResult detect_pii_api_keys(std::string_view text, std::string_view salt, std::uint16_t mask,
                               KeyScanReport* report = nullptr);

}  // namespace krel
