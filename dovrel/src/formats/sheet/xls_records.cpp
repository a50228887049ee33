/*
 * Walks a BIFF workbook stream record by record and decodes the strings inside. A caller passes a
 * byte position and gets back a record whose `next` is the position for the following call, so the
 * position and the shared `counter` are the state that links the calls. Where a record goes on in
 * CONTINUE records, the pieces are gathered as a list of views into the stream, and FragmentCursor
 * reads over that list as if it were one run of bytes. read_biff_string relies on the cursor and
 * also on its piece boundaries, because a BIFF8 string can change character width there.
 */
#include "formats/sheet/xls_records.h"

#include <cstring>

#include <fmt/format.h>

#include "dovrel/limits.h"
#include "platform/encoding/utf16.h"
#include "platform/log.h"

namespace dovrel::sheet::xls {
namespace {
constexpr std::string_view kLogTarget = "dovrel::formats::sheet::xls";
}  // namespace

DocResult<std::optional<BiffRecord>> read_biff_record(std::string_view stream, std::size_t position,
                                                      std::uint64_t& counter) {
  if (position >= stream.size()) return std::nullopt;
  // The order of the two tests matters: the size field at position + 2 may be read once four
  // header bytes are known to exist. Comparing what is left after the header, instead of adding to
  // `position`, keeps the arithmetic from wrapping.
  if (stream.size() - position < 4 || stream.size() - position - 4 < le16(stream, position + 2)) {
    LOG_WARN(kLogTarget, "workbook stream ends mid-record at byte {}; output may be partial", position);
    return std::nullopt;
  }
  if (++counter > limits::kMaxRecords.value) {
    return std::unexpected(DocError::resource_limit(
        limits::kMaxRecords, fmt::format("workbook stream exceeds {} records", limits::kMaxRecords.value)));
  }
  const std::uint16_t size = le16(stream, position + 2);
  return BiffRecord{le16(stream, position), stream.substr(position + 4, size), position + 4 + size};
}

DocResult<ContinuedRecord> read_continued_record(std::string_view stream, BiffRecord first, std::uint64_t& counter) {
  ContinuedRecord result{first, {first.data}};
  while (true) {
    const std::uint64_t before = counter;
    auto next = read_biff_record(stream, result.record.next, counter);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next || (*next)->type != kContinue) {
      // The record just looked at belongs to the caller, who will read it again from `next`.
      // Putting the counter back keeps it from being counted twice against the limit.
      counter = before;
      return result;
    }
    result.fragments.push_back((*next)->data);
    result.record.next = (*next)->next;
  }
}

bool FragmentCursor::settle() {
  // A loop, not a single step, because a CONTINUE record may be empty and several can follow each
  // other. The offset starts again at 0 in each new fragment.
  while (index_ < fragments_.size() && offset_ >= fragments_[index_].size()) {
    ++index_;
    offset_ = 0;
  }
  return index_ < fragments_.size();
}

bool FragmentCursor::at_fragment_end() const {
  return index_ >= fragments_.size() || offset_ >= fragments_[index_].size();
}

std::optional<std::uint8_t> FragmentCursor::u8() {
  if (!settle()) return std::nullopt;
  return static_cast<std::uint8_t>(fragments_[index_][offset_++]);
}

std::optional<std::uint16_t> FragmentCursor::u16() {
  auto lo = u8();
  // Each byte goes through u8, so a number may straddle two fragments. When the second byte is
  // missing, the first one stays consumed.
  auto hi = lo ? u8() : std::nullopt;
  if (!hi) return std::nullopt;
  return static_cast<std::uint16_t>(*lo | (*hi << 8));
}

std::optional<std::uint32_t> FragmentCursor::u32() {
  auto lo = u16();
  auto hi = lo ? u16() : std::nullopt;
  if (!hi) return std::nullopt;
  return static_cast<std::uint32_t>(*lo) | (static_cast<std::uint32_t>(*hi) << 16);
}

std::string_view FragmentCursor::take_in_fragment(std::size_t count) {
  if (!settle()) return {};
  // substr cuts `count` down to what the fragment still holds, so callers must loop for the rest.
  // For a nonzero count, an empty result means the data has run out.
  const std::string_view rest = fragments_[index_].substr(offset_, count);
  offset_ += rest.size();
  return rest;
}

bool FragmentCursor::skip(std::uint64_t count) {
  while (count > 0) {
    if (!settle()) return false;
    const std::uint64_t here = std::min<std::uint64_t>(count, fragments_[index_].size() - offset_);
    offset_ += here;
    count -= here;
  }
  return true;
}

std::optional<std::string> read_biff_string(FragmentCursor& cursor, bool is_biff8, platform::encoding::Encoding encoding,
                                            bool short_count, bool rich) {
  std::optional<std::uint16_t> count;
  if (short_count) {
    auto c = cursor.u8();
    if (c) count = *c;
  } else {
    count = cursor.u16();
  }
  if (!count) return std::nullopt;
  if (!is_biff8) {
    // Here the count is in bytes, not characters. The pieces are joined before decoding, so a
    // double-byte character split between two fragments still decodes as one.
    std::string bytes;
    while (bytes.size() < *count) {
      const std::string_view piece = cursor.take_in_fragment(*count - bytes.size());
      if (piece.empty()) return std::nullopt;
      bytes.append(piece);
    }
    return platform::encoding::decode_to_utf8(encoding, bytes);
  }
  auto flags = cursor.u8();
  if (!flags) return std::nullopt;
  // 64 bits wide because runs * 4 + extension can pass the 32-bit range when the extension size is
  // close to its maximum.
  std::uint64_t runs = 0, extension = 0;
  if (rich && (*flags & 0x08)) {
    auto r = cursor.u16();
    if (!r) return std::nullopt;
    runs = *r;
  }
  if (rich && (*flags & 0x04)) {
    auto e = cursor.u32();
    if (!e) return std::nullopt;
    extension = *e;
  }
  // Characters as UTF-16LE; a fragment boundary restarts with a flags byte.
  // While every piece is compressed (one byte per character, the usual
  // case) the bytes are kept as they are and become UTF-8 at the end.
  std::string units, compressed;
  bool wide = *flags & 0x01, any_wide = false;
  std::size_t remaining = *count;
  bool first = true;
  while (remaining > 0) {
    if (!first && cursor.at_fragment_end()) {
      auto next_flags = cursor.u8();
      if (!next_flags) return std::nullopt;
      wide = *next_flags & 0x01;
    }
    first = false;
    const std::string_view piece = cursor.take_in_fragment(wide ? remaining * 2 : remaining);
    if (piece.empty()) return std::nullopt;
    // The first wide piece switches the whole string to UTF-16, so what was gathered so far is
    // widened with zero high bytes. With a count of 3, a first fragment holding 41 and a next one
    // holding flags 01 and four bytes, `units` becomes 41 00 plus those four bytes, and
    // `remaining` goes 3, 2, 0.
    if (wide && !any_wide) {
      any_wide = true;
      units.reserve(static_cast<std::size_t>(*count) * 2);
      for (char c : compressed) {
        units.push_back(c);
        units.push_back('\0');
      }
    }
    if (wide) {
      const std::size_t whole = piece.size() / 2 * 2;
      units.append(piece.substr(0, whole));
      remaining -= whole / 2;
      if (whole != piece.size()) return std::nullopt;  // a character split across fragments
    } else if (any_wide) {
      for (char c : piece) {
        units.push_back(c);
        units.push_back('\0');
      }
      remaining -= piece.size();
    } else {
      compressed.append(piece);
      remaining -= piece.size();
    }
  }
  // The string is whole even when the run or extension tail is cut off.
  cursor.skip(runs * 4 + extension);
  if (any_wide) return platform::encoding::decode_utf16_replace(units, platform::encoding::Utf16ByteOrder::little);
  // Compressed characters are U+0000 to U+00FF.
  std::size_t high = 0;
  // Counts the bytes of 0x80 and above. Each takes two bytes in UTF-8, so the count gives the
  // exact final size, and zero means the bytes are ASCII and can be returned unchanged.
  for (char c : compressed) high += static_cast<unsigned char>(c) >> 7;
  if (high == 0) return compressed;
  std::string text;
  text.reserve(compressed.size() + high);
  for (char c : compressed) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text.push_back(c);
    } else {
      // For example 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      text.push_back(static_cast<char>(0xC0 | (b >> 6)));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

platform::encoding::Encoding codepage_encoding(std::uint16_t codepage) {
  using E = platform::encoding::Encoding;
  switch (codepage) {
    case 874: return E::Windows874;
    case 932: return E::ShiftJis;
    case 936: return E::Gbk;
    case 949: return E::EucKr;
    case 950: return E::Big5;
    case 1250: return E::Windows1250;
    case 1251: return E::Windows1251;
    case 1253: return E::Windows1253;
    case 1254: return E::Windows1254;
    case 1255: return E::Windows1255;
    case 1256: return E::Windows1256;
    case 1257: return E::Windows1257;
    case 1258: return E::Windows1258;
    default: return E::Windows1252;
  }
}

}  // namespace dovrel::sheet::xls
