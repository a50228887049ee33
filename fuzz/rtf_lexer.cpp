// The RTF lexer over arbitrary bytes: never a crash, every token inside the
// input, progress on every token, and destination slices inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/rtf/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto inside = [&](std::string_view s) {
    return s.empty() || (s.data() >= bytes.data() && s.data() + s.size() <= bytes.data() + bytes.size());
  };
  dovrel::rtf::RtfLexer lexer(bytes);
  std::size_t last = 0, count = 0;
  while (const auto token = lexer.next_token()) {
    if (lexer.position() <= last || lexer.position() > size) std::abort();
    last = lexer.position();
    if (!inside(token->name)) std::abort();
    if (++count > size) std::abort();
  }
  if (lexer.next_token()) std::abort();
  for (const auto slice : dovrel::rtf::find_destination_groups(bytes, "fonttbl"))
    if (!inside(slice)) std::abort();
  return 0;
}
