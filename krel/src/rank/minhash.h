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

// Calls f(hash) for every window of `width` consecutive tokens that
// `words.next(std::string_view&)` yields, in order.
template <typename Words, typename F>
void for_each_shingle_hash(Words& words, std::uint64_t width, F&& f) {
  if (width == 0) return;
  std::vector<std::string> ring;  // the window, oldest token at `first` once full
  std::size_t first = 0;
  std::string scratch;
  std::string_view t;
  while (words.next(t)) {
    if (ring.size() < width) {
      ring.emplace_back(t);
      if (ring.size() < width) continue;
    } else {
      ring[first].assign(t);
      first = (first + 1) % width;
    }
    f(hash_shingle_window(ring, first, scratch));
  }
}

// The refusal message when `width` (> 1024) over `text` would sweep past
// the 2^26 token-hash budget; `name` is "shingle_size" or "width".
std::optional<std::string> check_shingle_sweep_budget(std::string_view text, std::uint64_t width,
                                                      std::string_view name);

// num_perm minima of (a x + b) mod (2^61 - 1) over the shingle hashes, the
// permutations drawn from SplitMix64(seed); all 2^64 - 1 without shingles.
std::vector<std::uint64_t> compute_minhash_signature(std::string_view text, std::uint64_t num_perm,
                                                     std::uint64_t shingle_size, std::uint64_t seed);

}  // namespace krel
