#pragma once
// The HTML5 named character references (2,231 names, with and without the
// final ';' as the standard lists them), compiled in as a sorted table.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace platform::html {

struct NamedEntity {
  const char* name;  // as it follows '&', ';' included where the table has it
  unsigned char name_len;
  const char* replacement;  // UTF-8, one or two code points
  unsigned char replacement_len;
};

// Every entry, sorted by the bytes of the name.
std::span<const NamedEntity> named_entities();

// The replacement of the entry whose name equals `name` exactly.
std::optional<std::string_view> lookup_html5_entity(std::string_view name);

// Whether some entry's name starts with `prefix`.
bool has_entity_with_prefix(std::string_view prefix);

inline constexpr std::size_t kMaxEntityNameLength = 32;

}  // namespace platform::html
