/*
 * Splits data into content-defined chunks: a rolling hash over the bytes picks each cut, within a
 * minimum and a maximum size. The gear and mask tables are computed at compile time and feed the
 * search for one cut, which the chunking loop repeats from the end of the previous chunk. Since
 * the hash restarts at zero for each chunk, a cut depends only on the sizes and the bytes from
 * that chunk's start.
 */
#include "platform/fastcdc.h"

#include <bit>
#include <cmath>

namespace platform::fastcdc {

namespace {

// SplitMix64 from a fixed seed: the table is a constant of the format, the
// same on every call and every build.
constexpr std::array<std::uint64_t, 256> make_gear() {
  std::array<std::uint64_t, 256> t{};
  std::uint64_t s = 0x46617374434443ULL;
  for (auto& v : t) {
    s += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    v = z ^ (z >> 31);
  }
  return t;
}

constexpr std::array<std::uint64_t, 256> shifted(const std::array<std::uint64_t, 256>& g) {
  std::array<std::uint64_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = g[i] << 1;
  return t;
}

constexpr std::uint64_t make_mask(unsigned bits) {
  std::uint64_t m = 0;
  // Spreads the bits evenly over positions 16 to 47; for 13 bits they fall on 16, 18, 20, 23 and
  // so on up to 45.
  for (unsigned i = 0; i < bits; ++i) m |= std::uint64_t{1} << (16 + (i * 32) / bits);
  return m;
}

constexpr std::array<std::uint64_t, 32> make_masks() {
  std::array<std::uint64_t, 32> t{};
  for (unsigned b = 0; b < 32; ++b) t[b] = make_mask(b);
  return t;
}

constexpr std::array<std::uint64_t, 32> kMasks = make_masks();
static_assert(std::popcount(kMasks[13]) == 13 && std::popcount(kMasks[31]) == 31);

}  // namespace

constinit const std::array<std::uint64_t, 256> kGear = make_gear();
constinit const std::array<std::uint64_t, 256> kGearShifted = shifted(make_gear());

std::uint64_t mask(unsigned bits) { return kMasks[bits & 31]; }

std::size_t cut_point(const unsigned char* data, std::size_t n, const Sizes& sizes) {
  if (n <= sizes.min_size) return n;
  std::size_t remaining = n > sizes.max_size ? sizes.max_size : n;
  const std::size_t center = remaining < sizes.avg_size ? remaining : sizes.avg_size;
  const auto bits = static_cast<unsigned>(std::lround(std::log2(static_cast<double>(sizes.avg_size))));
  // The stricter mask applies before the average size and the looser one after it, which draws
  // lengths towards the average. With an average of 16384, bits is 14 and the masks have 15 and 13
  // bits. The average must round to a power from 2^1 to 2^30 to keep both indexes inside the
  // table.
  const std::uint64_t mask_s = kMasks[bits + 1], mask_l = kMasks[bits - 1];
  const std::uint64_t mask_s_ls = mask_s << 1, mask_l_ls = mask_l << 1;
  std::uint64_t hash = 0;
  // Two bytes per step: the first through the shifted table and masks.
  std::size_t i = sizes.min_size / 2;
  for (; i < center / 2; ++i) {
    const std::size_t a = i * 2;
    // This is twice the one-byte step (hash << 1) + kGear[b], so testing it against a mask shifted
    // by one gives the same answer as the plain step.
    hash = (hash << 2) + kGearShifted[data[a]];
    if ((hash & mask_s_ls) == 0) return a + 1;
    hash += kGear[data[a + 1]];
    if ((hash & mask_s) == 0) return a + 2;
  }
  for (; i < remaining / 2; ++i) {
    const std::size_t a = i * 2;
    hash = (hash << 2) + kGearShifted[data[a]];
    if ((hash & mask_l_ls) == 0) return a + 1;
    hash += kGear[data[a + 1]];
    if ((hash & mask_l) == 0) return a + 2;
  }
  return remaining;
}

std::vector<Chunk> chunks(std::string_view data, const Sizes& sizes) {
  std::vector<Chunk> out;
  out.reserve(4);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t offset = 0;
  while (offset < data.size()) {
    // The loop ends only if each length is above zero, which needs a non-zero max_size.
    const std::size_t len = cut_point(p + offset, data.size() - offset, sizes);
    out.push_back({offset, len});
    offset += len;
  }
  return out;
}

}  // namespace platform::fastcdc
