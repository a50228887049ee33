#pragma once
// MinHash signatures of word shingles, the shingle window hash, and the
// token-sweep budget of wide shingle windows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krel {

inline constexpr std::uint64_t kEmptySignatureValue = ~std::uint64_t{0};

// XXH64 (seed 0) of: the window length (u64 LE), then per token its byte
// length (u64 LE) and bytes. `scratch` is reused between calls.
std::uint64_t hash_shingle_window(const std::vector<std::string>& window, std::size_t first, std::string& scratch);

// The refusal message when `width` (> 1024) over `text` would sweep past
// the 2^26 token-hash budget; `name` is "shingle_size" or "width".
std::optional<std::string> check_shingle_sweep_budget(std::string_view text, std::uint64_t width,
                                                      std::string_view name);

// num_perm minima of (a x + b) mod (2^61 - 1) over the shingle hashes, the
// permutations drawn from SplitMix64(seed); all 2^64 - 1 without shingles.
std::vector<std::uint64_t> compute_minhash_signature(std::string_view text, std::uint64_t num_perm,
                                                     std::uint64_t shingle_size, std::uint64_t seed);

}  // namespace krel
