// The tolerant JSON parser over arbitrary bytes (decoded lossily to UTF-8,
// as the repair's input always is). The first byte picks strict mode and
// whether the strict reader is tried first. Every input gives a value or a
// message; a value is written as valid JSON that the strict reader reads
// back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_repair/repair_driver.h"
#include "platform/json/strict_reader.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  krel::RepairOptions options;
  options.strict = (data[0] & 1) != 0;
  options.skip_json_loads = (data[0] & 2) != 0;
  const std::string text =
      platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  auto outcome = krel::repair_json_text(text, options);
  if (!outcome) {
    if (outcome.error().empty()) std::abort();
    return 0;
  }
  std::string once;
  krel::dumps_value(once, outcome->value, true);
  platform::json::StrictJsonReader reader{once};
  auto reread = platform::json::parse_strict_json(reader);
  if (!reread || reader.position != once.size()) std::abort();
  std::string twice;
  krel::dumps_value(twice, *reread, true);
  if (twice != once) std::abort();
  return 0;
}
