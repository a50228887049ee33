#pragma once
// Named limits of the ranking and similarity operations on untrusted input.
#include <cstddef>
#include <cstdint>

namespace krel::rank_limits {

// Token hashes a wide shingle window may sweep over one text (2^26).
inline constexpr std::uint64_t kShingleSweepBudget = std::uint64_t{1} << 26;
// Windows up to this width always pass the sweep budget.
inline constexpr std::uint64_t kFreeShingleWidth = 1024;
// num_perm accepted by the MinHash core (the binding caps at 1024).
inline constexpr std::uint64_t kMaxMinhashPermutationsCore = std::uint64_t{1} << 20;
// Candidate pairs one lsh_candidates call may return (2^24).
inline constexpr std::uint64_t kMaxLshPairs = std::uint64_t{1} << 24;
// Tokens kept per text by the grounding tokenizer, and query tokens used.
inline constexpr std::size_t kMaxGroundingTokens = 16'384;
inline constexpr std::size_t kMaxQueryTokens = 128;
// Highlight anchor runs scored, and fuzzy-grounding candidates refined.
inline constexpr std::size_t kMaxAnchorRuns = 64;
inline constexpr std::size_t kMaxGroundingCandidates = 64;
// Words of code-point masks the bit-parallel edit distance and Jaro scans
// may build (distinct code points x 64-unit blocks); beyond it the plain
// scans run instead, so memory stays linear in the operands.
inline constexpr std::size_t kMaxMaskWords = std::size_t{1} << 22;
// Code points between two deadline tests of the edit-distance and Jaro scans.
inline constexpr std::size_t kDeadlineStride = 1024;

}  // namespace krel::rank_limits
