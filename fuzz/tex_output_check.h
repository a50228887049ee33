#pragma once
// What every TeX text of the math converters must be, whatever the input:
// well-formed UTF-8, never ending in a lone backslash, and at most a fixed
// multiple of the input's size. A violation aborts.
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "platform/utf8.h"

inline void check_tex_output(std::string_view tex, std::size_t input_size) {
  if (!platform::utf8::is_valid(tex)) std::abort();
  if (tex.size() > 32 * input_size + 64) std::abort();
  std::size_t backslashes = 0;
  while (backslashes < tex.size() && tex[tex.size() - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 == 1) std::abort();
}
