#pragma once
// The record streams of binary workbook parts: a 1-2 byte type, a 1-4 byte
// size (7 bits per byte), then the payload, decoded in place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dovrel/error.h"

namespace dovrel::sheet::xlsb {

struct Record {
  std::uint16_t type = 0;
  std::string_view payload;
};

class RecordCursor {
 public:
  explicit RecordCursor(std::string_view bytes) : bytes_(bytes) {}
  // The next record, none at the end; fails on a broken header or payload
  // and past max_records.
  DocResult<std::optional<Record>> next();

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::uint64_t count_ = 0;
};

// Little-endian fields of one payload; a short payload is "truncated record payload".
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view payload, std::size_t at = 0) : payload_(payload), at_(at) {}
  DocResult<std::uint8_t> u8();
  DocResult<std::uint16_t> u16();
  DocResult<std::uint32_t> u32();
  DocResult<double> f64();
  // A u32 character count, then UTF-16LE (unpaired surrogates become U+FFFD).
  DocResult<std::string> wide_string();
  std::size_t remaining() const { return payload_.size() - at_; }

 private:
  DocResult<std::string_view> take(std::size_t count);
  std::string_view payload_;
  std::size_t at_;
};

DocError truncated_payload();

inline std::uint32_t le32_at(std::string_view d, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(d[at + i]);
  return value;
}

}  // namespace dovrel::sheet::xlsb
