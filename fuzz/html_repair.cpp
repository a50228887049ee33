// Markup repair on arbitrary bytes: the self-closing rewrite and the load
// estimate run, and a repaired document is valid UTF-8 that the
// lightweight parser reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/repair/repair_markup.h"
#include "parser/parse.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const vornet::CowText rewritten = vornet::rewrite_self_closing_tags(raw);
  if (rewritten.is_borrowed() && rewritten.data() != raw.data()) std::abort();
  (void)vornet::estimate_repair_load(raw);
  const auto repaired = vornet::repair_html_markup(raw);
  if (!repaired) return 0;
  if (!platform::utf8::is_valid(*repaired)) std::abort();
  if (!vornet::parse_html(*repaired)) std::abort();
  return 0;
}
