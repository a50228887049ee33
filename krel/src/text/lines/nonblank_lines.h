#pragma once
// The meaningful lines of a text, one at a time: lines end at a line feed
// (a carriage return before it is not part of the line), are trimmed of
// White_Space and skipped when empty.
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/unicode_props.h"

namespace krel {

struct LineCursor {
  std::string_view text;
  std::size_t next = 0;
};

inline std::optional<std::string_view> next_nonblank_line(LineCursor& lines) {
  while (lines.next < lines.text.size()) {
    const std::size_t end = lines.text.find('\n', lines.next);
    std::string_view line = lines.text.substr(lines.next, end == std::string_view::npos ? end : end - lines.next);
    lines.next = end == std::string_view::npos ? lines.text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = platform::unicode::trim_white_space(line);
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

}  // namespace krel
