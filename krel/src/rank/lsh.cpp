/*
 * Finds pairs of signatures that probably belong to similar texts by cutting each signature into
 * bands and hashing every band into buckets. One map is cleared and refilled per band, so two
 * signatures meet only through the same band position. Each band's pairs are merged into a sorted
 * list that carries over to the next band, with the pair cap tested before they are built and
 * again after the merge. A separate function gives the chance that two signatures meet at least
 * once.
 */
#include "rank/lsh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "rank/limits.h"

namespace krel {

namespace {

std::string too_many_pairs() {
  return fmt::format(
      "lsh_candidates found more than {} candidate pairs: refusing an unbounded result (use more rows per band)",
      rank_limits::kMaxLshPairs);
}

}  // namespace

// Signatures 1 2 3 4, 1 2 9 9 and 7 7 9 9 with 2 bands of 2 rows give (0, 1) from band 0 and (1,
// 2) from band 1. Bands are matched by a 64-bit hash alone, so a collision can add a pair whose
// bands differ.
std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::string> lsh_band_candidates(
    std::span<const std::vector<std::uint64_t>> signatures, std::uint64_t bands, std::uint64_t rows) {
  if (bands < 1) throw std::logic_error(fmt::format("bands {} must be at least 1", bands));
  if (rows < 1) throw std::logic_error(fmt::format("rows {} must be at least 1", rows));
  const unsigned __int128 wide = static_cast<unsigned __int128>(bands) * rows;
  if (wide >> 64) throw std::logic_error("bands * rows overflows 64 bits");
  const auto len = static_cast<std::uint64_t>(wide);
  for (std::size_t i = 0; i < signatures.size(); ++i)
    if (signatures[i].size() != len)
      throw std::logic_error(fmt::format("signature {} has {} rows, expected bands * rows = {}", i,
                                         signatures[i].size(), len));
  if (signatures.size() >= (std::uint64_t{1} << 32)) throw std::logic_error("too many signatures for pair packing");
  // Pairs packed as (i << 32) | j, kept sorted and unique across bands.
  std::vector<std::uint64_t> pairs, band_pairs, merged;
  std::vector<char> key_bytes(8 + 8 * len);
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> buckets;
  for (std::uint64_t t = 0; t < bands; ++t) {
    buckets.clear();
    for (std::size_t i = 0; i < signatures.size(); ++i) {
      char* p = key_bytes.data();
      auto put = [&p](std::uint64_t v) {
        for (int b = 0; b < 8; ++b) *p++ = static_cast<char>((v >> (8 * b)) & 0xFF);
      };
      put(rows);
      for (std::uint64_t r = 0; r < rows; ++r) put(signatures[i][t * rows + r]);
      const std::uint64_t key = XXH64(key_bytes.data(), 8 + 8 * rows, 0);
      buckets[key].push_back(static_cast<std::uint32_t>(i));
    }
    // Distinct signatures fall in one bucket per band, so this band's pairs
    // are distinct: count them before building any.
    std::uint64_t count = 0;
    for (const auto& [key, members] : buckets) {
      const std::uint64_t b = members.size();
      count += b * (b - 1) / 2;
      if (count > rank_limits::kMaxLshPairs) return std::unexpected(too_many_pairs());
    }
    if (count == 0) continue;
    band_pairs.clear();
    band_pairs.reserve(count);
    for (const auto& [key, members] : buckets)
      for (std::size_t p = 0; p < members.size(); ++p)
        for (std::size_t q = p + 1; q < members.size(); ++q)
          band_pairs.push_back((static_cast<std::uint64_t>(members[p]) << 32) | members[q]);
    // Packed values sort by i and then j, and std::set_union needs both inputs in that order. It
    // also drops a pair that an earlier band found, so the cap below counts distinct pairs.
    std::sort(band_pairs.begin(), band_pairs.end());
    merged.clear();
    merged.reserve(pairs.size() + band_pairs.size());
    std::set_union(pairs.begin(), pairs.end(), band_pairs.begin(), band_pairs.end(), std::back_inserter(merged));
    if (merged.size() > rank_limits::kMaxLshPairs) return std::unexpected(too_many_pairs());
    pairs.swap(merged);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(pairs.size());
  for (std::uint64_t p : pairs) out.emplace_back(p >> 32, p & 0xFFFFFFFFu);
  return out;
}

// At s = 0.5 with 2 bands of 2 rows, one band matches with chance 0.25 and both miss with 0.75^2 =
// 0.5625, which leaves 0.4375.
double lsh_collision_probability(double s, std::uint64_t bands, std::uint64_t rows) {
  // The negated range test refuses NaN as well.
  if (!(s >= 0.0 && s <= 1.0)) throw std::logic_error(fmt::format("s {} outside [0, 1]", s));
  if (bands < 1) throw std::logic_error(fmt::format("bands {} must be at least 1", bands));
  if (rows < 1) throw std::logic_error(fmt::format("rows {} must be at least 1", rows));
  return 1.0 - std::pow(1.0 - std::pow(s, static_cast<double>(rows)), static_cast<double>(bands));
}

}  // namespace krel
