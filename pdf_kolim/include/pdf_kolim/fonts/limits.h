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

}  // namespace pdf_kolim::limits
