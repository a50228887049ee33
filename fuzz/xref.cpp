// Fuzz target: cross-reference reading over a whole file's bytes: the
// startxref search, the section readers at the start and at the named
// offset, and the chain walk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/warnings.h"
#include "pdf_kolim/xref_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  ByteSource source(platform::SharedBytes(std::string(reinterpret_cast<const char*>(data), size)));
  (void)parse_traditional_xref(source, 0);
  (void)parse_xref_stream(source, 0);
  if (auto start = find_startxref(source)) {
    (void)resync_xref_offset(source, *start);
    if (auto table = load_xref_chain(source, *start)) {
      for (const auto& [id, entry] : *table) (void)xref_entry_type_name(entry.entry_type);
    } else {
      (void)table.error().display();
    }
  }
  (void)take_thread_warnings();
  return 0;
}
