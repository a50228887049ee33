#pragma once
// Bounds the font layer enforces on untrusted CMap streams and font programs.
#include <cstddef>
#include <cstdint>

namespace pdf_kolim::limits {

// Extra codes one bfrange or notdefrange line may map after its first.
inline constexpr std::uint32_t kMaxCMapRangeSpan = 10'000;
// Mappings one CMap stream may produce in total; later entries are ignored
// with one warning (a few hundred KB of ranges could otherwise ask for
// hundreds of millions of entries).
inline constexpr std::size_t kMaxCMapMappings = 1'048'576;
// Parsed CMaps the process-wide cache keeps, and their estimated bytes.
inline constexpr std::size_t kCMapCacheEntries = 1024;
inline constexpr std::uint64_t kCMapCacheBytes = 128ull * 1024 * 1024;
// Leading bytes of a Type 1 program searched for its built-in encoding.
inline constexpr std::size_t kType1EncodingScanBytes = 65'536;
// Codes one TrueType cmap subtable may visit (twice the Unicode code
// space): a format 12 table of 100,000 full-range groups would otherwise
// ask for 10^11 steps. The walk stops there with one warning.
inline constexpr std::uint64_t kMaxCmapCodeVisits = 2'097'152;
// Character lookups one font prepared for embedding may spend across its
// Unicode subtables (a real font needs a few hundred thousand; a table
// directory can list 65,535 subtables).
inline constexpr std::uint64_t kMaxEmbedCmapLookups = 2'097'152;

// CID assignments one /W or /W2 array may make: ranges expand to every
// CID they cover, and 100,000 entries "0 65535 500" would otherwise ask
// for billions of inserts. The walk stops there with one warning.
inline constexpr std::uint64_t kMaxCidWidthAssignments = 1'048'576;
// Codes one font's memo keeps (4-byte codes of UTF-8 CMaps would grow it
// without end); later codes are resolved without the memo.
inline constexpr std::size_t kMaxCharCacheEntries = 65'536;
// Font records the process-wide font cache keeps, and the bytes of their
// embedded programs; the oldest go first.
inline constexpr std::size_t kFontCacheEntries = 1024;
inline constexpr std::uint64_t kFontCacheProgramBytes = 256ull * 1024 * 1024;

}  // namespace pdf_kolim::limits
