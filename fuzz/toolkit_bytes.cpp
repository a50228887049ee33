// The toolkit's byte decoders and scanners on arbitrary input, with their
// cross-checks: the validators must agree with the decoders, and the
// vectorised UTF-8 check with the scalar one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_repair/validity.h"
#include "scan/escaped.h"
#include "text/bytes/base64.h"
#include "text/bytes/random.h"
#include "text/bytes/utf16.h"
#include "text/bytes/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (krel::utf8_is_valid(in) != krel::utf8_is_valid_scalar(in)) std::abort();
  if (krel::utf8_is_valid_without_vectors(in) != krel::utf8_is_valid_scalar(in)) std::abort();
  for (auto order : {krel::Utf16ByteOrder::native, krel::Utf16ByteOrder::little, krel::Utf16ByteOrder::big}) {
    const bool ok = krel::decode_utf16_core(in, order).has_value();
    if (ok != krel::validate_utf16(in, order)) std::abort();
    (void)krel::decode_utf16_replace(in, order);
  }
  (void)krel::utf16_len_of_utf8(in);
  if (!krel::has_non_ascii(in)) {
    auto strict = krel::b64_decode_core(in, true);
    auto lenient = krel::b64_decode_core(in, false);
    // Whatever strict mode accepts, lenient mode decodes the same way.
    if (strict && (!lenient || *lenient != *strict)) std::abort();
  }
  (void)krel::json_is_valid_core(in);
  if (size > 0) {
    const std::size_t needle = 1 + data[0] % 3;
    if (needle < size) (void)krel::find_unescaped_offset(in.substr(needle), in.substr(0, needle));
  }
  if (auto u = krel::parse_uuid_text(in); u && krel::uuid_to_text(*u) != in) std::abort();
  return 0;
}
