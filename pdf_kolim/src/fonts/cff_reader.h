#pragma once
// Readers of the CFF structures that name glyphs and map codes: locating
// the CFF data, INDEXes, Top DICT operands, charsets, encodings and SID
// names. Outlines are never read. Every bound is the end of the CFF data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/fonts/byte_code_map.h"

namespace pdf_kolim::fonts::cff {

// The first `CFF ` table of an sfnt (OTTO or 0x00010000, more than 11
// bytes) whose record and bytes lie inside the data.
std::optional<std::string_view> find_cff_table(std::string_view data);
// Bare CFF when the first byte is 1, else the sfnt's `CFF ` table; either
// must be at least 4 bytes and start with major version 1.
std::optional<std::string_view> locate_cff(std::string_view data);
// Whether a located CFF is usable: at least 4 bytes, major version 1.
bool is_cff_header(std::string_view cff);

struct Index {
  std::string_view data;
  std::size_t count = 0;
  std::size_t off_size = 0;
  std::size_t offsets = 0;  // position of offset[0]
  std::size_t base = 0;     // object k starts at base + offset[k]
  std::size_t end = 0;      // position just after the INDEX
  // Offset k (0..count) of an INDEX whose offsets were checked.
  std::uint32_t offset(std::size_t k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + offsets + k * off_size;
    switch (off_size) {
      case 1: return p[0];
      case 2: return (std::uint32_t{p[0]} << 8) | p[1];
      case 3: return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      default: return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
  }
  std::string_view object(std::size_t k) const {
    const std::size_t start = base + offset(k);
    return data.substr(start, base + offset(k + 1) - start);
  }
};
// The INDEX at `pos`; none when its count, offsets or objects do not fit.
std::optional<Index> read_index(std::string_view cff, std::size_t pos);

struct TopLevel {
  Index names;
  Index top_dicts;
  std::optional<Index> strings;
  std::string_view top_dict;  // the first Top DICT
};
// The Name and Top DICT INDEXes after the header (and the String INDEX
// when asked for); none when one fails or the Top DICT INDEX is empty.
std::optional<TopLevel> read_top_level(std::string_view cff, bool with_strings);

// Operators: one-byte operators by their byte, two-byte ones as 1200 + the
// second byte.
inline constexpr int kCharsetOp = 15, kEncodingOp = 16, kCharStringsOp = 17;
inline constexpr int kFontMatrixOp = 1207, kRosOp = 1230;

struct TopDictOffsets {
  std::int32_t charset = 0;
  std::int32_t encoding = 0;
  std::int32_t charstrings = 0;
};
// The charset, Encoding and CharStrings offsets (the lenient offsets walk:
// unreadable bytes are skipped, real numbers count as 0).
TopDictOffsets read_top_dict_offsets(std::string_view dict);

// The last operands before an operator, as 64-bit floats.
struct Operands {
  std::array<double, 6> last{};  // the newest at index (count - 1) % 6
  std::size_t count = 0;
  void push(double v) { last[count++ % 6] = v; }
  // The k-th newest of the last six (k = 0 newest); count must exceed k.
  double back(std::size_t k) const { return last[(count - 1 - k) % 6]; }
};
enum class DictWalk : std::uint8_t { Stopped, Ended, BadOperand };
// Walks a DICT reading every operand strictly (integers and real numbers);
// `on_operator(op, operands)` returns true to stop. Ended covers the end
// of the DICT and a 12 in its last byte.
template <typename OnOperator>
DictWalk walk_dict(std::string_view dict, OnOperator&& on_operator);

// One DICT operand at `pos`: its value and length, or none when the byte
// starts no operand or the operand is cut off or malformed.
struct Operand {
  double value;
  std::size_t length;
};
std::optional<Operand> read_operand(std::string_view dict, std::size_t pos);

// SIDs by GID, entry 0 being .notdef; at most `n` entries, fewer when the
// data runs out. A format 0 charset is read in place; ranges (formats 1
// and 2) are expanded once.
class Charset {
 public:
  std::size_t size() const { return size_; }
  std::uint16_t operator[](std::size_t gid) const {
    if (gid == 0) return 0;
    if (!expanded_.empty()) return expanded_[gid];
    const auto* p = reinterpret_cast<const unsigned char*>(in_place_.data()) + 2 * (gid - 1);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  }

 private:
  friend std::optional<Charset> read_charset(std::string_view, std::int64_t, std::size_t);
  std::size_t size_ = 1;
  std::string_view in_place_;             // format 0: the SIDs of GIDs 1, 2, ...
  std::vector<std::uint16_t> expanded_;  // formats 1 and 2, entry 0 included
};
// None for an offset outside the data or an unknown format.
std::optional<Charset> read_charset(std::string_view cff, std::int64_t offset, std::size_t n);

// A code given twice keeps its later entry; supplements apply after the
// main entries.
struct CustomEncoding {
  ByteCodeMap<std::uint16_t> codes;        // code -> GID
  ByteCodeMap<std::uint16_t> supplements;  // code -> SID
  std::uint16_t max_gid = 0;               // the largest GID of the main entries
};
// None for an offset outside the data, a missing count byte or an unknown format.
std::optional<CustomEncoding> read_encoding(std::string_view cff, std::int64_t offset);

// The glyph count at a CharStrings offset: its INDEX count, when the
// offset is at least 1 and the two bytes are there.
std::optional<std::uint16_t> charstrings_count(std::string_view cff, std::int32_t offset);

// The name of a SID: a standard string, else String INDEX entry SID - 391
// when it exists and is valid UTF-8.
std::optional<std::string_view> sid_name(std::uint16_t sid, const std::optional<Index>& strings);

// The operator at `pos` (a byte of 0 to 21), moving past it; none for a
// 12 in the last byte, which ends every walk.
inline std::optional<int> read_operator(std::string_view dict, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(dict[pos]);
  if (b0 != 12) {
    ++pos;
    return b0;
  }
  if (pos + 1 >= dict.size()) return std::nullopt;
  pos += 2;
  return 1200 + static_cast<unsigned char>(dict[pos - 1]);
}

template <typename OnOperator>
DictWalk walk_dict(std::string_view dict, OnOperator&& on_operator) {
  Operands operands;
  std::size_t pos = 0;
  while (pos < dict.size()) {
    if (static_cast<unsigned char>(dict[pos]) <= 21) {
      const std::optional<int> op = read_operator(dict, pos);
      if (!op) return DictWalk::Ended;
      if (on_operator(*op, operands)) return DictWalk::Stopped;
      operands.count = 0;
      continue;
    }
    auto operand = read_operand(dict, pos);
    if (!operand) return DictWalk::BadOperand;
    operands.push(operand->value);
    pos += operand->length;
  }
  return DictWalk::Ended;
}

}  // namespace pdf_kolim::fonts::cff
