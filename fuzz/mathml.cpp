// An XML part's bytes, parsed, then converted as MathML: never a crash,
// whatever the elements; the TeX is well-formed UTF-8, never ends in a lone
// backslash, and grows at most linearly with the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dovrel/xml.h"
#include "shared/math/mathml.h"
#include "tex_output_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  auto doc = dovrel::parse_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  check_tex_output(dovrel::math::mathml_element_to_tex(*doc), size);
  // Unfinished, so possibly ending in a control space.
  dovrel::math::TexWriter writer;
  for (const dovrel::XmlNode& n : doc->children)
    if (const dovrel::XmlElement* e = n.element()) dovrel::math::mathml_to_tex(*e, writer);
  if (!platform::utf8::is_valid(writer.text()) || writer.text().size() > 32 * size + 64) std::abort();
  return 0;
}
