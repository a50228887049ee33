// A field instruction (the bytes up to the first NUL) with a one-run
// result (the rest): never a crash; the answer is the result itself or one
// Link around it, and a link's target is never longer than the instruction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/utf8.h"
#include "shared/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string instruction = platform::utf8::decode_lossy(input.substr(0, nul));
  const std::string_view result_text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  std::vector<dovrel::Inline> result;
  if (!result_text.empty()) result.emplace_back(dovrel::Text{platform::utf8::decode_lossy(result_text)});
  const std::vector<dovrel::Inline> copy = result;
  std::vector<dovrel::Inline> out = dovrel::parse_hyperlink_field(instruction, std::move(result));
  if (out == copy) return 0;
  if (out.size() != 1) std::abort();
  const dovrel::Link* link = out[0].get_if<dovrel::Link>();
  if (!link || link->children != copy || link->target.text.size() > instruction.size()) std::abort();
  if (!platform::utf8::is_valid(link->target.text)) std::abort();
  return 0;
}
