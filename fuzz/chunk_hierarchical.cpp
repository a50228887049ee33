// The hierarchical chunker on arbitrary text and settings: the first bytes
// choose max_chars, overlap, the word snap and the separator list, the rest
// is the text. Chunks are non-empty, inside the text, and their starts
// strictly increase.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "text/chunking/chunking.h"
#include "text/unicode/graphemes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  const std::uint64_t max_chars = 1 + data[0] % 64;
  const std::uint64_t overlap = (data[1] & 0x7F) % max_chars;  // the binding refuses overlap >= max_chars
  const bool word_snap = (data[1] & 0x80) != 0;
  std::optional<krel::SeparatorList> separators;
  switch (data[2] % 7) {
    case 0: break;  // the default levels
    case 1: separators = krel::SeparatorList{}; break;
    case 2: separators = krel::SeparatorList{std::nullopt}; break;
    case 3: separators = krel::SeparatorList{std::string("\n")}; break;
    case 4: separators = krel::SeparatorList{std::string(". "), std::nullopt, std::string("")}; break;
    case 5: separators = krel::SeparatorList{std::string("heading"), std::string("\n\n"), std::string("\n")}; break;
    default: separators = krel::SeparatorList{std::string("#"), std::string("``"), std::string("\r\n")}; break;
  }
  const std::string text =
      platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  const std::uint64_t n = krel::count_code_points(text);
  const krel::SpanList spans = krel::chunk_hierarchical_spans(text, max_chars, separators, overlap, word_snap);
  if (text.empty() && !spans.empty()) std::abort();
  bool first = true;
  std::uint64_t prev_start = 0;
  for (const auto& [s, e] : spans) {
    if (e <= s || e > n) std::abort();
    if (!first && s <= prev_start) std::abort();
    first = false;
    prev_start = s;
  }
  return 0;
}
