/*
 * Counts code points and splits UTF-8 text into grapheme clusters. One state machine,
 * walk_clusters, decides the breaks and hands each cluster to a callback; GraphemeWalker wraps it
 * so that a walk can stop and resume, while the count and the bitmap run it in one go. Pure ASCII
 * takes shortcuts in those two, where CR LF is the one pair that joins. Offsets come in two units,
 * bytes and code points, and the helpers at the end line up spans and segment ends with cluster
 * boundaries in code points.
 */
#include "text/unicode/graphemes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "text/unicode/unicode_props.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace krel {

namespace {

constexpr std::array<std::uint8_t, 256> make_popcount8() {
  std::array<std::uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(v)));
  return t;
}
constexpr auto kPopcount8 = make_popcount8();

}  // namespace

std::uint64_t count_code_points(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Bytes that are not continuation bytes (10xxxxxx, below -64 as signed
  // bytes) start a code point; per-lane counters are summed every 255 steps.
  const __m128i cont_top = _mm_set1_epi8(-65);
  while (i + 16 <= n) {
    __m128i acc = _mm_setzero_si128();
    // n is at least 16 here, so n - 15 cannot wrap, and as an exclusive limit it keeps the last
    // 16-byte load inside the text. The other limit stops after 255 steps, the most an 8-bit lane
    // can count.
    const std::size_t stop = std::min(n - 15, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // The comparison gives -1 in each lane that holds a start, so subtracting it adds one.
      acc = _mm_sub_epi8(acc, _mm_cmpgt_epi8(v, cont_top));
    }
    // The sum of differences from zero adds up the eight lanes of each half into a 64-bit total.
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  // Takes the last bytes, or the whole text when there is no SSE2.
  for (; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
  return count;
}

namespace {

// Code points start at bytes that are not continuation bytes (10xxxxxx,
// below -64 as signed bytes).
struct BlockScan {
  const unsigned char* p;
  std::size_t size;
  CodepointBlocks& out;
  std::uint64_t cp = 0, next = 0;  // code points before the current byte; the next multiple of 64
  std::size_t i = 0;
  unsigned high = 0;  // any byte above 0x7F seen

  // Continues from wherever the block loops left i, so it must run after them; alone it handles
  // the whole text. An offset is recorded when code point 0, 64, 128 and so on begins.
  void byte_at_a_time() {
    for (; i < size; ++i) {
      high |= p[i] & 0x80;
      if ((p[i] & 0xC0) == 0x80) continue;
      if (cp == next) {
        out.offsets.push_back(i);
        next += 64;
      }
      ++cp;
    }
  }
#if defined(__SSE2__)
  // The starts among 64 bytes at `q`, one bit each.
  static std::uint64_t starts64(const unsigned char* q, unsigned& high) {
    const __m128i cont_top = _mm_set1_epi8(-65);
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      high |= static_cast<unsigned>(_mm_movemask_epi8(v));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, cont_top)))) << (16 * k);
    }
    return m;
  }
  void sixty_four_at_a_time() {
    for (; i + 64 <= size; i += 64) {
      std::uint64_t m = starts64(p + i, high);
      const auto here = static_cast<std::uint64_t>(std::popcount(m));
      // True when code point number `next` starts in this block. 64 bytes hold at most 64 starts
      // and cp is not above next, so one block records at most one offset. With cp = 60, next = 64
      // and here = 10, four starts are dropped and the fifth is code point 64.
      if (cp + here > next) {
        // Drop the starts before the block's first one (fewer than 64).
        for (std::uint64_t skip = next - cp; skip > 0; --skip) m &= m - 1;
        out.offsets.push_back(i + static_cast<std::size_t>(std::countr_zero(m)));
        next += 64;
      }
      cp += here;
    }
  }
  // The attribute enables these instructions for this function alone, so the caller has to check
  // the CPU before calling it.
  __attribute__((target("popcnt,bmi2"))) void sixty_four_at_a_time_bmi2() {
    for (; i + 64 <= size; i += 64) {
      const std::uint64_t m = starts64(p + i, high);
      const auto here = static_cast<std::uint64_t>(__builtin_popcountll(m));
      if (cp + here > next) {
        // Deposits a single bit at the set bit of m with rank next - cp, which does the skip
        // loop's work in one step: a difference of 4 selects the fifth start.
        const std::uint64_t first = _pdep_u64(std::uint64_t{1} << (next - cp), m);
        out.offsets.push_back(i + static_cast<std::size_t>(__builtin_ctzll(first)));
        next += 64;
      }
      cp += here;
    }
  }
#endif
};

}  // namespace

// Finds the byte offset of every 64th code point. The list is padded with the text size to n / 64
// + 1 entries, so n = 128 has a third entry at the end of the text and an empty text has the
// single entry 0.
CodepointBlocks scan_code_point_blocks(std::string_view text, bool bit_instructions) {
  CodepointBlocks out;
  out.offsets.reserve(text.size() / 64 + 2);
  BlockScan scan{reinterpret_cast<const unsigned char*>(text.data()), text.size(), out};
#if defined(__SSE2__)
  // The CPU is queried once and the answer kept for later calls.
  static const bool bmi2 = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  if (bmi2 && bit_instructions) scan.sixty_four_at_a_time_bmi2();
  else scan.sixty_four_at_a_time();
#endif
  scan.byte_at_a_time();
  out.n = scan.cp;
  out.ascii = scan.high == 0;
  while (out.offsets.size() < out.n / 64 + 1) out.offsets.push_back(text.size());
  return out;
}

bool is_ascii(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t a, b, c, d;
    // memcpy reads the words without needing alignment; OR-ing them lets one test cover the top
    // bits of 32 bytes.
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
    if (((a | b | c | d) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

namespace {

// Grapheme_Cluster_Break of ASCII.
constexpr std::array<std::uint8_t, 128> make_ascii_gcb() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[static_cast<std::size_t>(c)] = (c < 0x20 || c == 0x7F) ? U_GCB_CONTROL : U_GCB_OTHER;
  t['\r'] = U_GCB_CR;
  t['\n'] = U_GCB_LF;
  return t;
}
constexpr std::array<std::uint8_t, 128> kAsciiGcb = make_ascii_gcb();

// What the rules say between two Grapheme_Cluster_Break values before the
// context rules: break, join, or decide by the emoji (GB11) or regional
// indicator (GB12, GB13) context. Any pair that would break still joins a
// conjunct: consonant (marks) virama (marks) x consonant, which the
// library's character iterator keeps together in six Indic scripts.
enum Pair : std::uint8_t { kBreak, kJoin, kEmoji, kRegional };

// The first matching test wins, so the order carries meaning: a line feed before an Extend breaks
// by GB5 before GB9 could join them. Pairs that match no test keep kBreak.
constexpr std::array<std::array<std::uint8_t, 32>, 32> make_pairs() {
  std::array<std::array<std::uint8_t, 32>, 32> t{};
  auto ctl = [](int g) { return g == U_GCB_CONTROL || g == U_GCB_CR || g == U_GCB_LF; };
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) {
      std::uint8_t r = kBreak;
      if (a == U_GCB_CR && b == U_GCB_LF) r = kJoin;                                          // GB3
      else if (ctl(a) || ctl(b)) r = kBreak;                                                  // GB4, GB5
      else if (a == U_GCB_L && (b == U_GCB_L || b == U_GCB_V || b == U_GCB_LV || b == U_GCB_LVT)) r = kJoin;  // GB6
      else if ((a == U_GCB_LV || a == U_GCB_V) && (b == U_GCB_V || b == U_GCB_T)) r = kJoin;  // GB7
      else if ((a == U_GCB_LVT || a == U_GCB_T) && b == U_GCB_T) r = kJoin;                   // GB8
      else if (b == U_GCB_EXTEND || b == U_GCB_ZWJ) r = kJoin;                                // GB9
      else if (b == U_GCB_SPACING_MARK) r = kJoin;                                            // GB9a
      else if (a == U_GCB_PREPEND) r = kJoin;                                                 // GB9b
      else if (a == U_GCB_ZWJ) r = kEmoji;                                                    // GB11
      else if (a == U_GCB_REGIONAL_INDICATOR && b == U_GCB_REGIONAL_INDICATOR) r = kRegional;  // GB12, GB13
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = r;
    }
  return t;
}
constexpr auto kPairs = make_pairs();

// One code point at `pos` (advanced past it); an ill-formed sequence reads
// as U+FFFD for its maximal subpart, as the break iterators see it.
[[gnu::always_inline]] inline char32_t decode_or_fffd(const unsigned char* p, std::size_t n, std::size_t& pos) {
  const unsigned char b0 = p[pos];
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  // Two-byte fast path. Leads 0xC0 and 0xC1 are left out because they could only begin overlong
  // forms.
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(pos + 1)) {
    const char32_t c = (char32_t(b0 & 0x1F) << 6) | (p[pos + 1] & 0x3F);
    pos += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(pos + 1) && cont(pos + 2)) {
    const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[pos + 1] & 0x3F) << 6) | (p[pos + 2] & 0x3F);
    // Overlong forms and surrogates fail here and fall through: E0 80 80 would compute to 0, below
    // 0x800.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      pos += 3;
      return c;
    }
  }
  // ICU's macro handles what the fast paths did not return: ASCII, four-byte sequences and
  // ill-formed input.
  const auto len = static_cast<int64_t>(n);
  int64_t i = static_cast<int64_t>(pos);
  UChar32 c;
  U8_NEXT_OR_FFFD(p, i, len, c);
  pos = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

// The walk's state between clusters.
struct WalkState {
  std::size_t pos = 0;
  std::uint8_t prev = 0;   // Grapheme_Cluster_Break of the last code point
  std::uint8_t emoji = 0;  // 1: after ExtPict Extend*, 2: then a ZWJ
  std::uint32_t ri = 0;    // regional indicators just before pos
  std::uint8_t conjunct = 0;  // 1: after a linking consonant (and marks), 2: then a virama
};

// Calls `f(end, code_points, all_white)` per cluster from `st.pos` until the
// text ends or `f` returns false. The state lives in locals for the loop.
template <typename F>
[[gnu::always_inline]] inline void walk_clusters(const unsigned char* p, std::size_t n, const UCPTrie* table,
                                                 WalkState& st, F&& f) {
  std::size_t pos = st.pos;
  std::uint8_t prev = st.prev, emoji = st.emoji;
  std::uint32_t ri = st.ri;
  std::uint8_t conjunct = st.conjunct;
  while (pos < n) {
    const unsigned char b0 = p[pos];
    // Safe to cut without the table, since no ASCII character joins onto a printable one; a
    // non-ASCII next byte might be a combining mark and needs the full path.
    if (b0 >= 0x20 && b0 < 0x7F && (pos + 1 == n || p[pos + 1] < 0x80)) {
      // Printable ASCII before ASCII or the end: a cluster of its own.
      prev = U_GCB_OTHER;
      // These resets match what the full path would leave, as ASCII has no pictographs, regional
      // indicators or linking consonants.
      emoji = 0;
      ri = 0;
      conjunct = 0;
      ++pos;
      // Position and state are already past the cluster, so a walk stopped here resumes at the
      // next one.
      if (!f(pos, std::uint64_t{1}, b0 == ' ')) break;
      continue;
    }
    std::uint64_t cps = 0;
    bool white = true;
    // The first code point is the cluster's: the break before it is decided.
    bool first = true;
    while (pos < n) {
      const unsigned char b = p[pos];
      std::size_t after = pos;
      uprops::Packed props;
      if (b < 0x80) {
        const std::uint8_t g = kAsciiGcb[b];
        if (!first && kPairs[prev][g] != kJoin) break;  // no context rule ends in ASCII
        // Nothing in ASCII is pictographic; White_Space is the space and TAB to CR.
        props = uprops::Packed{g} << 11;
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) props |= uprops::kWhite;
        ++after;
      } else {
        props = uprops::lookup(table, decode_or_fffd(p, n, after));
        if (!first) {
          const std::uint8_t g = uprops::gcb_of(props);
          const std::uint8_t pair = kPairs[prev][g];
          if (pair != kJoin) {
            // The three context joins. The conjunct test does not look at `pair`, because it may
            // override any pair other than kJoin.
            const bool join = (pair == kEmoji && emoji == 2 && (props & uprops::kExtPict) != 0) ||
                              (pair == kRegional && (ri & 1) != 0) ||
                              (conjunct == 2 && (props & uprops::kLinkingConsonant) != 0);
            if (!join) break;
          }
        }
      }
      const std::uint8_t g = uprops::gcb_of(props);
      // A pictograph followed by a ZWJ takes emoji from 1 to 2, the next pictograph then joins and
      // sets it back to 1, so longer ZWJ chains stay in one cluster.
      if (props & uprops::kExtPict) emoji = 1;
      else if (g == U_GCB_ZWJ && emoji == 1) emoji = 2;
      else if (!(g == U_GCB_EXTEND && emoji == 1)) emoji = 0;
      // The count runs on across clusters. Among four indicators in a row the second sees 1 and
      // joins, the third sees 2 and breaks, the fourth sees 3 and joins, which gives two pairs.
      ri = g == U_GCB_REGIONAL_INDICATOR ? ri + 1 : 0;
      // Consonant, virama, consonant moves through 1 and 2, joins, and returns to 1, so a further
      // virama can extend the chain. Marks with kExtendCccZwj keep the state; other code points
      // clear it.
      if (props & uprops::kLinkingConsonant) conjunct = 1;
      else if (conjunct != 0 && (props & uprops::kVirama)) conjunct = 2;
      else if (!(conjunct != 0 && (props & uprops::kExtendCccZwj))) conjunct = 0;
      // A cluster is white only if all its code points are, so a space with a combining mark is
      // not.
      white = white && (props & uprops::kWhite) != 0;
      prev = g;
      pos = after;
      ++cps;
      first = false;
    }
    if (!f(pos, cps, white)) break;
  }
  st.pos = pos;
  st.prev = prev;
  st.emoji = emoji;
  st.ri = ri;
  st.conjunct = conjunct;
}

}  // namespace

// Keeps a raw pointer into the text, which must outlive the walker.
GraphemeWalker::GraphemeWalker(std::string_view text)
    : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), table_(uprops::table()) {}

// The code point at `start` is taken as the beginning of a cluster without looking back, so
// `start` has to be a cluster boundary for the results to match a walk from 0.
GraphemeWalker::GraphemeWalker(std::string_view text, std::size_t start) : GraphemeWalker(text) { pos_ = start; }

template <typename F>
void GraphemeWalker::walk(F&& f) {
  // State is copied in and written back, so consecutive calls continue as one uninterrupted walk.
  WalkState st{pos_, prev_, emoji_, ri_run_, conjunct_};
  walk_clusters(p_, n_, static_cast<const UCPTrie*>(table_), st, std::forward<F>(f));
  pos_ = st.pos;
  prev_ = st.prev;
  emoji_ = st.emoji;
  ri_run_ = st.ri;
  conjunct_ = st.conjunct;
}

// Walks whole clusters until one ends at or past `stop`, so the returned position may overshoot
// it, and at least one cluster is taken if text remains. Bits are OR-ed in, and both arrays must
// reach the word of the last end: from cp = 63 a two-code-point cluster ends at 65, bit 1 of word
// 1.
std::uint64_t GraphemeWalker::mark_until(std::uint64_t cp, std::uint64_t stop, std::uint64_t* ends,
                                         std::uint64_t* nonwhite_ends) {
  if (pos_ >= n_) return cp;
  walk([&](std::size_t, std::uint64_t cps, bool white) {
    cp += cps;
    ends[cp >> 6] |= std::uint64_t{1} << (cp & 63);
    if (!white) nonwhite_ends[cp >> 6] |= std::uint64_t{1} << (cp & 63);
    return cp < stop;
  });
  return cp;
}

// Returning false from the callback ends the walk after one cluster. The size and whiteness stored
// here describe that cluster until the next successful call.
std::size_t GraphemeWalker::next() {
  if (pos_ >= n_) return npos;
  walk([&](std::size_t, std::uint64_t cps, bool white) {
    cps_ = cps;
    white_ = white;
    return false;
  });
  return pos_;
}

bool grapheme_restart_at(std::string_view text, std::size_t pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (pos >= text.size() || p[pos] >= 0x80) return false;
  if (pos == 0 || p[pos - 1] < 0x80) return true;
  // A UTF-8 sequence has at most four bytes, so the search for the lead byte goes no further back
  // than pos - 4.
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (p[start] & 0xC0) == 0x80) --start;
  std::size_t q = start;
  // Passing pos as the length keeps the decoder from reading beyond the preceding code point.
  const char32_t prev = decode_or_fffd(p, pos, q);
  // Of the non-ASCII classes only Prepend joins to an ASCII character that follows it.
  return uprops::gcb_of(uprops::lookup(prev)) != U_GCB_PREPEND;
}

std::uint64_t count_graphemes(std::string_view text) {
  if (is_ascii(text)) {
    // Every byte is a cluster of its own but the line feed of a CR LF.
    std::uint64_t crlf = 0;
    // Resuming at + 2 steps over the pair just counted: "a\r\nb" has four bytes and one pair, so
    // three clusters.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++crlf;
    return text.size() - crlf;
  }
  WalkState st;
  std::uint64_t count = 0;
  walk_clusters(reinterpret_cast<const unsigned char*>(text.data()), text.size(), uprops::table(), st,
                [&](std::size_t, std::uint64_t, bool) {
                  ++count;
                  return true;
                });
  return count;
}

// Bit k is set when code-point offset k is a boundary, with 0 and n included, hence n / 64 + 1
// words. `n` must be the text's code-point count. `nonwhite_ends`, if given, must have as many
// words; bits are added to it and none are cleared.
GraphemeBitmap grapheme_boundary_bitmap(std::string_view text, std::uint64_t n,
                                        std::vector<std::uint64_t>* nonwhite_ends) {
  GraphemeBitmap bm;
  bm.n = n;
  bm.words.assign(n / 64 + 1, 0);
  if (is_ascii(text)) {
    // Every offset is a boundary except a line feed right after a carriage return.
    std::fill(bm.words.begin(), bm.words.end(), ~std::uint64_t{0});
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      // The last byte is left out of the search, so text[i + 1] exists for every match.
      const void* cr = std::memchr(text.data() + i, '\r', text.size() - i - 1);
      if (!cr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
      if (text[i + 1] == '\n') bm.words[(i + 1) >> 6] &= ~(std::uint64_t{1} << ((i + 1) & 63));
    }
    // Clears the bits above n: for n = 70, top is 6 and bits 0 to 6 of the second word stay. At 63
    // the word is full and the shift would be by 64, which is undefined.
    const std::uint64_t top = n & 63;
    if (top != 63) bm.words.back() &= (std::uint64_t{1} << (top + 1)) - 1;
    if (nonwhite_ends) {
      // Bit i + 1 for every byte i that is not White_Space, a word at a time.
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      std::uint64_t carry = 0;
      for (std::size_t w = 0; w * 64 < text.size(); ++w) {
        std::uint64_t m = 0;
        const std::size_t base = w * 64, end = std::min(text.size(), base + 64);
        for (std::size_t i = base; i < end; ++i) {
          const unsigned char c = p[i];
          const bool white = c == ' ' || (c >= 0x09 && c <= 0x0D);
          m |= std::uint64_t{!white} << (i - base);
        }
        (*nonwhite_ends)[w] |= (m << 1) | carry;
        // Byte 63 of a word ends at offset 64, which is bit 0 of the next word.
        carry = m >> 63;
      }
      // A carry is left over only when the size is a multiple of 64, and its bit belongs to the
      // word after the last one processed.
      if (carry) (*nonwhite_ends)[text.size() / 64] |= carry;
    }
    return bm;
  }
  std::uint64_t cp = 0;
  WalkState st;
  walk_clusters(reinterpret_cast<const unsigned char*>(text.data()), text.size(), uprops::table(), st,
                [&](std::size_t, std::uint64_t cps, bool white) {
                  // Marks the cluster's start, then the non-white end once cp has advanced.
                  bm.words[cp >> 6] |= std::uint64_t{1} << (cp & 63);
                  cp += cps;
                  if (nonwhite_ends && !white) (*nonwhite_ends)[cp >> 6] |= std::uint64_t{1} << (cp & 63);
                  return true;
                });
  // The walk marked starts only, so the end of the text needs its own bit.
  bm.words[n >> 6] |= std::uint64_t{1} << (n & 63);
  return bm;
}

// Joins neighbouring spans that touch inside a cluster: (0,3) and (3,5) become (0,5) when 3 is not
// a boundary. Spans with a gap between them stay apart. The input comes back as it is when no pair
// needs joining.
std::vector<CodepointSpan> merge_spans_at_non_boundaries(std::vector<CodepointSpan> spans,
                                                         const GraphemeBitmap& bm) {
  if (spans.size() < 2) return spans;
  bool needed = false;
  for (std::size_t i = 1; i < spans.size() && !needed; ++i)
    needed = spans[i].first == spans[i - 1].second && !bm.is_boundary(spans[i].first);
  if (!needed) return spans;
  std::vector<CodepointSpan> out;
  out.reserve(spans.size());
  for (const auto& s : spans) {
    // Compares with the last merged span rather than the previous input one, so a run of several
    // spans can collapse into one.
    if (out.empty() || s.first != out.back().second || bm.is_boundary(s.first))
      out.push_back(s);
    else
      out.back().second = s.second;
  }
  return out;
}

// Lists the starts at or before `limit`, as code points and bytes at matching indexes. The end of
// the text is not listed, and an empty text gives empty lists.
GraphemeStarts grapheme_starts_upto(std::string_view text, std::uint64_t limit) {
  GraphemeStarts gs;
  // There are no more starts than bytes; taking the minimum before adding 1 also keeps a huge
  // limit from overflowing.
  const std::uint64_t reserve = std::min<std::uint64_t>(limit, text.size()) + 1;
  gs.codepoints.reserve(reserve);
  gs.bytes.reserve(reserve);
  if (text.empty()) return gs;
  GraphemeWalker w(text);
  std::uint64_t cp = 0;
  std::size_t b = 0;
  // e is the end of the cluster just read, while cp and b still hold its start, so the start is
  // stored before both advance.
  for (std::size_t e = w.next(); e != GraphemeWalker::npos && cp <= limit; e = w.next()) {
    gs.codepoints.push_back(cp);
    gs.bytes.push_back(b);
    cp += w.code_points();
    b = e;
  }
  return gs;
}

// Keeps the segment ends that also occur in g. Both lists must ascend, because j only moves
// forward: ends 3, 5, 9 against g = 0, 3, 6, 9 give 3 and 9.
std::vector<std::uint64_t> grapheme_safe_ends(const std::vector<CodepointSpan>& segments,
                                              const std::vector<std::uint64_t>& g) {
  std::vector<std::uint64_t> out;
  std::size_t j = 0;
  for (const auto& s : segments) {
    while (j < g.size() && g[j] < s.second) ++j;
    // Later ends lie beyond the last known boundary, so none of them can match.
    if (j == g.size()) break;
    if (g[j] == s.second) out.push_back(s.second);
  }
  return out;
}

}  // namespace krel
