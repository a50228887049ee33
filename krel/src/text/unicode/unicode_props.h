#pragma once
// The character properties the segmenters ask for, packed into 32 bits per
// code point in one compact trie built from the character database once per
// process: a lookup is two loads instead of several database calls.
#include <unicode/ucptrie.h>

#include <cstdint>

namespace krel::uprops {

// Bits 0-4 Word_Break, 5-8 Sentence_Break, 9 Extended_Pictographic,
// 10 White_Space, 11-15 Grapheme_Cluster_Break (ICU's enum values); then the
// classes of the library's cluster rule that keeps Indic consonant + virama +
// consonant together in Bengali, Devanagari, Gujarati, Malayalam, Oriya and
// Telugu: a consonant and a virama (Indic_Syllabic_Category) of those
// scripts, and Extend with a non-zero combining class or ZWJ.
using Packed = std::uint32_t;
inline constexpr Packed kExtPict = 1u << 9;
inline constexpr Packed kWhite = 1u << 10;
inline constexpr Packed kLinkingConsonant = 1u << 16;
inline constexpr Packed kVirama = 1u << 17;
inline constexpr Packed kExtendCccZwj = 1u << 18;

inline std::uint8_t wb_of(Packed p) { return static_cast<std::uint8_t>(p & 0x1F); }
inline std::uint8_t sb_of(Packed p) { return static_cast<std::uint8_t>((p >> 5) & 0x0F); }
inline std::uint8_t gcb_of(Packed p) { return static_cast<std::uint8_t>((p >> 11) & 0x1F); }

// The table (built on first call; thread-safe). Hoist it out of loops.
const UCPTrie* table();
// The values of U+0000..U+007F as a plain array (built with the table).
const Packed* ascii_table();

// `c` must be at most U+10FFFF.
inline Packed lookup(const UCPTrie* t, char32_t c) {
  return static_cast<Packed>(UCPTRIE_FAST_GET(t, UCPTRIE_32, static_cast<UChar32>(c)));
}
inline Packed lookup(char32_t c) { return lookup(table(), c); }

// The same value straight from the database (the reference for tests).
Packed compute(char32_t c);

}  // namespace krel::uprops
