// Fuzz target: an object parsed from the input, written back, parses again
// into an object that writes the very same bytes (reals settle at their six
// written decimals after one trip). A TJ array built from it reads back
// element by element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_kolim/parser.h"
#include "pdf_kolim/serialize.h"
#include "pdf_kolim/warnings.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_text_array(const pdf_kolim::Array& array) {
  using pdf_kolim::TextArrayElement;
  pdf_kolim::op::ShowTextArray tj;
  for (const auto& element : array) {
    if (const auto* s = element.as_string())
      tj.elements.push_back(TextArrayElement::text(*s));
    else if (auto n = element.as_number())
      tj.elements.push_back(TextArrayElement::adjustment(static_cast<float>(*n)));
  }
  std::string line;
  pdf_kolim::serialize_content_operations(line, tj);
  check(line.ends_with("] TJ\n"));
  auto parsed = pdf_kolim::parse_pdf_object(line);
  check(parsed.has_value() && parsed->object.is_array());
  const auto& back = *parsed->object.as_array();
  check(back.size() == tj.elements.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (const auto* bytes = tj.elements[i].as_text())
      check(back[i].as_string() && *back[i].as_string() == *bytes);
    else
      check(back[i].is_real());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto first = pdf_kolim::parse_pdf_object(input);
  if (first) {
    std::string text;
    pdf_kolim::serialize_object(text, first->object);
    auto second = pdf_kolim::parse_pdf_object(text);
    check(second.has_value());
    std::string again;
    pdf_kolim::serialize_object(again, second->object);
    check(again == text);
    if (const auto* array = first->object.as_array()) check_text_array(*array);

    // The same object as an operand and as inline-image parameters.
    std::string ops;
    pdf_kolim::serialize_content_operations(ops, pdf_kolim::Operator::other("Xx", {first->object}));
    check(ops == text + " Xx\n");
    if (const auto* dict = first->object.dict())
      pdf_kolim::serialize_content_operations(ops, pdf_kolim::Operator::inline_image(*dict, std::string(input)));
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
