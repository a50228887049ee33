#include "scan/escaped.h"

#include <cstring>
#include <stdexcept>

namespace krel {

std::optional<std::size_t> find_unescaped_offset(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) throw std::logic_error("empty needle");
  std::size_t pos = 0;
  // The backslash run before the previous hit, so that a long run of
  // backslashes is walked once rather than once per hit.
  std::size_t known_pos = 0, known_run = 0;
  while (haystack.size() - pos >= needle.size()) {
    const void* hit = memmem(haystack.data() + pos, haystack.size() - pos, needle.data(), needle.size());
    if (!hit) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
    std::size_t run = 0;
    while (i - run > known_pos && haystack[i - 1 - run] == '\\') ++run;
    if (i - run == known_pos && i > known_pos) run += known_run;
    known_pos = i;
    known_run = run;
    if (run % 2 == 0) return i;
    // Resume one byte past the start so self-overlapping needles are seen.
    pos = i + 1;
  }
  return std::nullopt;
}

}  // namespace krel
