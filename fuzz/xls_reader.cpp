// Bytes through the workbook container dispatch: compound files reach the
// BIFF reader, packages the XLSX and XLSB readers. Never a crash; a model
// renders to valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/sheet/dispatch.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto model = dovrel::read_spreadsheet(bytes);
  if (!model) return 0;
  if (!model->notes.empty() || !model->assets.empty()) std::abort();
  if (!platform::utf8::is_valid(dovrel::render_markdown(*model))) std::abort();
  return 0;
}
