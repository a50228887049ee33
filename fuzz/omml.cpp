// An XML part's bytes, parsed, then converted as Office Math: never a crash,
// whatever the elements; each TeX text is non-empty well-formed UTF-8,
// never ends in a lone backslash, and grows at most linearly with the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dovrel/xml.h"
#include "shared/math/omml.h"
#include "tex_output_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  auto doc = dovrel::parse_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  namespace m = dovrel::math;
  for (const std::string& tex : m::omml_element_to_math(*doc)) {
    if (tex.empty()) std::abort();
    check_tex_output(tex, size);
  }
  if (const dovrel::XmlElement* para = doc->find_descendant(m::kOfficeMathNs, "oMathPara"))
    for (const std::string& tex : m::omml_element_to_math(*para)) check_tex_output(tex, size);
  return 0;
}
