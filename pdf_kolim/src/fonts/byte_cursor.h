#pragma once
// Big-endian reads over font program bytes, bounded by the end of the data:
// a read that would pass it gives nothing and leaves the position alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pdf_kolim::fonts {

// The text every short read reports, as the font readers' messages quote it.
inline constexpr std::string_view kShortRead = "failed to fill whole buffer";

// Reads an unsigned big-endian value of `n` bytes at `pos`, when all are there.
inline std::optional<std::uint32_t> read_be(std::string_view data, std::size_t pos, std::size_t n) {
  if (pos > data.size() || data.size() - pos < n) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos + i]);
  return v;
}
inline std::optional<std::uint16_t> read_u16(std::string_view data, std::size_t pos) {
  auto v = read_be(data, pos, 2);
  if (!v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}
inline std::optional<std::uint32_t> read_u32(std::string_view data, std::size_t pos) { return read_be(data, pos, 4); }

// Whether [pos, pos + len) lies inside the data (no overflow on hostile values).
inline bool fits(std::string_view data, std::uint64_t pos, std::uint64_t len) {
  return pos <= data.size() && len <= data.size() - pos;
}

class ByteCursor {
 public:
  explicit ByteCursor(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}

  std::optional<std::uint8_t> u8() { return take<std::uint8_t>(1); }
  std::optional<std::uint16_t> u16() { return take<std::uint16_t>(2); }
  std::optional<std::int16_t> i16() {
    auto v = u16();
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32() { return take<std::uint32_t>(4); }

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }
  // Bytes left from the position to the end of the data (0 past the end).
  std::size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  std::string_view data() const { return data_; }

 private:
  template <typename T>
  std::optional<T> take(std::size_t n) {
    auto v = read_be(data_, pos_, n);
    if (!v) return std::nullopt;
    pos_ += n;
    return static_cast<T>(*v);
  }

  std::string_view data_;
  std::size_t pos_;
};

// Four ASCII characters as the big-endian tag value of an sfnt table.
constexpr std::uint32_t tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

}  // namespace pdf_kolim::fonts
