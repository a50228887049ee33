// Markdown to plain text on arbitrary text, with and without reference
// decoding: no crash, no hang, and well-formed UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "text/markdown/markdown_plain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  for (bool unescape : {false, true}) {
    const std::string out = krel::markdown_to_plain_text(text, unescape);
    if (!platform::utf8::is_valid(out)) std::abort();
  }
  return 0;
}
