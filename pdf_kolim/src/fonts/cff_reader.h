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
  std::string_view object(std::size_t k) const;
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
// data runs out. None for an offset outside the data or an unknown format.
std::optional<std::vector<std::uint16_t>> read_charset(std::string_view cff, std::int64_t offset, std::size_t n);

struct CustomEncoding {
  std::vector<std::pair<std::uint8_t, std::uint16_t>> codes;        // code -> GID, in table order
  std::vector<std::pair<std::uint8_t, std::uint16_t>> supplements;  // code -> SID, in table order
  std::uint16_t max_gid = 0;
};
// None for an offset outside the data, a missing count byte or an unknown format.
std::optional<CustomEncoding> read_encoding(std::string_view cff, std::int64_t offset);

// The glyph count at a CharStrings offset: its INDEX count, when the
// offset is at least 1 and the two bytes are there.
std::optional<std::uint16_t> charstrings_count(std::string_view cff, std::int32_t offset);

// The name of a SID: a standard string, else String INDEX entry SID - 391
// when it exists and is valid UTF-8.
std::optional<std::string_view> sid_name(std::uint16_t sid, const std::optional<Index>& strings);

template <typename OnOperator>
DictWalk walk_dict(std::string_view dict, OnOperator&& on_operator) {
  Operands operands;
  std::size_t pos = 0;
  while (pos < dict.size()) {
    const auto b0 = static_cast<unsigned char>(dict[pos]);
    if (b0 <= 21) {
      int op = b0;
      if (b0 == 12) {
        if (pos + 1 >= dict.size()) return DictWalk::Ended;
        op = 1200 + static_cast<unsigned char>(dict[pos + 1]);
        pos += 2;
      } else {
        ++pos;
      }
      if (on_operator(op, operands)) return DictWalk::Stopped;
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
