#pragma once
// Merkle tree hash over byte chunks (RFC 6962: SHA-256, leaf prefix 0x00,
// node prefix 0x01, an odd node carried up unchanged).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krel {

using Digest32 = std::array<unsigned char, 32>;

Digest32 merkle_leaf_hash(std::string_view chunk);
// The root as 64 lowercase hex digits; nothing for no chunks.
std::optional<std::string> merkle_root_core(std::span<const std::string_view> chunks);
// Ascending indices at which the lists differ (leaf digests, or a missing chunk).
std::vector<std::uint64_t> merkle_diff_core(std::span<const std::string_view> a, std::span<const std::string_view> b);

}  // namespace krel
