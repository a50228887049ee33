/*
 * Splits 16-bit and 32-bit values into bytes, high byte first: the append functions grow the
 * string, while the store functions overwrite bytes already there, so pos plus the value's size
 * must lie within `out`. 0x00010002 becomes 00 01 00 02.
 */
#pragma once
// Big-endian writes for the sfnt files the font layer builds.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pdf_kolim::fonts {

inline void append_u16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
inline void append_u32(std::string& out, std::uint32_t v) {
  append_u16(out, v >> 16);
  append_u16(out, v & 0xFFFF);
}
inline void store_u16(std::string& out, std::size_t pos, std::uint32_t v) {
  out[pos] = static_cast<char>((v >> 8) & 0xFF);
  out[pos + 1] = static_cast<char>(v & 0xFF);
}
inline void store_u32(std::string& out, std::size_t pos, std::uint32_t v) {
  store_u16(out, pos, v >> 16);
  store_u16(out, pos + 2, v & 0xFFFF);
}

}  // namespace pdf_kolim::fonts
