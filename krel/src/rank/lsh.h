#pragma once
// LSH banding of MinHash signatures: candidate pairs sharing a band bucket,
// and the banding S-curve.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace krel {

// Every pair (i, j), i < j, of signatures (each bands x rows long) that
// share a bucket in some band, ascending; more than 2^24 distinct pairs is
// refused with the ValueError text.
std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::string> lsh_band_candidates(
    std::span<const std::vector<std::uint64_t>> signatures, std::uint64_t bands, std::uint64_t rows);

// 1 - (1 - s^rows)^bands.
double lsh_collision_probability(double s, std::uint64_t bands, std::uint64_t rows);

}  // namespace krel
