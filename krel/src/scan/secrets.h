#pragma once
// The secret scanner: AWS access key ids, Slack tokens, Stripe keys, GitHub
// tokens (and bare 40-hex legacy ones), PEM private-key blocks, each found
// by a hand-written grammar in one left-to-right pass.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/correlation.h"
#include "text/text_result.h"

namespace krel {

enum SecretKind : std::uint8_t {
  kAwsAccessKey = 0,
  kSlackToken = 1,
  kStripeLive = 2,
  kStripeTest = 3,
  kGithubToken = 4,
  kGithubLegacyToken = 5,
  kPemPrivateKey = 6,
};
inline constexpr std::array<std::string_view, 7> kSecretKindNames = {
    "aws_access_key", "slack_token", "stripe_live", "stripe_test", "github_token", "github_legacy_token",
    "pem_private_key"};

// Rule names and their bits, in bit order.
inline constexpr std::array<std::string_view, 5> kSecretRuleNames = {"aws_access_key", "slack_token", "stripe_key",
                                                                     "github_token", "pem_key"};
inline constexpr unsigned kAllSecretRules = 31;

// Spans in ascending order, never overlapping.
std::vector<ScrubSpan> find_secret_spans(std::string_view text, unsigned rules);
// The head of a kind's token: taken from the match, or a constant.
std::string_view token_head_for_kind(std::string_view text, std::size_t start, std::uint8_t kind);

// Every span replaced by its correlation token; unchanged when none.
TextResult scrub_secrets_core(std::string_view text, unsigned rules, std::string_view salt);

struct SecretScrubReport {
  std::string text;  // always a new buffer
  std::vector<ScrubSpan> spans;
  std::array<std::uint64_t, 7> counts{};
};
SecretScrubReport scrub_secrets_report_core(std::string_view text, unsigned rules, std::string_view salt);

// Every span of all five grammars replaced by "***"; unchanged when none.
TextResult mask_secret_spans(std::string_view text);

}  // namespace krel
