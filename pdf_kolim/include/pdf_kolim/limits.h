#pragma once
// Bounds on untrusted input that the object layer enforces.
#include <cstddef>
#include <cstdint>

namespace pdf_kolim::limits {

// Deepest nesting of arrays and dictionaries the parser accepts; deeper
// input fails with a parse error naming this figure.
inline constexpr std::uint32_t kMaxObjectNesting = 100;

// Bytes of remaining input quoted in a parse failure's printed form.
inline constexpr std::size_t kParseFailureInputQuote = 64;

// Records a thread keeps before it only counts what it drops.
inline constexpr std::size_t kThreadWarningCap = 1000;

// Budget of one document's object cache, in estimated bytes.
inline constexpr std::uint64_t kObjectCacheBytes = 67'108'864;

// Cross-reference reading.
// Entries one classic subsection header may announce.
inline constexpr std::uint32_t kMaxXrefSubsectionCount = 1'000'000;
// Text of one classic section read before giving up on finding its end.
inline constexpr std::uint64_t kMaxXrefSectionBytes = 32ull * 1024 * 1024;
// Records one cross-reference stream may declare: the highest object number
// a PDF file may use.
inline constexpr std::uint64_t kMaxXrefStreamEntries = 8'388'607;
// Header search window at the start of a file.
inline constexpr std::size_t kHeaderSearchBytes = 8192;

}  // namespace pdf_kolim::limits
