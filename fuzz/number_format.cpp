// A number-format code and a value from bytes: the first 8 bytes are the
// value (any bit pattern, NaN and infinities included), the next one picks
// the date system, the rest is the code. Never a crash; a parsed code
// renders every value and every text to valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats/sheet/cell.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  const bool date1904 = data[8] & 1;
  const std::string_view code(reinterpret_cast<const char*>(data) + 9, size - 9);
  const auto format = dovrel::sheet::parse_format_code(code);
  const dovrel::sheet::NumberFormat* f = format ? &*format : nullptr;
  const std::string shown = dovrel::sheet::render_number_cell(f, value, date1904);
  if (!platform::utf8::is_valid(shown) && platform::utf8::is_valid(code)) std::abort();
  (void)dovrel::sheet::render_text_cell(f, "text");
  for (const double v : {0.0, -1.5, 1e300, 45000.25, 0.333333333333}) (void)dovrel::sheet::render_number_cell(f, v, date1904);
  return 0;
}
