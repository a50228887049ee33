#pragma once
// nDCG of one ranking's gains, and reciprocal rank fusion over dense ids.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace krel {

// DCG of the first `cut` gains over IDCG of the best `cut` pool values
// (linear gains, log2(i + 2) discounts); 0 without an ideal.
double ndcg_from_gains(std::span<const double> gains, std::vector<double> pool, std::uint64_t cut);

// Each list adds weight / (k + rank) to its ids; every id that appeared,
// score descending, ties (and scores that do not compare) by first appearance.
std::vector<std::pair<std::uint32_t, double>> reciprocal_rank_fuse(std::span<const std::vector<std::uint32_t>> lists,
                                                                   std::uint64_t k, std::size_t id_count,
                                                                   std::optional<std::span<const double>> weights);

}  // namespace krel
