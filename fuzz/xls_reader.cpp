// Bytes through the workbook container dispatch: compound files reach the
// BIFF reader, packages the XLSX and XLSB readers. Never a crash; a model
// renders to valid UTF-8, and the Markdown written sheet by sheet is that
// rendering (or the same failure).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/sheet/dispatch.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto model = dovrel::read_spreadsheet(bytes);
  auto markdown = dovrel::spreadsheet_to_markdown(bytes);
  if (!model) {
    if (markdown) std::abort();
    return 0;
  }
  if (!model->notes.empty() || !model->assets.empty()) std::abort();
  const std::string rendered = dovrel::render_markdown(*model);
  if (!platform::utf8::is_valid(rendered)) std::abort();
  if (!markdown || *markdown != rendered) std::abort();
  return 0;
}
