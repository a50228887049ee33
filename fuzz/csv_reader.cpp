// Delimited text through the CSV reader and the Markdown writer. Never a
// crash; every input gives a model of at most one table whose cells hold
// one paragraph of text, and Markdown that is valid UTF-8, the same as the
// CSV reader's direct Markdown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/csv/reader.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const dovrel::DocumentModel model = dovrel::read_csv(bytes);
  if (model.blocks.size() > 1 || !model.notes.empty() || !model.assets.empty()) std::abort();
  if (!model.blocks.empty() && !model.blocks[0].get_if<dovrel::Table>()) std::abort();
  const std::string markdown = dovrel::render_markdown(model);
  if (!platform::utf8::is_valid(markdown)) std::abort();
  // The direct writer gives the model's text.
  if (dovrel::csv_to_markdown(bytes) != markdown) std::abort();
  return 0;
}
