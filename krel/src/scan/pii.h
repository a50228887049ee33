#pragma once
// PII scrubbing: credentials (the api_keys families), then e-mail
// addresses, then phone numbers, each pass over the previous one's output,
// every match replaced by a correlation token.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/correlation.h"
#include "scan/key_families.h"
#include "text/text_result.h"

namespace krel {

inline constexpr std::uint8_t kPiiEmailKind = 14;
inline constexpr std::uint8_t kPiiPhoneKind = 15;

struct PiiRules {
  bool email = true;
  bool phone = true;
  bool keys = true;
  std::uint16_t families = kAllKeyFamilies;
};

TextResult scrub_email_pass(std::string_view text, std::string_view salt, std::vector<Substitution>* records);
TextResult scrub_phone_pass(std::string_view text, std::string_view salt, std::vector<Substitution>* records);

TextResult scrub_pii_core(std::string_view text, const PiiRules& rules, std::string_view contact_salt,
                          std::string_view keys_salt);

struct PiiScrubReport {
  std::string text;              // always a new buffer
  std::vector<ScrubSpan> spans;  // input coordinates, sorted by start; may overlap
  std::uint64_t email_count = 0;
  std::uint64_t phone_count = 0;
  std::array<std::uint64_t, kKeyFamilyCount> replaced{};
  std::array<std::uint64_t, kKeyFamilyCount> skipped{};
};
PiiScrubReport scrub_pii_report_core(std::string_view text, const PiiRules& rules, std::string_view contact_salt,
                                     std::string_view keys_salt);

}  // namespace krel
