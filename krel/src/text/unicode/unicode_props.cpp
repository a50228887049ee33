/*
 * Builds one table that maps each code point to its packed property word, and serves it with a
 * plain array for the first 128. The first call to table() or ascii_table() runs tables(), which
 * calls build() once and then fills the array by looking the values up in the new trie. build()
 * merges range maps and range sets from ICU instead of asking about each code point. compute()
 * derives the same word by direct property queries and shares no code with build(), so a change to
 * the bit layout or to a class has to be made in both.
 */
#include "text/unicode/unicode_props.h"

#include <unicode/uchar.h>
#include <unicode/ucpmap.h>
#include <unicode/umutablecptrie.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krel::uprops {

// Each field is masked and then shifted to its place, so the parts can be joined with OR in any
// order. With a word-break value of 3 and a sentence-break value of 2, the low bits are 3 | (2 <<
// 5) = 67.
Packed compute(char32_t c) {
  const auto uc = static_cast<UChar32>(c);
  Packed p = static_cast<Packed>(u_getIntPropertyValue(uc, UCHAR_WORD_BREAK) & 0x1F);
  p |= static_cast<Packed>((u_getIntPropertyValue(uc, UCHAR_SENTENCE_BREAK) & 0x0F) << 5);
  if (u_hasBinaryProperty(uc, UCHAR_EXTENDED_PICTOGRAPHIC)) p |= kExtPict;
  if (u_hasBinaryProperty(uc, UCHAR_WHITE_SPACE)) p |= kWhite;
  const int32_t gcb = u_getIntPropertyValue(uc, UCHAR_GRAPHEME_CLUSTER_BREAK);
  p |= static_cast<Packed>((gcb & 0x1F) << 11);
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode sc = uscript_getScript(uc, &status);
  // These six scripts have to match kScripts in build(), or the two ways of computing a value
  // disagree for consonants and viramas.
  const bool conjunct_script = sc == USCRIPT_BENGALI || sc == USCRIPT_DEVANAGARI || sc == USCRIPT_GUJARATI ||
                               sc == USCRIPT_MALAYALAM || sc == USCRIPT_ORIYA || sc == USCRIPT_TELUGU;
  const int32_t ccc = u_getIntPropertyValue(uc, UCHAR_CANONICAL_COMBINING_CLASS);
  if (conjunct_script && u_getIntPropertyValue(uc, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_CONSONANT)
    p |= kLinkingConsonant;
  if (conjunct_script && u_getIntPropertyValue(uc, UCHAR_INDIC_SYLLABIC_CATEGORY) == U_INSC_VIRAMA) p |= kVirama;
  // ZWJ has a cluster-break value of its own rather than Extend, so it needs a separate test. An
  // Extend character with combining class 0 gets no bit.
  if ((gcb == U_GCB_EXTEND && ccc != 0) || gcb == U_GCB_ZWJ) p |= kExtendCccZwj;
  return p;
}

namespace {

constexpr UChar32 kLast = 0x10FFFF;

void check(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error("character property table could not be built");
}

using Ranges = std::vector<std::pair<UChar32, UChar32>>;

// Copies the code point ranges of a set. ICU hands them out in ascending order without overlap,
// and build() depends on that because its cursor over them only moves forward.
Ranges ranges_of(const USet* set, UErrorCode& status) {
  Ranges out;
  const int32_t items = uset_getItemCount(set);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start = 0, end = 0;
    // A result other than 0 means the item is not a range, so start and end hold nothing usable.
    if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0) continue;  // a string
    out.emplace_back(start, end);
  }
  return out;
}

// Each byte of the pattern becomes one UTF-16 unit, which is right for ASCII patterns only. The
// set opened here belongs to this function and is closed once its ranges are copied, while the
// property sets that build() reads belong to ICU and are never closed.
Ranges pattern_ranges(std::string_view pattern, UErrorCode& status) {
  std::vector<UChar> u(pattern.begin(), pattern.end());
  USet* set = uset_openPattern(u.data(), static_cast<int32_t>(u.size()), &status);
  check(status);
  Ranges out = ranges_of(set, status);
  uset_close(set);
  return out;
}

// Walks the code points range by range, each range one where no source
// changes value, and stores the packed values into a fast trie.
UCPTrie* build() {
  // ICU functions that take a status return early when it already holds a failure, so one check
  // can cover several calls in a row.
  UErrorCode status = U_ZERO_ERROR;
  struct MapSource {
    const UCPMap* map;
    unsigned shift;
    std::uint32_t mask;
  };
  const MapSource maps[] = {{u_getIntPropertyMap(UCHAR_WORD_BREAK, &status), 0, 0x1F},
                            {u_getIntPropertyMap(UCHAR_SENTENCE_BREAK, &status), 5, 0x0F},
                            {u_getIntPropertyMap(UCHAR_GRAPHEME_CLUSTER_BREAK, &status), 11, 0x1F}};
  check(status);
  struct SetSource {
    Ranges ranges;
    Packed bit;
    // Index of the first range that does not end before the current start. It never goes back, so
    // each range list is walked once over the whole build.
    std::size_t next = 0;
  };
  std::vector<SetSource> sets;
  sets.push_back({ranges_of(u_getBinaryPropertySet(UCHAR_EXTENDED_PICTOGRAPHIC, &status), status), kExtPict});
  sets.push_back({ranges_of(u_getBinaryPropertySet(UCHAR_WHITE_SPACE, &status), status), kWhite});
  check(status);
  constexpr std::string_view kScripts = "[\\p{sc=Beng}\\p{sc=Deva}\\p{sc=Gujr}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Telu}]";
  sets.push_back({pattern_ranges(std::string("[") + std::string(kScripts) + "&\\p{InSC=Consonant}]", status),
                  kLinkingConsonant});
  sets.push_back(
      {pattern_ranges(std::string("[") + std::string(kScripts) + "&\\p{InSC=Virama}]", status), kVirama});
  sets.push_back({pattern_ranges("[[\\p{gcb=Extend}-\\p{ccc=0}]\\p{gcb=ZWJ}]", status), kExtendCccZwj});
  check(status);

  UMutableCPTrie* mt = umutablecptrie_open(0, 0, &status);
  check(status);
  UChar32 start = 0;
  while (start <= kLast && U_SUCCESS(status)) {
    Packed v = 0;
    // Starts at the last code point and is lowered by each source to the point where that source
    // next changes. What remains is the longest range over which v is constant.
    UChar32 end = kLast;
    for (const auto& m : maps) {
      std::uint32_t value = 0;
      const UChar32 e = ucpmap_getRange(m.map, start, UCPMAP_RANGE_NORMAL, 0, nullptr, nullptr, &value);
      v |= (value & m.mask) << m.shift;
      // ucpmap_getRange returns a negative number when it has no range for start. The test keeps
      // such a result from pulling end below start, which would stop the loop from advancing.
      if (e >= start) end = std::min(end, e);
    }
    for (auto& set : sets) {
      while (set.next < set.ranges.size() && set.ranges[set.next].second < start) ++set.next;
      if (set.next == set.ranges.size()) continue;
      // White_Space shows both cases. At start 0x0E its next range is 0x20..0x20, so the bit stays
      // clear and end is capped at 0x1F; at start 0x20 the bit is set and end is capped at 0x20.
      const auto [lo, hi] = set.ranges[set.next];
      if (lo <= start) {
        v |= set.bit;
        end = std::min(end, hi);
      } else {
        end = std::min(end, lo - 1);
      }
    }
    // The trie was opened with 0 as its initial value, so ranges of value 0 need no entry.
    if (v != 0) umutablecptrie_setRange(mt, start, end, v, &status);
    start = end + 1;
  }
  UCPTrie* trie = nullptr;
  // The class bits reach bit 18, so the values need 32-bit storage. The fast type and this width
  // must match the macro and accessor used by lookup() in the header.
  if (U_SUCCESS(status)) trie = umutablecptrie_buildImmutable(mt, UCPTRIE_TYPE_FAST, UCPTRIE_VALUE_BITS_32, &status);
  // Closed before the status check, so the mutable trie is released even when check() throws.
  umutablecptrie_close(mt);
  check(status);
  return trie;
}

struct Tables {
  const UCPTrie* trie;  // kept for the life of the process
  Packed ascii[128];
};

const Tables& tables() {
  // The initialiser of a local static runs once, and concurrent callers wait for it. If build()
  // throws, the static stays uninitialised and the next call tries again.
  static const Tables t = [] {
    Tables r{build(), {}};
    // The trie is passed explicitly because the one-argument lookup() goes through table() and
    // would re-enter this initialiser.
    for (char32_t c = 0; c < 128; ++c) r.ascii[c] = lookup(r.trie, c);
    return r;
  }();
  return t;
}

}  // namespace

const UCPTrie* table() { return tables().trie; }
const Packed* ascii_table() { return tables().ascii; }

}  // namespace krel::uprops
