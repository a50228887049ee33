/*
 * Scores how alike strings are, by edit distance, by Jaro and Jaro-Winkler, and by picking the
 * candidates closest to a word. The first three go through with_units, which hands bytes or
 * decoded code points to the same templates; these choose by length and alphabet size between one
 * machine word of bits, several words, and a plain loop when the masks would grow too large.
 * SlotMap and WordMasks supply the bit masks per character. close_matches_core relies on the
 * diff's matched count instead and skips candidates that cheap upper bounds rule out. Loops test
 * the deadline as they go, and a passed one ends the call with an Expiry.
 */
#include "rank/fuzzy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/utf8.h"
#include "rank/diff.h"
#include "rank/limits.h"
#include "text/unicode/graphemes.h"

namespace krel {

namespace {

using rank_limits::kDeadlineStride;

// Code point -> dense slot (1..), 0 for absent: ASCII in a direct table,
// the rest in an open-addressing table.
class SlotMap {
 public:
  // The result 0 doubles as the index of an all-zero mask row, so callers can look up absent
  // characters without a branch. Keys in the open table are 128 or more, so the zero key of a free
  // entry can't equal c, and since at most half the entries are in use the probe reaches c or a
  // free one.
  std::uint32_t find(char32_t c) const {
    if (c < 128) return ascii_[c];
    if (keys_.empty()) return 0;
    for (std::size_t i = hash(c) & mask_;; i = (i + 1) & mask_) {
      if (keys_[i] == c) return vals_[i];
      if (vals_[i] == 0) return 0;
    }
  }
  // The slot of `c`, made when new.
  std::uint32_t add(char32_t c) {
    if (c < 128) {
      // Both tables draw from one counter, so slots run from 1 without gaps and count() + 1 is the
      // number of mask rows needed, row 0 included.
      if (!ascii_[c]) ascii_[c] = ++count_;
      return ascii_[c];
    }
    // Grows before the table would be more than half full. The first call makes 64 entries; with
    // 32 stored, the next gives 33 * 2 = 66 > 64 and doubles them.
    if ((other_ + 1) * 2 > keys_.size()) grow();
    for (std::size_t i = hash(c) & mask_;; i = (i + 1) & mask_) {
      if (vals_[i] == 0) {
        keys_[i] = c;
        vals_[i] = ++count_;
        ++other_;
        return vals_[i];
      }
      if (keys_[i] == c) return vals_[i];
    }
  }
  std::uint32_t count() const { return count_; }

 private:
  // The shift leaves 24 bits of the product, which callers cut down with mask_.
  static std::size_t hash(char32_t c) { return (static_cast<std::uint64_t>(c) * 0x9E3779B97F4A7C15ULL) >> 40; }
  // An entry's index depends on mask_, so the entries are placed anew. Their slot numbers are
  // carried over, so numbers already handed out keep their meaning.
  void grow() {
    std::vector<char32_t> ok = std::move(keys_);
    std::vector<std::uint32_t> ov = std::move(vals_);
    const std::size_t cap = ok.empty() ? 64 : ok.size() * 2;
    keys_.assign(cap, 0);
    vals_.assign(cap, 0);
    mask_ = cap - 1;
    for (std::size_t i = 0; i < ok.size(); ++i) {
      if (!ov[i]) continue;
      std::size_t j = hash(ok[i]) & mask_;
      while (vals_[j]) j = (j + 1) & mask_;
      keys_[j] = ok[i];
      vals_[j] = ov[i];
    }
  }
  std::array<std::uint32_t, 128> ascii_{};
  std::vector<char32_t> keys_;
  std::vector<std::uint32_t> vals_;
  std::size_t mask_ = 0;
  std::uint32_t count_ = 0;
  std::size_t other_ = 0;
};

// Masks of at most 64 code points: ASCII straight from a table, others
// through a SlotMap made on first need. Byte operands are all ASCII.
// Lookups are only made with characters of the text given.
template <typename T>
class WordMasks {
 public:
  // Only the entries of characters of `p` and `t` (the text it will be
  // looked up with) are ever read, so only those are cleared.
  WordMasks(const T* p, std::size_t m, const T* t, std::size_t n) {
    // ascii_ has no initialiser, so both clearing loops must come before the loop that sets bits.
    for (std::size_t i = 0; i < m; ++i)
      if (sizeof(T) == 1 || p[i] < 128) ascii_[p[i] & 127] = 0;
    for (std::size_t j = 0; j < n; ++j)
      if (sizeof(T) == 1 || t[j] < 128) ascii_[t[j] & 127] = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const auto c = static_cast<char32_t>(p[i]);
      if (sizeof(T) == 1 || c < 128) {
        // Bit i stands for position i: in "abca" the mask of a is binary 1001 and that of b is
        // 0010. m above 64 would make the shift undefined.
        ascii_[c & 127] |= std::uint64_t{1} << i;
      } else {
        if (!other_) other_ = std::make_unique<Other>();
        other_->masks[other_->slots.add(c)] |= std::uint64_t{1} << i;
      }
    }
  }
  std::uint64_t operator[](T t) const {
    const auto c = static_cast<char32_t>(t);
    if (sizeof(T) == 1 || c < 128) return ascii_[c & 127];
    return other_ ? other_->masks[other_->slots.find(c)] : 0;
  }

 private:
  struct Other {
    SlotMap slots;
    // 64 distinct code points at most take slots 1 to 64; row 0 stays zero and answers for absent
    // ones.
    std::array<std::uint64_t, 65> masks{};
  };
  std::uint64_t ascii_[128];
  std::unique_ptr<Other> other_;
};

// Holds one column of the distance table as bits: bit i of pv or mv says that the value rises or
// falls by one from row i to row i + 1, while score follows the bottom row. m must be from 1 to
// 64. For pattern "ab" and text "ba" the score starts at 2, drops to 1 after b and returns to 2
// after a, the distance.
template <typename T>
std::expected<std::uint64_t, Expiry> levenshtein_single_word(const T* p, std::size_t m, const T* t, std::size_t n,
                                                             const Deadline& dl) {
  const WordMasks<T> masks(p, m, t, n);
  // Shifting a 64-bit value by 64 is undefined, so a full word has its own case.
  const std::uint64_t all = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  // Column 0 of the table is 0, 1, ..., m, so at the start every row is one above the row before
  // it.
  std::uint64_t pv = all, mv = 0;
  std::uint64_t score = m;
  for (std::size_t j = 0; j < n; ++j) {
    if (j % kDeadlineStride == 0)
      if (auto e = dl.check()) return std::unexpected(*e);
    const std::uint64_t eq = masks[t[j]];
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    // ph and mh hold the change from the previous column at each row. The bottom row has to be
    // read before the shifts below move the bits on by one.
    if (ph & last) ++score;
    else if (mh & last) --score;
    // The shift lines each change up with the next row. The 1 that is put in stands for row 0,
    // which grows by one per column.
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = (mh | ~(xv | ph)) & all;
    mv = ph & xv & all;
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  return score;
}

// Blocks of 64 pattern rows; each block passes its bottom row's horizontal
// delta to the next (Myers' block formulation).
template <typename T>
std::optional<std::expected<std::uint64_t, Expiry>> levenshtein_blocks(const T* p, std::size_t m, const T* t,
                                                                       std::size_t n, const Deadline& dl) {
  // With m = 130 there are 3 words, and the bottom row is bit 129 % 64 = 1 of the third.
  const std::size_t words = (m + 63) / 64;
  SlotMap slots;
  for (std::size_t i = 0; i < m; ++i) {
    slots.add(p[i]);
    // Tested while the alphabet is being collected, so a table over the limit isn't allocated.
    // nullopt sends levenshtein_units to the two-row table.
    if (static_cast<std::size_t>(slots.count() + 1) * words > rank_limits::kMaxMaskWords)
      return std::nullopt;
  }
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(slots.count() + 1) * words, 0);
  // The words of one code point lie side by side, so eqs can walk down the blocks in order. Row 0
  // stays zero for text units that the pattern lacks.
  for (std::size_t i = 0; i < m; ++i) masks[slots.find(p[i]) * words + i / 64] |= std::uint64_t{1} << (i % 64);
  std::vector<std::uint64_t> pv(words, ~std::uint64_t{0}), mv(words, 0);
  const std::uint64_t last = std::uint64_t{1} << ((m - 1) % 64);
  std::uint64_t score = m;
  for (std::size_t j = 0; j < n; ++j) {
    if (j % kDeadlineStride == 0)
      if (auto e = dl.check()) return std::unexpected(*e);
    const std::uint64_t* eqs = &masks[slots.find(t[j]) * words];
    int hin = 1;  // row 0 grows by one per column
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t eq = eqs[w];
      const std::uint64_t pvw = pv[w], mvw = mv[w];
      const std::uint64_t xv = eq | mvw;
      // A fall coming in from the block above acts like a match in the lowest row, but for xh
      // alone. xv is taken before this bit is set because it feeds pv and mv, which need the real
      // matches.
      if (hin < 0) eq |= 1;
      const std::uint64_t xh = (((eq & pvw) + pvw) ^ pvw) | eq;
      std::uint64_t ph = mvw | ~(xh | pvw);
      std::uint64_t mh = pvw & xh;
      int hout = 0;
      // The last block updates the score at the pattern's bottom row; the others pass their top
      // bit on as 1, 0 or -1. Bits above the bottom row in the last block mean nothing, yet need
      // no masking, since carries and shifts move upwards and can't reach the rows below.
      if (w + 1 == words) {
        if (ph & last) ++score;
        else if (mh & last) --score;
      } else {
        hout = static_cast<int>(ph >> 63) - static_cast<int>(mh >> 63);
      }
      ph <<= 1;
      mh <<= 1;
      if (hin < 0) mh |= 1;
      else if (hin > 0) ph |= 1;
      pv[w] = mh | ~(xv | ph);
      mv[w] = ph & xv;
      hin = hout;
    }
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  return std::expected<std::uint64_t, Expiry>(score);
}

// The two-row table, the deadline tested after every row.
template <typename T>
std::expected<std::uint64_t, Expiry> levenshtein_table(const T* a, std::size_t n, const T* b, std::size_t m,
                                                       const Deadline& dl) {
  // A row depends on the one before it alone, so two are enough. After the swap prev is the
  // finished row, which is why the answer is read from prev[m].
  std::vector<std::uint64_t> prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::uint64_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, sub, cur[j - 1] + 1});
    }
    std::swap(prev, cur);
    if (auto e = dl.check()) return std::unexpected(*e);
  }
  return prev[m];
}

template <typename T>
std::expected<std::uint64_t, Expiry> levenshtein_units(const T* a, std::size_t n, const T* b, std::size_t m,
                                                       const Deadline& dl) {
  // A common prefix or suffix never changes the distance.
  while (n && m && *a == *b) {
    ++a;
    ++b;
    --n;
    --m;
  }
  while (n && m && a[n - 1] == b[m - 1]) {
    --n;
    --m;
  }
  if (n <= 1 || m <= 1) {
    // One unit against k: k edits, one fewer when the unit occurs among them.
    if (auto e = dl.check()) return std::unexpected(*e);
    // Against an empty side, each unit of the other costs one edit.
    if (n == 0 || m == 0) return n == 0 ? m : n;
    const T* one = n == 1 ? a : b;
    const T* other = n == 1 ? b : a;
    const std::size_t k = std::max(n, m);
    // For "a" against "bac" k is 3 and a occurs, so the distance is 2; against "bcd" it would be
    // 3.
    return k - (std::find(other, other + k, *one) != other + k ? 1 : 0);
  }
  // The pattern is the shorter operand (a on a tie).
  const bool a_is_pattern = n <= m;
  const T* p = a_is_pattern ? a : b;
  const T* t = a_is_pattern ? b : a;
  const std::size_t pm = a_is_pattern ? n : m, tn = a_is_pattern ? m : n;
  // Both sides have at least two units here, so the shift by m - 1 in the single-word version is
  // valid. The table version takes the operands as given, since the distance is the same in either
  // order.
  if (pm <= 64) return levenshtein_single_word(p, pm, t, tn, dl);
  if (auto r = levenshtein_blocks(p, pm, t, tn, dl)) return *r;
  return levenshtein_table(a, n, b, m, dl);
}

// The same matching one position at a time (for alphabets too large to mask).
template <typename T>
std::optional<Expiry> jaro_match_scan(const T* a, std::size_t la, const T* b, std::size_t lb, std::size_t range,
                                      const Deadline& dl, std::vector<std::uint8_t>& fa, std::vector<std::uint64_t>& fb,
                                      std::uint64_t& matches) {
  fb.assign((lb + 63) / 64, 0);
  for (std::size_t i = 0; i < la; ++i) {
    if (i % kDeadlineStride == 0)
      if (auto e = dl.check()) return e;
    // The window is i - range to i + range, cut to b. When a is much longer than b, lo can reach
    // hi and the position has no candidates.
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(lb, i + range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      // The flag lets each position of b be taken once, so a repeated character in a can't match
      // the same one twice.
      if (!((fb[j / 64] >> (j % 64)) & 1) && b[j] == a[i]) {
        fb[j / 64] |= std::uint64_t{1} << (j % 64);
        fa[i] = 1;
        ++matches;
        break;
      }
    }
  }
  return std::nullopt;
}

// Matching of the Jaro scan: for each position of a, in order, the first
// unflagged position of b inside the window holding the same code point.
// Bit-parallel over b: the candidates are the window's bits of the code
// point's mask not yet flagged; the lowest one is taken.
template <typename T>
std::optional<Expiry> jaro_match_bits(const T* a, std::size_t la, const T* b, std::size_t lb, std::size_t range,
                                      const Deadline& dl, std::vector<std::uint8_t>& fa, std::vector<std::uint64_t>& fb,
                                      std::uint64_t& matches) {
  const std::size_t words = (lb + 63) / 64;
  SlotMap slots;
  for (std::size_t j = 0; j < lb; ++j) {
    slots.add(b[j]);
    // The switch happens before any flag is set or match counted, so the scan starts from the
    // caller's zeroed state.
    if (static_cast<std::size_t>(slots.count() + 1) * words > rank_limits::kMaxMaskWords)
      return jaro_match_scan(a, la, b, lb, range, dl, fa, fb, matches);
  }
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(slots.count() + 1) * words, 0);
  for (std::size_t j = 0; j < lb; ++j) masks[slots.find(b[j]) * words + j / 64] |= std::uint64_t{1} << (j % 64);
  fb.assign(words, 0);
  for (std::size_t i = 0; i < la; ++i) {
    if (i % kDeadlineStride == 0)
      if (auto e = dl.check()) return e;
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(lb, i + range + 1);
    if (lo >= hi) continue;
    const std::uint32_t slot = slots.find(a[i]);
    if (!slot) continue;
    const std::uint64_t* pm = &masks[slot * words];
    const std::size_t w_last = (hi - 1) / 64;
    for (std::size_t w = lo / 64; w <= w_last; ++w) {
      std::uint64_t bits = pm[w] & ~fb[w];
      // Trims the first and last word to the window. With lo = 60 and hi = 70, word 0 keeps bits
      // 60 to 63 and word 1 keeps bits 0 to 5. When hi is a multiple of 64 the last word lies
      // wholly inside and needs no cut.
      if (w == lo / 64) bits &= ~std::uint64_t{0} << (lo % 64);
      if (w == w_last && hi % 64) bits &= (std::uint64_t{1} << (hi % 64)) - 1;
      if (bits) {
        // This isolates the lowest set bit: 1100 gives 0100. Any other choice would flag different
        // positions than the scan and could change the transposition count.
        fb[w] |= bits & (~bits + 1);
        fa[i] = 1;
        ++matches;
        break;
      }
    }
  }
  return std::nullopt;
}

// half_transpositions counts matched pairs whose characters differ; two make one transposition and
// the integer division drops an odd one. "martha" and "marhta" have 6 matches and 2 such pairs, so
// t is 1 and the result is (1 + 1 + 5/6) / 3, about 0.944. Any match implies that both lengths are
// above zero, so the divisions are defined.
double jaro_formula(std::uint64_t matches, std::uint64_t half_transpositions, std::size_t la, std::size_t lb) {
  if (matches == 0) return 0.0;
  const double m = static_cast<double>(matches);
  const double t = static_cast<double>(half_transpositions / 2);
  return ((m / static_cast<double>(la) + m / static_cast<double>(lb)) + (m - t) / m) / 3.0;
}

// Both operands within one word: flags and masks in registers.
template <typename T>
std::expected<double, Expiry> jaro_short(const T* a, std::size_t la, const T* b, std::size_t lb, std::size_t range,
                                         const Deadline& dl) {
  if (auto e = dl.check()) return std::unexpected(*e);
  std::uint64_t fa = 0, fb = 0, matches = 0;
  // The masks come from b and the lookups from a, so each mask is a set of candidate positions in
  // b.
  const WordMasks<T> masks(b, lb, a, la);
  for (std::size_t i = 0; i < la; ++i) {
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(lb, i + range + 1);
    if (lo >= hi) continue;
    // lo is below hi and hi is at most 64, so the shift by lo is defined; the shift by hi needs
    // the separate case for 64.
    const std::uint64_t window =
        (hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) & (~std::uint64_t{0} << lo);
    const std::uint64_t bits = masks[a[i]] & ~fb & window;
    // The lowest candidate, branch-free: zero when there is none.
    const std::uint64_t take = bits & (~bits + 1);
    fb |= take;
    fa |= static_cast<std::uint64_t>(take != 0) << i;
    matches += take != 0;
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  std::uint64_t half_transpositions = 0;
  std::uint64_t ra = fa, rb = fb;
  // Each match set one bit in fa and one in fb, so rb isn't zero while ra has bits left. Clearing
  // the lowest bit of both pairs the matched units in order, the first of a with the first of b
  // and so on.
  while (ra) {
    const int i = __builtin_ctzll(ra), j = __builtin_ctzll(rb);
    if (a[i] != b[j]) ++half_transpositions;
    ra &= ra - 1;
    rb &= rb - 1;
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  return jaro_formula(matches, half_transpositions, la, lb);
}

template <typename T>
std::expected<double, Expiry> jaro_units(const T* a, std::size_t la, const T* b, std::size_t lb,
                                         const Deadline& dl) {
  if (la == 0 || lb == 0) {
    if (auto e = dl.check()) return std::unexpected(*e);
    // Two empty texts are identical; an empty one shares nothing with a non-empty one.
    return la == 0 && lb == 0 ? 1.0 : 0.0;
  }
  const std::size_t half = std::max(la, lb) / 2;
  // With a longer side of 6 the range is 3 - 1 = 2. For length 1 half is 0, and an unsigned
  // subtraction would wrap to a huge window.
  const std::size_t range = half > 0 ? half - 1 : 0;
  if (la <= 64 && lb <= 64) return jaro_short(a, la, b, lb, range, dl);
  std::vector<std::uint8_t> fa(la, 0);
  std::vector<std::uint64_t> fb;
  std::uint64_t matches = 0;
  if (auto e = jaro_match_bits(a, la, b, lb, range, dl, fa, fb, matches)) return std::unexpected(*e);
  if (auto e = dl.check()) return std::unexpected(*e);
  std::uint64_t half_transpositions = 0;
  if (matches) {
    // j moves through the flagged positions of b in step with those of a. Both have the same
    // number of flags, so the inner loop finds one before it runs past fb.
    std::size_t j = 0;
    for (std::size_t i = 0; i < la; ++i) {
      if (!fa[i]) continue;
      while (!((fb[j / 64] >> (j % 64)) & 1)) ++j;
      if (a[i] != b[j]) ++half_transpositions;
      ++j;
    }
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  return jaro_formula(matches, half_transpositions, la, lb);
}

// Calls f(pointer, length, pointer, length) over bytes when both operands
// are ASCII, else over decoded code points.
template <typename F>
auto with_units(std::string_view a, std::string_view b, F&& f) {
  if (is_ascii(a) && is_ascii(b)) {
    return f(reinterpret_cast<const unsigned char*>(a.data()), a.size(),
             reinterpret_cast<const unsigned char*>(b.data()), b.size());
  }
  // The vectors live until f returns, so f must not keep the pointers. The return type is deduced,
  // so f has to give the same type for bytes and for code points.
  const std::vector<char32_t> ca = decode_code_points(a), cb = decode_code_points(b);
  return f(ca.data(), ca.size(), cb.data(), cb.size());
}

}  // namespace

std::expected<std::uint64_t, Expiry> levenshtein_with_deadline(std::string_view a, std::string_view b,
                                                               std::optional<double> deadline_ms) {
  const Deadline dl(deadline_ms);
  // Equal texts skip the decoding, but a deadline that has passed still yields an Expiry.
  if (a == b) {
    if (auto e = dl.check()) return std::unexpected(*e);
    return 0;
  }
  return with_units(a, b, [&](const auto* pa, std::size_t n, const auto* pb, std::size_t m) {
    return levenshtein_units(pa, n, pb, m, dl);
  });
}

std::expected<double, Expiry> jaro_with_deadline(std::string_view a, std::string_view b, const Deadline& deadline) {
  return with_units(a, b, [&](const auto* pa, std::size_t n, const auto* pb, std::size_t m) {
    return jaro_units(pa, n, pb, m, deadline);
  });
}

std::expected<double, Expiry> jaro_winkler_with_deadline(std::string_view a, std::string_view b,
                                                         const Deadline& deadline) {
  return with_units(a, b, [&](const auto* pa, std::size_t n, const auto* pb, std::size_t m) {
    auto j = jaro_units(pa, n, pb, m, deadline);
    if (!j) return j;
    const double jaro = *j;
    // A score of 0.7 or less is returned without the prefix bonus.
    if (!(jaro > 0.7)) return j;
    double f = 0.0;
    // Adds 0.1 for each leading unit in common, up to four. "martha" and "marhta" share three, so
    // 0.944 becomes 0.944 + 0.056 * 0.3, about 0.961.
    for (std::size_t k = 0; k < 4 && k < n && k < m && pa[k] == pb[k]; ++k) f += 0.1;
    // Naming the type of j keeps all returns of the lambda alike, which its deduced return type
    // requires.
    if (auto e = deadline.check()) return decltype(j)(std::unexpect, *e);
    return decltype(j)(jaro + (1.0 - jaro) * f);
  });
}

namespace {

// An upper bound of the matched count: the size of the multiset
// intersection of the two texts' code points (difflib's quick ratio).
class CommonUnitsBound {
 public:
  explicit CommonUnitsBound(std::string_view word) {
    std::size_t pos = 0;
    while (pos < word.size()) {
      const char32_t c = platform::utf8::next_code_point(word, pos);
      if (c < 128) ++ascii_[c];
      else ++other_[c];
    }
  }
  // Adds up the smaller of the two counts per code point: "aab" and "abb" share one a and one b,
  // so 2. A diff can't match more, because each matched pair uses up one unit on either side. The
  // call works in member counters, so one object can't serve two calls at the same time.
  std::uint64_t operator()(std::string_view cand) {
    std::uint64_t common = 0;
    std::size_t pos = 0;
    touched_.clear();
    while (pos < cand.size()) {
      const char32_t c = platform::utf8::next_code_point(cand, pos);
      if (c < 128) {
        if (used_[c] < ascii_[c]) {
          // Noted at first use, so the reset below visits just the counters this candidate raised
          // and not all 128.
          if (used_[c]++ == 0) touched_.push_back(c);
          ++common;
        }
      } else {
        const auto it = other_.find(c);
        if (it == other_.end()) continue;
        auto& u = other_used_[c];
        if (u < it->second) {
          ++u;
          ++common;
        }
      }
    }
    // The next call relies on all used counts being zero again.
    for (char32_t c : touched_) used_[c] = 0;
    other_used_.clear();
    return common;
  }

 private:
  std::uint32_t ascii_[128] = {};
  std::uint32_t used_[128] = {};
  std::vector<char32_t> touched_;
  std::unordered_map<char32_t, std::uint32_t> other_, other_used_;
};

}  // namespace

std::expected<std::vector<std::size_t>, Expiry> close_matches_core(std::string_view word,
                                                                   std::span<const std::string_view> candidates,
                                                                   std::uint64_t n, double cutoff,
                                                                   std::optional<double> deadline_ms) {
  std::vector<std::size_t> out;
  if (candidates.empty()) return out;
  const Deadline dl(deadline_ms);
  const SearchDeadline search = dl.search_deadline();
  const std::uint64_t lw = is_ascii(word) ? word.size() : count_code_points(word);
  CommonUnitsBound common(word);
  // Shared by the searches of all candidates, so the buffers keep their capacity from one to the
  // next.
  DiffScratch scratch;
  std::vector<std::pair<double, std::size_t>> kept;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string_view c = candidates[i];
    const std::uint64_t lc = is_ascii(c) ? c.size() : count_code_points(c);
    const std::uint64_t total = lw + lc;
    // At best the whole shorter text matches: lengths 3 and 10 give 6 / 13, about 0.46, so a
    // cutoff of 0.6 skips the pair. When both texts are empty this is 0 / 0, a NaN; cutoff > bound
    // is then false, so the pair isn't skipped and gets the ratio 1.0 below.
    const double bound = 2.0 * static_cast<double>(std::min(lw, lc)) / static_cast<double>(total);
    bool ran = false;
    double ratio = 0.0;
    // The ratio cannot reach the cutoff when the length bound, or the
    // common-units bound, is already below it.
    if (!(cutoff > bound) &&
        !(total > 0 && cutoff > 2.0 * static_cast<double>(common(c)) / static_cast<double>(total))) {
      const MatchCount mc = diff_match_count(word, c, search, &scratch);
      ratio = total == 0 ? 1.0 : static_cast<double>(mc.matched) * 2.0 / static_cast<double>(total);
      ran = true;
    }
    // Tested before the ratio is used, because a search stopped by the deadline may report too few
    // matches. Expiry drops the candidates kept so far.
    if (auto e = dl.check()) return std::unexpected(*e);
    if (ran && ratio >= cutoff) kept.emplace_back(ratio, i);
  }
  // Best ratio first, then the greater text, then the earlier index for identical texts, so the
  // order is fully determined by the input.
  std::stable_sort(kept.begin(), kept.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first > y.first;
    const std::string_view sx = candidates[x.second], sy = candidates[y.second];
    if (sx != sy) return sx > sy;
    return x.second < y.second;
  });
  // The minimum is taken in 64 bits before narrowing, so a huge n just means all that were kept.
  // The results are indices into candidates.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kept.size()));
  out.reserve(take);
  for (std::size_t i = 0; i < take; ++i) out.push_back(kept[i].second);
  return out;
}

}  // namespace krel
