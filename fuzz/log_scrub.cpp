// The log scrubber on arbitrary text under every rule set: valid UTF-8 in,
// valid UTF-8 out, and no rule set changes a text without firing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "scan/log_scrub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned rules = data[0] & krel::kAllLogRules;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const auto out = krel::scrub_log_text_core(text, rules);
  if (out && !platform::utf8::is_valid(*out)) std::abort();
  if (rules == 0 && out) std::abort();
  return 0;
}
