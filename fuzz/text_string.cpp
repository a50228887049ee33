// Fuzz target: PDF text string decoding. Whatever the bytes, the text is
// valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_kolim/text_string.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!platform::utf8::is_valid(pdf_kolim::decode_text_string(input))) std::abort();
  if (!platform::utf8::is_valid(pdf_kolim::decode_pdf_doc_encoding(input))) std::abort();
  return 0;
}
