#pragma once
// SimHash fingerprints, exact shingle-set similarities, and greedy
// near-duplicate removal.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace krel {

// FNV-1a (64 / 128 bits) of each non-whitespace word segment, one +1/-1
// vote per bit; bit i set when its counter is positive.
std::uint64_t simhash64_core(std::string_view text);
unsigned __int128 simhash128_core(std::string_view text);

using ShingleSet = std::unordered_set<std::uint64_t>;
// XXH64 of every window of `width` normalised tokens.
ShingleSet shingle_hashes(std::string_view text, std::uint64_t width);
double shingle_jaccard_core(std::string_view a, std::string_view b, std::uint64_t width);
double shingle_dice_core(std::string_view a, std::string_view b, std::uint64_t width);

enum class DedupMethod : std::uint8_t { SimHash = 0, Shingle = 1, MinHash = 2 };
using NearDupFingerprint = std::variant<std::uint64_t, ShingleSet, std::vector<std::uint64_t>>;
NearDupFingerprint near_dup_fingerprint(std::string_view text, DedupMethod method);

struct DedupResult {
  std::vector<std::uint64_t> kept;
  std::vector<std::uint64_t> dropped;
  std::vector<std::vector<std::uint64_t>> groups;
};
DedupResult dedup_near_dup_core(const std::vector<std::string>& texts, double threshold, DedupMethod method);

}  // namespace krel
