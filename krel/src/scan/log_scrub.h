#pragma once
// Log-text scrubbing: PostgreSQL DETAIL lines dropped, URL passwords and
// credential parameters masked with "***", secret tokens masked.
#include <array>
#include <string_view>

#include "text/text_result.h"

namespace krel {

// Rule names with their bits (bit = 1 << position).
inline constexpr std::array<std::string_view, 6> kLogRuleNames = {
    "pg_detail_lines", "uri_userinfo", "uri_query_creds", "libpq_conninfo_creds", "secret_tokens",
    "uri_query_creds_extended"};
inline constexpr unsigned kAllLogRules = 63;

// The selected rules in their fixed order, each over the previous output.
// Unchanged exactly when no rule fired (a rule that fires always gives a
// new text, even an equal one).
TextResult scrub_log_text_core(std::string_view text, unsigned rules);

}  // namespace krel
