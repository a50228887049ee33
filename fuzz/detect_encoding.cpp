// Encoding detection on arbitrary bytes and hints: always one of the
// names the detector may answer, never UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/encoding_detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t hint_len = data[0] % 5;
  if (size < 1 + hint_len) return 0;
  const std::string_view hint(reinterpret_cast<const char*>(data) + 1, hint_len);
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1 + hint_len, size - 1 - hint_len);
  const char* name = krel::detect_encoding_core(raw, hint_len ? std::optional<std::string_view>(hint) : std::nullopt);
  if (!name || std::strcmp(name, "UTF-8") == 0 || std::strlen(name) == 0) std::abort();
  return 0;
}
