#pragma once
// Multi-pattern search and replacement: leftmost-longest, non-overlapping
// matches of literal patterns, with offsets in code points.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/aho_corasick.h"
#include "scan/limits.h"
#include "text/text_result.h"

namespace krel {

// (start, end, pattern index): code points of the text, end exclusive; the
// index is the lowest among identical patterns.
struct PatternMatch {
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t index;
};

// A pattern list compiled once; immutable and shared between threads.
struct CompiledPatternSet {
  platform::LeftmostLongest automaton;
  std::vector<std::string> patterns;  // in list order, duplicates kept
  std::size_t distinct = 0;
};
using SharedPatternSet = std::shared_ptr<const CompiledPatternSet>;

using ReplacementPairs = std::span<const std::pair<std::string_view, std::string_view>>;

// The matcher over `patterns` (none empty), or its build error.
std::expected<platform::LeftmostLongest, std::string> build_pattern_matcher(
    std::span<const std::string_view> patterns, std::size_t max_pattern_bytes = platform::kMaxPatternBytes);
std::expected<SharedPatternSet, std::string> compile_pattern_set(
    std::span<const std::string_view> patterns, std::size_t max_pattern_bytes = platform::kMaxPatternBytes);

std::vector<PatternMatch> find_pattern_matches(const platform::LeftmostLongest& matcher, std::string_view text);
std::expected<std::vector<PatternMatch>, std::string> find_patterns_core(std::span<const std::string_view> patterns,
                                                                         std::string_view text);
std::expected<std::size_t, std::string> count_matches_core(std::span<const std::string_view> patterns,
                                                           std::string_view text);

struct ReplaceOutcome {
  enum Kind { unchanged, replaced, too_large, reserve_failed } kind;
  std::string text;       // when replaced
  std::size_t size = 0;   // the computed output size, when refused
};
// Every match replaced by the value of its pattern (values by pattern
// index); the output is sized first and refused above `ceiling` bytes.
ReplaceOutcome replace_many_core(const platform::LeftmostLongest& matcher,
                                 std::span<const std::string_view> values, std::string_view text,
                                 std::size_t ceiling = kMaxReplaceOutputBytes);
std::expected<ReplaceOutcome, std::string> replace_many_oneshot(ReplacementPairs pairs, std::string_view text);
// The message of a refused replacement.
std::string replace_refusal_message(const ReplaceOutcome& outcome);

// Each match of L code points replaced by its value cut to L code points,
// or padded with `mask` to L.
TextResult replace_masked_core(const platform::LeftmostLongest& matcher, std::span<const std::string_view> values,
                               char32_t mask, std::string_view text);
std::expected<TextResult, std::string> replace_masked_oneshot(ReplacementPairs pairs, char32_t mask,
                                                              std::string_view text);

// Values by pattern index for a compiled set: the keys must be exactly
// the set's distinct patterns.
std::expected<std::vector<std::string_view>, std::string> pair_replacements(const CompiledPatternSet& set,
                                                                            ReplacementPairs pairs);
std::string pairing_error_message(std::span<const std::string_view> unknown, std::size_t missing);

}  // namespace krel
