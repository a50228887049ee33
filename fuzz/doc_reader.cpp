// A Word 97 document: either a whole compound file, or its streams framed
// as [u32 length][WordDocument][u32 length][table stream][Data stream].
// Never a crash, a hang or unbounded memory; the model always renders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dovrel/markdown.h"
#include "formats/doc/entry.h"
#include "platform/cfb/compound_file.h"

namespace {

std::string_view take(std::string_view& input) {
  if (input.size() < 4) {
    const std::string_view all = input;
    input = {};
    return all;
  }
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<std::uint8_t>(input[static_cast<std::size_t>(i)]);
  input.remove_prefix(4);
  const std::string_view part = input.substr(0, n);
  input.remove_prefix(part.size());
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (platform::cfb::has_signature(input)) {
    if (auto model = dovrel::read_doc(input)) (void)dovrel::render_markdown(*model);
    return 0;
  }
  dovrel::doc::WordStreams streams;
  streams.word_document = take(input);
  streams.table = take(input);
  streams.data = input;
  if (auto model = dovrel::doc::read_doc_streams(streams)) (void)dovrel::render_markdown(*model);
  return 0;
}
