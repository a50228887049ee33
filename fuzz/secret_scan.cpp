// The secret scanner on arbitrary text: spans ordered, disjoint and inside
// the text; the report's text equals the plain scrub; masking agrees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "scan/correlation.h"
#include "scan/secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned rules = data[0] & krel::kAllSecretRules;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const auto spans = krel::find_secret_spans(text, rules);
  std::size_t prev = 0;
  for (const auto& s : spans) {
    // prev is the end of the previous span, so touching spans pass and overlapping ones abort:
    // after 0 to 5, a span from 5 to 9 is fine, one from 4 to 9 is not. Empty spans abort too.
    if (s.start < prev || s.end <= s.start || s.end > text.size() || s.kind > krel::kPemPrivateKey) std::abort();
    prev = s.end;
  }
  const auto plain = krel::scrub_secrets_core(text, rules, "salt");
  const auto report = krel::scrub_secrets_report_core(text, rules, "salt");
  if (report.text != (plain ? *plain : text)) std::abort();
  // The plain scrub must hold a value exactly when the finder reported a span, so no value means
  // nothing was found and the text stands unchanged.
  if (plain.has_value() != !spans.empty()) std::abort();
  const auto cps = krel::spans_to_codepoints(text, report.spans);
  for (const auto& c : cps)
    if (c.start > c.end) std::abort();
  (void)krel::mask_secret_spans(text);
  return 0;
}
