// The PII scrubber on arbitrary text: the report's text equals the plain
// scrub, its spans are sorted and inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "scan/pii.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  krel::PiiRules rules;
  rules.email = data[0] & 1;
  rules.phone = data[0] & 2;
  rules.keys = data[0] & 4;
  // Byte 0 serves twice: its low three bits switch the rules, and the whole byte forms the high
  // half of the family mask. Bytes 05 02 turn on email and keys and give 0x0502 before masking.
  rules.families = static_cast<std::uint16_t>((data[1] | (data[0] << 8)) & krel::kAllKeyFamilies);
  if (rules.families == 0) rules.families = krel::kAllKeyFamilies;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  const auto plain = krel::scrub_pii_core(text, rules, "c", "k");
  const auto report = krel::scrub_pii_report_core(text, rules, "c", "k");
  if (report.text != (plain ? *plain : text)) std::abort();
  if (!platform::utf8::is_valid(report.text)) std::abort();
  std::size_t prev = 0;
  for (const auto& s : report.spans) {
    // prev holds the previous start, not its end, so this checks the order of starts and lets
    // empty or overlapping spans through.
    if (s.start < prev || s.end < s.start || s.end > text.size()) std::abort();
    prev = s.start;
  }
  (void)krel::spans_to_codepoints(text, report.spans);
  return 0;
}
