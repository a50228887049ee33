#include "fonts/cff_reader.h"

#include <charconv>
#include <cmath>
#include <string>

#include "fonts/byte_cursor.h"
#include "fonts/sfnt_directory.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "platform/utf8.h"
#include "platform/parse_number.h"

namespace pdf_kolim::fonts::cff {
namespace {

bool is_cff_container_version(std::uint32_t version) { return version == kSfntOpenType || version == kSfntTrueType; }

// Integer operand forms; none for other bytes or when cut off.
std::optional<Operand> read_integer(std::string_view dict, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(dict[pos]);
  auto byte = [&](std::size_t k) -> std::optional<int> {
    if (pos + k >= dict.size()) return std::nullopt;
    return static_cast<unsigned char>(dict[pos + k]);
  };
  if (b0 >= 32 && b0 <= 246) return Operand{double(int(b0) - 139), 1};
  if (b0 >= 247 && b0 <= 254) {
    auto b1 = byte(1);
    if (!b1) return std::nullopt;
    const int v = b0 <= 250 ? (int(b0) - 247) * 256 + *b1 + 108 : -(int(b0) - 251) * 256 - *b1 - 108;
    return Operand{double(v), 2};
  }
  if (b0 == 28) {
    auto v = read_u16(dict, pos + 1);
    if (!v) return std::nullopt;
    return Operand{double(static_cast<std::int16_t>(*v)), 3};
  }
  if (b0 == 29) {
    auto v = read_u32(dict, pos + 1);
    if (!v) return std::nullopt;
    return Operand{double(static_cast<std::int32_t>(*v)), 5};
  }
  return std::nullopt;
}

// The text of a nibble-coded real must read as a decimal number: a sign,
// digits with at most one point (at least one digit), an optional exponent.
bool is_decimal_number(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < t.size() && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      if (point) return false;
      point = true;
    } else if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  if (i == t.size()) return true;
  ++i;  // 'E'
  if (i < t.size() && t[i] == '-') ++i;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

std::optional<Operand> read_real(std::string_view dict, std::size_t pos) {
  std::string text;
  for (std::size_t p = pos + 1; p < dict.size(); ++p) {
    const auto byte = static_cast<unsigned char>(dict[p]);
    for (const unsigned nibble : {unsigned(byte >> 4), unsigned(byte & 0xF)}) {
      if (nibble == 0xF) {
        if (!is_decimal_number(text)) return std::nullopt;
        double value = 0;
        const auto res = platform::from_chars_double(text.data(), text.data() + text.size(), value);
        if (res.ec == std::errc::result_out_of_range) {
          // Beyond double's range: overflow reads as infinity, underflow as zero.
          const bool negative_exponent = text.find("E-") != std::string::npos;
          value = negative_exponent ? 0.0 : HUGE_VAL;
          if (text.front() == '-') value = -value;
        } else if (res.ec != std::errc()) {
          return std::nullopt;
        }
        return Operand{value, p - pos + 1};
      }
      if (nibble <= 9) text.push_back(char('0' + nibble));
      else if (nibble == 0xA) text.push_back('.');
      else if (nibble == 0xB) text.push_back('E');
      else if (nibble == 0xC) text += "E-";
      else if (nibble == 0xE) text.push_back('-');
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> find_cff_table(std::string_view data) {
  if (data.size() <= 11) return std::nullopt;
  auto dir = SfntDirectory::read(data, is_cff_container_version);
  if (!dir) return std::nullopt;
  for (std::uint16_t i = 0; i < dir->num_tables(); ++i) {
    auto record = dir->record(i);
    if (!record) break;
    if (record->tag != tag("CFF ")) continue;
    if (auto bytes = dir->bytes(*record)) return bytes;
  }
  return std::nullopt;
}

bool is_cff_header(std::string_view cff) { return cff.size() >= 4 && cff[0] == 1; }

std::optional<std::string_view> locate_cff(std::string_view data) {
  std::optional<std::string_view> cff;
  if (!data.empty() && data[0] == 1) cff = data;
  else cff = find_cff_table(data);
  if (!cff || !is_cff_header(*cff)) return std::nullopt;
  return cff;
}

std::optional<Index> read_index(std::string_view cff, std::size_t pos) {
  auto count = read_u16(cff, pos);
  if (!count) return std::nullopt;
  Index index;
  index.data = cff;
  if (*count == 0) {
    index.end = pos + 2;
    return index;
  }
  auto off_size = read_be(cff, pos + 2, 1);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  index.count = *count;
  index.off_size = *off_size;
  index.offsets = pos + 3;
  if (!fits(cff, index.offsets, std::uint64_t{index.count + 1} * index.off_size)) return std::nullopt;
  index.base = pos + 2 + (index.count + 1) * index.off_size;
  // Offsets must not decrease and the last must end inside the data.
  const std::uint64_t room = cff.size() - std::min<std::size_t>(index.base, cff.size());
  if (index.base > cff.size()) return std::nullopt;
  // One loop per offset size: the walk over every offset is most of the
  // cost of opening a program with many glyph names.
  const auto* p = reinterpret_cast<const unsigned char*>(cff.data()) + index.offsets;
  auto check = [&](auto read) {
    std::uint32_t previous = read(p);
    bool ordered = true;
    for (std::size_t k = 1; k <= index.count; ++k) {
      const std::uint32_t next = read(p + k * index.off_size);
      ordered &= next >= previous;
      previous = next;
    }
    return std::pair{ordered, previous};
  };
  std::pair<bool, std::uint32_t> walked;
  switch (index.off_size) {
    case 1: walked = check([](const unsigned char* q) { return std::uint32_t{q[0]}; }); break;
    case 2: walked = check([](const unsigned char* q) { return (std::uint32_t{q[0]} << 8) | q[1]; }); break;
    case 3:
      walked = check([](const unsigned char* q) {
        return (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
      });
      break;
    default:
      walked = check([](const unsigned char* q) {
        return (std::uint32_t{q[0]} << 24) | (std::uint32_t{q[1]} << 16) | (std::uint32_t{q[2]} << 8) | q[3];
      });
      break;
  }
  const auto [ordered, previous] = walked;
  if (!ordered || previous > room) return std::nullopt;
  index.end = index.base + previous;
  return index;
}

std::optional<TopLevel> read_top_level(std::string_view cff, bool with_strings) {
  auto header_size = read_be(cff, 2, 1);
  if (!header_size) return std::nullopt;
  auto names = read_index(cff, *header_size);
  if (!names) return std::nullopt;
  auto tops = read_index(cff, names->end);
  if (!tops || tops->count == 0) return std::nullopt;
  TopLevel top{*names, *tops, std::nullopt, tops->object(0)};
  if (with_strings) {
    top.strings = read_index(cff, tops->end);
    if (!top.strings) return std::nullopt;
  }
  return top;
}

TopDictOffsets read_top_dict_offsets(std::string_view dict) {
  TopDictOffsets out;
  std::optional<std::int32_t> last;
  std::size_t pos = 0;
  while (pos < dict.size()) {
    const auto b0 = static_cast<unsigned char>(dict[pos]);
    if (b0 <= 21) {
      const std::optional<int> op = read_operator(dict, pos);
      if (!op) break;
      if (last) {
        if (*op == kCharsetOp) out.charset = *last;
        else if (*op == kEncodingOp) out.encoding = *last;
        else if (*op == kCharStringsOp) out.charstrings = *last;
      }
      last.reset();
    } else if (b0 == 30) {
      // Real numbers are stepped over up to their end nibble and count as 0.
      ++pos;
      while (pos < dict.size()) {
        const auto b = static_cast<unsigned char>(dict[pos++]);
        if ((b >> 4) == 0xF || (b & 0xF) == 0xF) break;
      }
      last = 0;
    } else if (auto operand = read_integer(dict, pos)) {
      last = static_cast<std::int32_t>(operand->value);
      pos += operand->length;
    } else {
      ++pos;
    }
  }
  return out;
}

std::optional<Operand> read_operand(std::string_view dict, std::size_t pos) {
  if (pos >= dict.size()) return std::nullopt;
  if (static_cast<unsigned char>(dict[pos]) == 30) return read_real(dict, pos);
  return read_integer(dict, pos);
}

std::optional<Charset> read_charset(std::string_view cff, std::int64_t offset, std::size_t n) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= cff.size()) return std::nullopt;
  const auto format = static_cast<unsigned char>(cff[static_cast<std::size_t>(offset)]);
  std::size_t pos = static_cast<std::size_t>(offset) + 1;
  Charset out;
  if (format == 0) {
    const std::size_t sids = std::min((cff.size() - pos) / 2, n > 0 ? n - 1 : 0);
    out.in_place_ = cff.substr(pos, 2 * sids);
    out.size_ = 1 + sids;
    return out;
  }
  if (format != 1 && format != 2) return std::nullopt;
  // Room for all `n` entries at once (at most 65,536: `n` is a 16-bit
  // glyph count or 256), cut to what the ranges filled.
  std::vector<std::uint16_t>& sids = out.expanded_;
  sids.assign(std::max<std::size_t>(n, 1), 0);
  std::size_t filled = 1;
  const std::size_t left_size = format == 1 ? 1 : 2;
  while (filled < n && pos + 2 + left_size <= cff.size()) {
    const std::uint16_t first = *read_u16(cff, pos);
    const std::uint32_t left = *read_be(cff, pos + 2, left_size);
    pos += 2 + left_size;
    const std::size_t take = std::min<std::size_t>(std::size_t{left} + 1, n - filled);
    for (std::size_t k = 0; k < take; ++k) sids[filled + k] = static_cast<std::uint16_t>(first + k);
    filled += take;
  }
  sids.resize(filled);
  out.size_ = filled;
  return out;
}

std::optional<CustomEncoding> read_encoding(std::string_view cff, std::int64_t offset) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= cff.size()) return std::nullopt;
  auto byte = [&](std::size_t p) { return static_cast<std::uint8_t>(cff[p]); };
  const std::uint8_t format = byte(static_cast<std::size_t>(offset));
  std::size_t pos = static_cast<std::size_t>(offset) + 1;
  CustomEncoding enc;
  if (pos >= cff.size()) return std::nullopt;
  const std::uint8_t count = byte(pos++);
  if ((format & 0x7F) == 0) {
    for (std::uint16_t gid = 1; gid <= count && pos < cff.size(); ++gid) {
      enc.codes.set(byte(pos++), gid);
      enc.max_gid = gid;
    }
  } else if ((format & 0x7F) == 1) {
    std::uint16_t gid = 1;
    for (unsigned r = 0; r < count && pos + 2 <= cff.size(); ++r) {
      const std::uint8_t first = byte(pos), left = byte(pos + 1);
      pos += 2;
      for (unsigned k = 0; k <= left; ++k) {
        enc.codes.set(static_cast<std::uint8_t>(first + k), gid);
        enc.max_gid = gid++;
      }
    }
  } else {
    return std::nullopt;
  }
  if ((format & 0x80) && pos < cff.size()) {
    const std::uint8_t sups = byte(pos++);
    for (unsigned s = 0; s < sups && pos + 3 <= cff.size(); ++s) {
      enc.supplements.set(byte(pos), *read_u16(cff, pos + 1));
      pos += 3;
    }
  }
  return enc;
}

std::optional<std::uint16_t> charstrings_count(std::string_view cff, std::int32_t offset) {
  if (offset < 1) return std::nullopt;
  return read_u16(cff, static_cast<std::size_t>(offset));
}

std::optional<std::string_view> sid_name(std::uint16_t sid, const std::optional<Index>& strings) {
  if (sid < kCffStandardStringCount) return cff_standard_string(sid);
  if (!strings || std::size_t{sid} - kCffStandardStringCount >= strings->count) return std::nullopt;
  const std::string_view name = strings->object(std::size_t{sid} - kCffStandardStringCount);
  if (!platform::utf8::is_valid(name)) return std::nullopt;
  return name;
}

}  // namespace pdf_kolim::fonts::cff
