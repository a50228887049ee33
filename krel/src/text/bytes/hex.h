#pragma once
// Lowercase hexadecimal of byte strings: the spelling of every digest text.
#include <cstddef>
#include <string>
#include <string_view>

namespace krel {

enum class HexPath { automatic, avx2, ssse3, scalar };

// Writes 2n characters to `out`, high nibble first, from "0123456789abcdef".
void hex_encode_lower_into(const unsigned char* in, std::size_t n, char* out, HexPath path = HexPath::automatic);
std::string hex_encode_lower(std::string_view bytes);
// Whether the processor can run the given loop (tests compare the loops).
bool hex_path_available(HexPath path);

}  // namespace krel
