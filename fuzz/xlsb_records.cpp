// Binary workbook record streams: the same bytes as a shared-strings part,
// a styles part and a raw record walk. Never a crash; texts are valid UTF-8
// and every record lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/sheet/xlsb.h"
#include "formats/sheet/xlsb_records.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto strings = dovrel::sheet::read_xlsb_shared_strings(bytes)) {
    for (const auto& s : *strings)
      if (!platform::utf8::is_valid(s)) std::abort();
  }
  (void)dovrel::sheet::read_xlsb_styles(bytes);
  dovrel::sheet::xlsb::RecordCursor cursor(bytes);
  while (true) {
    auto record = cursor.next();
    if (!record || !*record) break;
    const char* start = (*record)->payload.data();
    if ((*record)->payload.size() > 0 && (start < bytes.data() || start + (*record)->payload.size() > bytes.data() + size))
      std::abort();
  }
  return 0;
}
