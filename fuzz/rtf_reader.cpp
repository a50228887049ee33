// Whole RTF documents through the reader and the Markdown writer: never a
// crash; a failure is one of the reader's own kinds, and Markdown is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/rtf/reader.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto model = dovrel::read_rtf(bytes);
  if (!model) {
    const auto kind = model.error().kind();
    if (kind != dovrel::DocError::Kind::Malformed && kind != dovrel::DocError::Kind::ResourceLimit) std::abort();
    return 0;
  }
  if (!platform::utf8::is_valid(dovrel::render_markdown(*model))) std::abort();
  return 0;
}
