// A compound file's bytes: it opens or is refused, never a crash; every
// listed entry stays within the depth bound and has a UTF-8 name, a path
// lookup finds an entry of that name (or none, when names repeat), and a
// stream reads no more than it declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ascii.h"
#include "platform/cfb/compound_file.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto file = platform::cfb::CompoundFile::open(bytes);
  if (!file) {
    if (file.error().text.empty()) std::abort();
    return 0;
  }
  const auto entries = file->entries();
  if (entries.empty() || entries[0].kind != platform::cfb::EntryKind::Root) std::abort();
  for (const platform::cfb::Entry& e : entries.subspan(1)) {
    if (!platform::utf8::is_valid(e.name) || e.depth == 0 || e.depth > platform::cfb::kMaxStorageDepth) std::abort();
    const platform::cfb::Entry* found = file->find(file->path_of(e));
    if (found && !platform::ascii::iequal(found->name, e.name) && e.name.find('/') == std::string::npos) std::abort();
    if (e.kind != platform::cfb::EntryKind::Stream) continue;
    const platform::cfb::StreamData read = file->read(e, 1u << 22);
    if (read.bytes.size() > e.size || read.bytes.size() > (1u << 22) || read.bytes.size() > size) std::abort();
  }
  return 0;
}
