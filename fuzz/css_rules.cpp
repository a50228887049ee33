// Stylesheet text into rules, then the cascade for a few elements; the
// same text also read as a style attribute.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/html/css.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  dovrel::html::RuleSet rules;
  dovrel::html::parse_css_stylesheet(rules, input);
  for (std::string_view element : {"p", "span", "h1"})
    (void)rules.resolve(element, "a b note", input.substr(0, 64));
  (void)dovrel::html::parse_inline_style_flags(input);
  return 0;
}
