// An XML part's bytes, parsed, then converted as Office Math: never a crash,
// whatever the elements; each TeX text is non-empty well-formed UTF-8,
// never ends in a lone backslash, and grows at most linearly with the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dovrel/xml.h"
#include "platform/utf8.h"
#include "shared/math/omml.h"

namespace {
void check(const std::string& tex, std::size_t input_size) {
  if (!platform::utf8::is_valid(tex)) std::abort();
  if (tex.size() > 32 * input_size + 64) std::abort();
  std::size_t backslashes = 0;
  while (backslashes < tex.size() && tex[tex.size() - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 == 1) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  auto doc = dovrel::parse_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  namespace m = dovrel::math;
  for (const std::string& tex : m::omml_element_to_math(*doc)) {
    if (tex.empty()) std::abort();
    check(tex, size);
  }
  if (const dovrel::XmlElement* para = doc->find_descendant(m::kOfficeMathNs, "oMathPara"))
    for (const std::string& tex : m::omml_element_to_math(*para)) check(tex, size);
  return 0;
}
