#pragma once
// BIFF records of an Excel 97 workbook stream, read in place; records that
// CONTINUE records extend come back as fragment lists, never joined.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "platform/encoding/encoding.h"

namespace dovrel::sheet::xls {

inline constexpr std::uint16_t kContinue = 0x003C;

struct BiffRecord {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t next = 0;  // position of the following record
};

// The record at `position`, or none at (or, with a warning, short of) the end
// of the stream; fails past max_records, counted in `counter`.
DocResult<std::optional<BiffRecord>> read_biff_record(std::string_view stream, std::size_t position,
                                                      std::uint64_t& counter);

struct ContinuedRecord {
  BiffRecord record;                     // `next` is past its last CONTINUE
  std::vector<std::string_view> fragments;  // its data, then each CONTINUE's
};

// `first` and the CONTINUE records right after it.
DocResult<ContinuedRecord> read_continued_record(std::string_view stream, BiffRecord first, std::uint64_t& counter);

// Reads across fragments, stepping to the next non-empty one when one is used up.
class FragmentCursor {
 public:
  explicit FragmentCursor(const std::vector<std::string_view>& fragments, std::size_t fragment = 0,
                          std::size_t offset = 0)
      : fragments_(fragments), index_(fragment), offset_(offset) {}
  // Moves past used-up fragments; false at the end of the data.
  bool settle();
  // Whether the current fragment is used up (a boundary was just reached).
  bool at_fragment_end() const;
  std::optional<std::uint8_t> u8();
  std::optional<std::uint16_t> u16();
  std::optional<std::uint32_t> u32();
  // Up to `count` bytes from the current fragment only.
  std::string_view take_in_fragment(std::size_t count);
  bool skip(std::uint64_t count);

 private:
  const std::vector<std::string_view>& fragments_;
  std::size_t index_;
  std::size_t offset_;
};

// A BIFF8 unicode string (with the width switch at fragment boundaries) or a
// BIFF5 byte string in `encoding`; none when the data runs out. Run and
// extension blocks are honoured only when `rich` (the shared-string table).
std::optional<std::string> read_biff_string(FragmentCursor& cursor, bool is_biff8, platform::encoding::Encoding encoding,
                                            bool short_count, bool rich = false);

// The encoding a CODEPAGE value selects (windows-1252 for unknown ones).
platform::encoding::Encoding codepage_encoding(std::uint16_t codepage);

inline std::uint16_t le16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
inline std::uint32_t le32(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(le16(d, at)) | (static_cast<std::uint32_t>(le16(d, at + 2)) << 16);
}

}  // namespace dovrel::sheet::xls
