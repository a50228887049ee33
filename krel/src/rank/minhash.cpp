/*
 * Turns a text into a fixed-length signature whose slots agree between two texts about as often as
 * their shingle sets overlap. Words are grouped into windows, each window is hashed, and each slot
 * keeps the smallest value that its own linear function gives over the distinct hashes. Every
 * window is hashed whole, so wide ones are costly: above 1024 tokens the caller must run the
 * budget check first, and the signature code throws on a text that fails it.
 */
#include "rank/minhash.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "rank/limits.h"
#include "rank/tokens.h"

namespace krel {

namespace {

using rank_limits::kShingleSweepBudget;

constexpr std::uint64_t kMersenne61 = (std::uint64_t{1} << 61) - 1;

void put_u64_le(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(b, 8);
}

std::uint64_t splitmix_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// (a * x + b) mod (2^61 - 1), exactly.
std::uint64_t permute(std::uint64_t a, std::uint64_t b, std::uint64_t x) {
  // The product needs up to 125 bits. 2^61 is 1 modulo the prime, so the bits from 61 up can be
  // added to the low ones without changing the residue: 2^61 + 4 folds to 4 + 1 = 5.
  unsigned __int128 v = static_cast<unsigned __int128>(a) * x + b;
  while (v >= kMersenne61) {
    v = (v & kMersenne61) + (v >> 61);
    if (v == kMersenne61) v = 0;
  }
  return static_cast<std::uint64_t>(v);
}

// L: the longest stream past the window that stays within the budget.
std::uint64_t budget_slack(std::uint64_t w) { return w > kShingleSweepBudget ? 0 : kShingleSweepBudget / w; }

}  // namespace

// Lengths go in ahead of the bytes so that the windows (ab, c) and (a, bc) hash different input.
// Reading starts at the oldest token: with 3 slots and first = 1 the order is 1, 2, 0.
std::uint64_t hash_shingle_window(const std::vector<std::string>& window, std::size_t first, std::string& scratch) {
  scratch.clear();
  const std::size_t k = window.size();
  put_u64_le(scratch, k);
  for (std::size_t i = 0; i < k; ++i) {
    const std::string& t = window[(first + i) % k];
    put_u64_le(scratch, t.size());
    scratch.append(t);
  }
  return XXH64(scratch.data(), scratch.size(), 0);
}

std::optional<std::string> check_shingle_sweep_budget(std::string_view text, std::uint64_t w, std::string_view name) {
  if (w <= rank_limits::kFreeShingleWidth) return std::nullopt;
  const std::uint64_t slack = budget_slack(w);
  if (w + slack < w) throw std::logic_error("shingle sweep cap overflows 64 bits");
  // A width of 2048 has slack 32768, so 34816 tokens make 32769 windows and 67110912 token hashes,
  // just past 2^26. One token fewer lands exactly on the budget and passes.
  if (count_word_tokens_capped(text, w + slack) < w + slack) return std::nullopt;
  const unsigned __int128 sweep = static_cast<unsigned __int128>(w) * (slack + 1);
  const auto hi = static_cast<std::uint64_t>(sweep >> 64), lo = static_cast<std::uint64_t>(sweep);
  const std::string sweep_text = hi ? fmt::format("{}", static_cast<double>(sweep)) : fmt::format("{}", lo);
  return fmt::format(
      "{} {} over a stream that fills the window would sweep at least {} token-hashes, past the {} (2^26) "
      "token-hash budget; use a smaller {}",
      name, w, sweep_text, kShingleSweepBudget, name);
}

std::vector<std::uint64_t> compute_minhash_signature(std::string_view text, std::uint64_t num_perm,
                                                     std::uint64_t shingle_size, std::uint64_t seed) {
  if (num_perm > rank_limits::kMaxMinhashPermutationsCore)
    throw std::logic_error(fmt::format(
        "num_perm {} exceeds the core sanity ceiling (2^20; the binding caps at 1024)", num_perm));
  std::vector<std::uint64_t> sig(num_perm, kEmptySignatureValue);
  if (num_perm == 0 || shingle_size == 0) return sig;
  const std::uint64_t k = shingle_size;
  if (k > rank_limits::kFreeShingleWidth) {
    if (count_word_tokens_capped(text, k) < k) return sig;
    if (check_shingle_sweep_budget(text, k, "shingle_size"))
      throw std::logic_error("text over the shingle sweep budget reached the MinHash core");
  }
  std::vector<std::uint64_t> pa(num_perm), pb(num_perm);
  std::uint64_t state = seed;
  auto draw = [&]() {
    state += 0x9e3779b97f4a7c15ULL;
    return splitmix_mix(state);
  };
  for (std::uint64_t i = 0; i < num_perm; ++i) {
    // a starts at 1 because a zero would send every shingle to b. The draws alternate a and b per
    // slot, so with one seed a shorter signature is a prefix of a longer one; reordering them
    // changes every signature.
    pa[i] = 1 + draw() % (kMersenne61 - 1);
    pb[i] = draw() % kMersenne61;
  }
  // A set, since a repeated shingle cannot lower a minimum and would only cost another num_perm
  // permutations.
  std::unordered_set<std::uint64_t> shingles;
  shingles.reserve(std::clamp<std::size_t>(text.size() / 6, 64, 8192));
  LowercaseWords words(text);
  for_each_shingle_hash(words, k, [&](std::uint64_t h) { shingles.insert(h); });
  for (std::uint64_t x : shingles)
    for (std::uint64_t i = 0; i < num_perm; ++i) sig[i] = std::min(sig[i], permute(pa[i], pb[i], x));
  return sig;
}

}  // namespace krel
