// A whole EPUB book through the reader and the Markdown writer. Never a
// crash or a hang; a failure is one of the converter's errors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/epub/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto model = dovrel::read_epub(input);
  if (model) (void)dovrel::render_markdown(*model);
  return 0;
}
