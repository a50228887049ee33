// Fuzz target: ToUnicode CMap programs. Whatever the bytes, the record keeps
// its invariants: valid UTF-8 texts, sorted disjoint ranges of 256 codes or
// more that no mapping repeats, a width of 1 or 2 and a mode of 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_kolim/fonts/cmap.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const pdf_kolim::CMap cmap = pdf_kolim::parse_cmap(input);
  if (cmap.code_width < 1 || cmap.code_width > 2 || cmap.wmode > 1) std::abort();
  for (const auto& [code, text] : cmap.mappings) {
    if (text.empty() || !platform::utf8::is_valid(text)) std::abort();
    if (cmap.unicode_for(code) != text) std::abort();
  }
  for (std::size_t i = 0; i < cmap.ranges.size(); ++i) {
    const auto& r = cmap.ranges[i];
    if (r.end < r.start || r.end - r.start < 255) std::abort();
    if (i > 0 && cmap.ranges[i - 1].end >= r.start) std::abort();
    if (cmap.mappings.contains(r.start) || cmap.mappings.contains(r.end)) std::abort();
    if (!cmap.unicode_for(r.start)) std::abort();
  }
  const auto wmode = pdf_kolim::parse_cmap_wmode(input);
  if (wmode && *wmode > 1) std::abort();
  return 0;
}
