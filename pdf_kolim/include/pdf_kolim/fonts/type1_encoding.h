#pragma once
// The built-in encoding of an embedded Type 1 program, read from its
// clear-text part by a tolerant scan for "dup <code> /<name> put" entries.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf_kolim/fonts/byte_code_map.h"

namespace pdf_kolim {

// Code to character; none when the program uses StandardEncoding or no
// entry could be read. Only the first 64 KiB are looked at.
std::optional<ByteCodeMap<char32_t>> parse_type1_builtin_encoding(std::string_view program);

}  // namespace pdf_kolim
