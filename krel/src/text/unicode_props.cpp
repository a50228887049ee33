/*
 * Builds the packed property table by expanding the ICU data into an array with one entry per code
 * point, then compressing runs of equal entries into a trie. The maps and sets are ORed into the
 * array first, and only then are runs formed, since a run is final only when all properties are
 * in. tables() does this on first use and also copies out the first 128 values; table() and
 * ascii_table() hand out its two members. compute() gets the same fields for a single code point
 * by direct queries.
 */
#include "text/unicode_props.h"

#include <unicode/uchar.h>
#include <unicode/ucpmap.h>
#include <unicode/umutablecptrie.h>
#include <unicode/uset.h>

#include <stdexcept>
#include <vector>

namespace krel::uprops {

Packed compute(char32_t c) {
  const auto uc = static_cast<UChar32>(c);
  Packed p = static_cast<Packed>(u_getIntPropertyValue(uc, UCHAR_WORD_BREAK) & 0x1F);
  p |= static_cast<Packed>((u_getIntPropertyValue(uc, UCHAR_SENTENCE_BREAK) & 0x0F) << 5);
  if (u_hasBinaryProperty(uc, UCHAR_EXTENDED_PICTOGRAPHIC)) p |= kExtPict;
  if (u_hasBinaryProperty(uc, UCHAR_WHITE_SPACE)) p |= kWhite;
  p |= static_cast<Packed>((u_getIntPropertyValue(uc, UCHAR_GRAPHEME_CLUSTER_BREAK) & 0x1F) << 11);
  return p;
}

namespace {

constexpr UChar32 kLast = 0x10FFFF;

void check(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error("character property table could not be built");
}

// Values of every code point from the database's range maps, one pass per
// property, then the runs of equal values into a fast trie.
UCPTrie* build() {
  std::vector<Packed> v(static_cast<std::size_t>(kLast) + 1, 0);
  UErrorCode status = U_ZERO_ERROR;
  // Adds one enumerated property. Each call must have a shift and mask that overlap no other
  // field, since OR cannot separate values that share bits.
  auto add_map = [&](UProperty prop, unsigned shift, std::uint32_t mask) {
    const UCPMap* map = u_getIntPropertyMap(prop, &status);
    check(status);
    UChar32 start = 0;
    while (start <= kLast) {
      std::uint32_t value = 0;
      const UChar32 end = ucpmap_getRange(map, start, UCPMAP_RANGE_NORMAL, 0, nullptr, nullptr, &value);
      // A negative end means there is no range at start; going on would set start back to 0 or
      // below.
      if (end < start) break;
      const auto bits = static_cast<Packed>((value & mask) << shift);
      if (bits)
        for (UChar32 c = start; c <= end; ++c) v[static_cast<std::size_t>(c)] |= bits;
      start = end + 1;
    }
  };
  // Adds one flag to each code point of a set. The set belongs to ICU and is not closed here.
  auto add_set = [&](UProperty prop, Packed bit) {
    const USet* set = u_getBinaryPropertySet(prop, &status);
    check(status);
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items; ++i) {
      UChar32 start = 0, end = 0;
      if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0) continue;  // a string
      check(status);
      for (UChar32 c = start; c <= end; ++c) v[static_cast<std::size_t>(c)] |= bit;
    }
  };
  add_map(UCHAR_WORD_BREAK, 0, 0x1F);
  add_map(UCHAR_SENTENCE_BREAK, 5, 0x0F);
  add_map(UCHAR_GRAPHEME_CLUSTER_BREAK, 11, 0x1F);
  add_set(UCHAR_EXTENDED_PICTOGRAPHIC, kExtPict);
  add_set(UCHAR_WHITE_SPACE, kWhite);

  UMutableCPTrie* mt = umutablecptrie_open(0, 0, &status);
  check(status);
  UChar32 start = 0;
  // Runs one step past the last code point so that the final run is written too; the bound is
  // tested before v is read at c. For values 5, 5, 0, 7 the loop writes 0..1 as 5, skips the zero
  // at 2, and writes 3..3 as 7.
  for (UChar32 c = 1; c <= kLast + 1; ++c) {
    if (c <= kLast && v[static_cast<std::size_t>(c)] == v[static_cast<std::size_t>(start)]) continue;
    if (v[static_cast<std::size_t>(start)] != 0)
      umutablecptrie_setRange(mt, start, c - 1, v[static_cast<std::size_t>(start)], &status);
    start = c;
  }
  UCPTrie* trie = nullptr;
  // The highest map field is five bits shifted by 11 and ends at bit 15, so 16-bit values hold it.
  if (U_SUCCESS(status)) trie = umutablecptrie_buildImmutable(mt, UCPTRIE_TYPE_FAST, UCPTRIE_VALUE_BITS_16, &status);
  umutablecptrie_close(mt);
  check(status);
  return trie;
}

struct Tables {
  const UCPTrie* trie;  // kept for the life of the process
  Packed ascii[128];
};

const Tables& tables() {
  static const Tables t = [] {
    // The lookup takes r.trie directly because the static is still being initialised at this
    // point.
    Tables r{build(), {}};
    for (char32_t c = 0; c < 128; ++c) r.ascii[c] = lookup(r.trie, c);
    return r;
  }();
  return t;
}

}  // namespace

const UCPTrie* table() { return tables().trie; }
const Packed* ascii_table() { return tables().ascii; }

}  // namespace krel::uprops
