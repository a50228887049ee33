// The whole one-pass scan on arbitrary text, under option sets chosen by the
// first byte: nothing crashes, valid UTF-8 stays valid, and Markdown that
// comes back is tidy (empty, or ending in exactly one line feed with no run
// of three line feeds). The router's fallback runs on the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/tier1/convert_tier1.h"
#include "platform/utf8.h"
#include "vornet/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const std::uint8_t selector = data[0];
  const std::string text = platform::utf8::decode_lossy(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  vornet::HtmlOptions o;
  o.highlight_style = vornet::HighlightStyle::None;
  o.skip_images = selector & 1;
  o.br_in_tables = selector & 2;
  o.extract_metadata = selector & 4;
  o.remove_navigation = !(selector & 8);
  o.remove_forms = !(selector & 16);
  if (selector & 32) o.code_block_style = vornet::CodeBlockStyle::Indented;
  if (selector & 64) o.max_depth = 3;

  const auto md = vornet::convert_tier1(text, o);
  if (md) {
    if (!platform::utf8::is_valid(*md)) std::abort();
    const bool front_matter = md->starts_with("---\n");
    if (!md->empty() && !md->ends_with('\n')) std::abort();
    if (!front_matter && (md->ends_with("\n\n") || md->find("\n\n\n") != std::string::npos)) std::abort();
  } else if (md.error().display().empty()) {
    std::abort();
  }
  if (selector & 128) {
    const auto routed = vornet::convert(text, o);
    if (routed && routed->content && !platform::utf8::is_valid(*routed->content)) std::abort();
  }
  return 0;
}
