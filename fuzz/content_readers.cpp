// Fuzz target: the content-stream readers (whole stream, path scanner,
// image reader), single operations, the text-object reader, and writing
// every operation back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf_kolim/content/fast_scan.h"
#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/serialize.h"
#include "pdf_kolim/warnings.h"

// Parses the input as a whole, applying each operation to one running graphics state and parsing
// its written form again, then walks the same input from the front one operation at a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  GraphicsStateStack stack;
  std::string written;
  for (const Operator& o : parse_content_operations(input)) {
    stack.apply_state_operator(o);
    if (const auto* t = o.get_if<op::ShowText>()) (void)text_advance_width(stack, nullptr, t->text);
    written.clear();
    serialize_content_operations(written, o);
    (void)parse_operation(written);
  }
  (void)parse_content_stream(input);
  (void)collect_image_operations(input);
  std::string_view rest = input;
  // Takes at most 64 steps, each of which must shorten rest. A text-object result that consumes
  // nothing falls through to parse_operation, and if that consumes nothing either, the walk ends
  // instead of repeating.
  for (int i = 0; i < 64 && !rest.empty(); ++i) {
    auto text = parse_text_object_operation(rest);
    if (text && text->rest.size() < rest.size()) {
      rest = text->rest;
      continue;
    }
    auto r = parse_operation(rest);
    if (!r || r->rest.size() >= rest.size()) break;
    rest = r->rest;
  }
  (void)take_thread_warnings();
  return 0;
}
