/*
 * Measures how alike texts are and removes near-duplicates from a list. Each text is reduced once
 * to a fingerprint of the chosen method, and the removal loop then compares fingerprints only,
 * never the texts. The fingerprint variant is read by position, so its alternatives must stay in
 * the order of the method enum. The same threshold from 0 to 1 is turned into a bit distance, a
 * Jaccard bound or a count of agreeing slots.
 */
#include "rank/near_dup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "rank/minhash.h"
#include "rank/tokens.h"

namespace krel {

namespace {

// Every occurrence of a word votes, so repeated words weigh more. A tie leaves the bit clear: two
// words that differ in bit 5 give +1 - 1 = 0. A text without words yields 0.
template <typename H, int Bits, typename Hash>
H simhash_of(std::string_view text, Hash&& hash) {
  std::int64_t counters[Bits] = {};
  NonWhitespaceWords words(text);
  std::string_view w;
  bool any = false;
  while (words.next(w)) {
    any = true;
    const H h = hash(w);
    for (int i = 0; i < Bits; ++i) counters[i] += ((h >> i) & 1) ? 1 : -1;
  }
  H out = 0;
  if (!any) return out;
  for (int i = 0; i < Bits; ++i)
    if (counters[i] > 0) out |= H{1} << i;
  return out;
}

std::uint64_t fnv1a64(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Bytes are read as unsigned; a sign-extended char above 0x7F would flip the high bits of h too.
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

unsigned __int128 fnv1a128(std::string_view s) {
  const unsigned __int128 prime = (static_cast<unsigned __int128>(1) << 88) + 315;
  unsigned __int128 h = (static_cast<unsigned __int128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= prime;
  }
  return h;
}

// Walks the smaller set and probes the larger, so the cost follows the smaller one; count gives 0
// or 1 per element.
std::uint64_t intersection_size(const ShingleSet& a, const ShingleSet& b) {
  const ShingleSet& small = a.size() <= b.size() ? a : b;
  const ShingleSet& large = a.size() <= b.size() ? b : a;
  std::uint64_t n = 0;
  for (std::uint64_t x : small) n += large.count(x);
  return n;
}

}  // namespace

std::uint64_t simhash64_core(std::string_view text) {
  return simhash_of<std::uint64_t, 64>(text, fnv1a64);
}

unsigned __int128 simhash128_core(std::string_view text) {
  return simhash_of<unsigned __int128, 128>(text, fnv1a128);
}

ShingleSet shingle_hashes(std::string_view text, std::uint64_t width) {
  ShingleSet out;
  NormalizedWords words(text);
  for_each_shingle_hash(words, width, [&](std::uint64_t h) { out.insert(h); });
  return out;
}

// Sets of 4 and 3 hashes that share 2 have a union of 5 and score 0.4. The empty cases come first
// to avoid 0 / 0; width 0 makes both sets empty and so scores 1.
double shingle_jaccard_core(std::string_view a, std::string_view b, std::uint64_t width) {
  const ShingleSet sa = shingle_hashes(a, width), sb = shingle_hashes(b, width);
  if (sa.empty() && sb.empty()) return 1.0;
  if (sa.empty() || sb.empty()) return 0.0;
  const std::uint64_t inter = intersection_size(sa, sb);
  const std::uint64_t uni = sa.size() + sb.size() - inter;
  return static_cast<double>(inter) / static_cast<double>(uni);
}

// The same sets of 4 and 3 sharing 2 score 2 * 2 / 7, about 0.571.
double shingle_dice_core(std::string_view a, std::string_view b, std::uint64_t width) {
  const ShingleSet sa = shingle_hashes(a, width), sb = shingle_hashes(b, width);
  if (sa.empty() && sb.empty()) return 1.0;
  if (sa.empty() || sb.empty()) return 0.0;
  const std::uint64_t inter = intersection_size(sa, sb);
  const std::uint64_t sum = sa.size() + sb.size();
  return 2.0 * static_cast<double>(inter) / static_cast<double>(sum);
}

NearDupFingerprint near_dup_fingerprint(std::string_view text, DedupMethod method) {
  switch (method) {
    case DedupMethod::SimHash: return simhash64_core(normalize_for_near_dup(text));
    case DedupMethod::Shingle: return shingle_hashes(text, 3);
    // The 128 slots here must match the 128.0 used for the slot count in the dedup code, and the
    // fixed seed is what makes signatures of different texts comparable.
    case DedupMethod::MinHash: return compute_minhash_signature(normalize_for_near_dup(text), 128, 3, 0);
  }
  throw std::logic_error("unknown near-duplicate method");
}

DedupResult dedup_near_dup_core(const std::vector<std::string>& texts, double threshold, DedupMethod method) {
  if (!(threshold >= 0.0 && threshold <= 1.0)) throw std::logic_error("dedup threshold outside [0, 1]");
  std::vector<NearDupFingerprint> fps;
  fps.reserve(texts.size());
  for (const std::string& t : texts) fps.push_back(near_dup_fingerprint(t, method));
  // Rounded so that integer tests match the threshold: 0.9 allows floor(6.4) = 6 differing bits of
  // 64, and below it needs ceil(115.2) = 116 equal slots of 128.
  const double dmax_f = std::floor((1.0 - threshold) * 64.0);
  const std::uint64_t dmax = dmax_f <= 0.0 ? 0 : dmax_f >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(dmax_f);
  const double amin_f = std::ceil(128.0 * threshold);
  const std::uint64_t amin = amin_f <= 0.0 ? 0 : static_cast<std::uint64_t>(amin_f);

  auto duplicate = [&](const NearDupFingerprint& x, const NearDupFingerprint& r) -> bool {
    switch (method) {
      case DedupMethod::SimHash:
        return static_cast<std::uint64_t>(std::popcount(std::get<0>(x) ^ std::get<0>(r))) <= dmax;
      case DedupMethod::Shingle: {
        const ShingleSet& a = std::get<1>(x);
        const ShingleSet& b = std::get<1>(r);
        if (a.empty() && b.empty()) return true;
        if (a.empty() || b.empty()) return threshold == 0.0;
        const double lo = static_cast<double>(std::min(a.size(), b.size()));
        const double hi = static_cast<double>(std::max(a.size(), b.size()));
        // Jaccard cannot exceed the ratio of the set sizes, so 2 against 10 hashes is at most 0.2
        // and needs no intersection at a higher threshold.
        if (threshold > lo / hi) return false;
        const std::uint64_t inter = intersection_size(a, b);
        return threshold <= static_cast<double>(inter) / static_cast<double>(a.size() + b.size() - inter);
      }
      case DedupMethod::MinHash: {
        const auto& a = std::get<2>(x);
        const auto& b = std::get<2>(r);
        std::uint64_t agree = 0;
        const std::size_t len = a.size();
        for (std::size_t i = 0; i < len; ++i) {
          if (a[i] == b[i]) ++agree;
          // Stops once the slots left cannot reach the minimum; with 116 needed, that is at the
          // 13th mismatch.
          if ((len - i - 1) + agree < amin) return false;
        }
        return agree >= amin;
      }
    }
    return false;
  };

  DedupResult out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    bool absorbed = false;
    // Only kept texts are compared, and the first match wins, so the result depends on input
    // order. If B resembles A and C resembles B but not A, B is dropped and C is kept.
    for (std::size_t g = 0; g < out.kept.size(); ++g) {
      if (duplicate(fps[i], fps[out.kept[g]])) {
        out.dropped.push_back(i);
        out.groups[g].push_back(i);
        absorbed = true;
        break;
      }
    }
    if (!absorbed) {
      // kept and groups grow together: groups[g] starts with kept[g], followed by the texts it
      // absorbed.
      out.kept.push_back(i);
      out.groups.push_back({i});
    }
  }
  return out;
}

}  // namespace krel
