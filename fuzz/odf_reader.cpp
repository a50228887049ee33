// An OpenDocument package through the whole reader and the Markdown
// writer: a model or one of the reader's errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/odf/context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto model = dovrel::odf::read_odf(bytes);
  if (!model) {
    if (model.error().display().empty()) std::abort();
    return 0;
  }
  (void)dovrel::render_markdown(*model);
  return 0;
}
