/*
 * Splits a binary workbook part into records and reads the little-endian fields of one payload.
 * RecordCursor::next decodes a variable-length header and hands out the payload as a view into the
 * part, so the part's bytes must outlive each record. A PayloadReader then steps through that
 * view, and each of its reads goes through take, which holds the bounds check.
 */
#include "formats/sheet/xlsb_records.h"

#include <bit>

#include "dovrel/limits.h"
#include "platform/encoding/utf16.h"

namespace dovrel::sheet::xlsb {

DocError truncated_payload() { return DocError::malformed("truncated record payload"); }

DocResult<std::optional<Record>> RecordCursor::next() {
  if (position_ >= bytes_.size()) return std::nullopt;
  if (++count_ > limits::kMaxRecords.value)
    return std::unexpected(DocError::resource_limit(limits::kMaxRecords, "record stream exceeds the record budget"));
  const auto byte = [&]() -> std::optional<std::uint8_t> {
    if (position_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[position_++]);
  };
  auto first = byte();
  std::uint16_t type = *first;
  // A set high bit means the type has a second byte, which supplies the bits from 7 up. For
  // example E9 04 gives 0x69 + (4 << 7) = 617.
  if (*first & 0x80) {
    auto second = byte();
    if (!second) return std::unexpected(DocError::malformed("truncated record header"));
    type = static_cast<std::uint16_t>((*first & 0x7F) | ((*second & 0x7F) << 7));
  }
  std::uint64_t size = 0;
  for (int i = 0;; ++i) {
    // Stops a fifth size byte from being read, which caps a size at 28 bits. A two-byte size such
    // as AC 02 gives 44 + (2 << 7) = 300.
    if (i == 4) return std::unexpected(DocError::malformed("record size runs past four bytes"));
    auto b = byte();
    if (!b) return std::unexpected(DocError::malformed("truncated record header"));
    size |= static_cast<std::uint64_t>(*b & 0x7F) << (7 * i);
    if (!(*b & 0x80)) break;
  }
  if (size > bytes_.size() - position_) return std::unexpected(DocError::malformed("record payload runs past the part"));
  Record record{type, bytes_.substr(position_, size)};
  position_ += size;
  return record;
}

DocResult<std::string_view> PayloadReader::take(std::size_t count) {
  // A failed take leaves the position where it was. The subtraction relies on the position not
  // being past the payload's end.
  if (count > payload_.size() - at_) return std::unexpected(truncated_payload());
  const std::string_view bytes = payload_.substr(at_, count);
  at_ += count;
  return bytes;
}

DocResult<std::uint8_t> PayloadReader::u8() {
  auto b = take(1);
  if (!b) return std::unexpected(std::move(b.error()));
  return static_cast<std::uint8_t>((*b)[0]);
}

DocResult<std::uint16_t> PayloadReader::u16() {
  auto b = take(2);
  if (!b) return std::unexpected(std::move(b.error()));
  return static_cast<std::uint16_t>(static_cast<unsigned char>((*b)[0]) | (static_cast<unsigned char>((*b)[1]) << 8));
}

DocResult<std::uint32_t> PayloadReader::u32() {
  auto b = take(4);
  if (!b) return std::unexpected(std::move(b.error()));
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>((*b)[i]);
  return value;
}

DocResult<double> PayloadReader::f64() {
  auto b = take(8);
  if (!b) return std::unexpected(std::move(b.error()));
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>((*b)[i]);
  return std::bit_cast<double>(bits);
}

DocResult<std::string> PayloadReader::wide_string() {
  auto count = u32();
  if (!count) return std::unexpected(std::move(count.error()));
  // Dividing the remaining bytes avoids the overflow that doubling a huge count could cause. With
  // 11 bytes left, up to 5 characters pass. After this check the take below can't fail, so its
  // result is used untested.
  if (*count > remaining() / 2) return std::unexpected(truncated_payload());
  auto units = take(static_cast<std::size_t>(*count) * 2);
  return platform::encoding::decode_utf16_replace(*units, platform::encoding::Utf16ByteOrder::little);
}

}  // namespace dovrel::sheet::xlsb
