#pragma once
// Character-level string similarity under an optional time budget:
// unit-cost edit distance, Jaro, Jaro-Winkler, and close-match search.
// Operands are code points of valid UTF-8; no normalisation or case folding.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/deadline.h"

namespace krel {

// The deadline is tested before text positions 0, 1024, 2048, ... of the
// bit-parallel scan and after it, or after every row of the table.
std::expected<std::uint64_t, Expiry> levenshtein_with_deadline(std::string_view a, std::string_view b,
                                                               std::optional<double> deadline_ms);

// Jaro similarity in [0, 1]; the deadline's start is the caller's.
std::expected<double, Expiry> jaro_with_deadline(std::string_view a, std::string_view b, const Deadline& deadline);
// Jaro plus the Winkler prefix bonus (up to 4 code points, 0.1 each) when
// Jaro exceeds 0.7; both phases share one budget started by `deadline`.
std::expected<double, Expiry> jaro_winkler_with_deadline(std::string_view a, std::string_view b,
                                                         const Deadline& deadline);
inline std::expected<double, Expiry> jaro_winkler_with_deadline(std::string_view a, std::string_view b,
                                                                std::optional<double> deadline_ms) {
  return jaro_winkler_with_deadline(a, b, Deadline(deadline_ms));
}

// Indices of the candidates whose similarity ratio with `word` reaches
// `cutoff`, best first (ratio descending, then candidate text descending,
// then index), at most `n`.
std::expected<std::vector<std::size_t>, Expiry> close_matches_core(std::string_view word,
                                                                   std::span<const std::string_view> candidates,
                                                                   std::uint64_t n, double cutoff,
                                                                   std::optional<double> deadline_ms);

}  // namespace krel
