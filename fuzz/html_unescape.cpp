// HTML character-reference decoding on arbitrary text: the edits are ordered,
// disjoint and inside the input, applying them gives the core's result, the
// result is well-formed UTF-8, and a digit limit only ever adds a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "platform/html_unescape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  // The binding only ever sees a str: well-formed UTF-8.
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<std::string> unlimited = platform::html::html_unescape_unlimited(text);
  const std::string_view result = unlimited ? std::string_view(*unlimited) : std::string_view(text);
  if (!platform::utf8::is_valid(result)) std::abort();

  auto edits = platform::html::html_unescape_edits(text, std::nullopt);
  if (!edits) std::abort();  // no limit, no failure
  std::size_t last = 0;
  for (const auto& e : *edits) {
    if (e.start < last || e.end <= e.start || e.end > text.size()) std::abort();
    last = e.end;
  }
  const std::optional<std::string> applied = platform::html::apply_edits(text, *edits);
  if (applied.has_value() != unlimited.has_value() || (applied && *applied != *unlimited)) std::abort();

  const std::uint64_t limit = size == 0 ? 1 : 1 + data[0] % 8;
  auto limited = platform::html::html_unescape_core(text, limit);
  if (limited && (limited->has_value() != unlimited.has_value() || (*limited && **limited != *unlimited)))
    std::abort();
  return 0;
}
