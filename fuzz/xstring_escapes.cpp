// SpreadsheetML "_xHHHH_" escapes: never a crash, valid UTF-8 in gives valid
// UTF-8 out, and decoding never makes the text longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/sheet/xstring.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = dovrel::sheet::decode_xstring_escapes(text);
  if (decoded.size() > text.size()) std::abort();
  if (platform::utf8::is_valid(text) && !platform::utf8::is_valid(decoded)) std::abort();
  return 0;
}
