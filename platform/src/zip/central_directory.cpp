#include "central_directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/printable_ascii.h"
#include "platform/siphash.h"

namespace platform::zip {
namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kEntryHeader = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::size_t kZip64Locator = 20;
// The span libzip searches from the end for the end record.
constexpr std::size_t kEndSearch = 65'535 + kEndRecord + kZip64Locator;

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// Extra fields exactly tiled by (id, length, data) records, without the
// ones libzip acts on (ZIP64 sizes, Unicode path and comment).
bool plain_extra(std::string_view extra) {
  std::size_t at = 0;
  while (at < extra.size()) {
    if (extra.size() - at < 4) return false;
    const std::uint16_t id = u16(extra, at);
    const std::size_t length = u16(extra, at + 2);
    if (id == 0x0001 || id == 0x7075 || id == 0x6375) return false;
    if (extra.size() - at - 4 < length) return false;
    at += 4 + length;
  }
  return true;
}

// Whether the end-record signature at `at` (a full record before the last
// one) names a directory that cannot be read: at least one entry counted
// either way, and no central header signature where the directory should
// start. No ZIP64 locator may precede it, so nothing else is consulted.
bool leads_nowhere(std::string_view bytes, std::size_t at) {
  if (at >= kZip64Locator && bytes.substr(at - kZip64Locator, 4) == std::string_view("PK\x06\x07", 4)) return false;
  if (u16(bytes, at + 8) == 0 || u16(bytes, at + 10) == 0) return false;
  const std::uint32_t offset = u32(bytes, at + 16);
  return offset > bytes.size() - 4 || bytes.substr(offset, 4) != std::string_view("PK\x01\x02", 4);
}

std::size_t home_slot(std::string_view name, std::size_t mask) {
  return static_cast<std::size_t>(platform::siphash13(platform::process_sip_key(), name)) & mask;
}

}  // namespace

std::optional<CentralDirectory> read_plain_central_directory(std::string_view bytes) {
  if (bytes.size() < kEndRecord) return std::nullopt;
  const std::size_t end = bytes.size() - kEndRecord;
  if (bytes.substr(end, 4) != std::string_view("PK\x05\x06", 4)) return std::nullopt;
  // libzip weighs every end record in the searched tail that leads to a
  // readable directory; the last one alone decides only when each earlier
  // signature surely leads nowhere (an embedded archive's, say).
  const std::size_t tail = bytes.size() > kEndSearch ? bytes.size() - kEndSearch : 0;
  for (std::size_t at = bytes.find(std::string_view("PK\x05\x06", 4), tail); at < end;
       at = bytes.find(std::string_view("PK\x05\x06", 4), at + 1))
    if (!leads_nowhere(bytes, at)) return std::nullopt;
  if (end >= kZip64Locator && bytes.substr(end - kZip64Locator, 4) == std::string_view("PK\x06\x07", 4))
    return std::nullopt;
  const std::uint16_t disk = u16(bytes, end + 4), cd_disk = u16(bytes, end + 6);
  const std::uint16_t on_disk = u16(bytes, end + 8), total = u16(bytes, end + 10);
  const std::uint32_t cd_size = u32(bytes, end + 12), cd_offset = u32(bytes, end + 16);
  const std::uint16_t comment = u16(bytes, end + 20);
  if (disk != 0 || cd_disk != 0 || on_disk != total || total == 0xFFFF || comment != 0) return std::nullopt;
  if (cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) return std::nullopt;
  if (static_cast<std::uint64_t>(cd_offset) + cd_size != end) return std::nullopt;

  CentralDirectory out;
  out.entries.reserve(total);
  std::size_t at = cd_offset;
  for (std::uint16_t i = 0; i < total; ++i) {
    if (end - at < kEntryHeader || bytes.substr(at, 4) != std::string_view("PK\x01\x02", 4)) return std::nullopt;
    DirectoryEntry e;
    e.flags = u16(bytes, at + 8);
    e.method = u16(bytes, at + 10);
    e.crc = u32(bytes, at + 16);
    e.compressed_size = u32(bytes, at + 20);
    e.size = u32(bytes, at + 24);
    const std::size_t name_length = u16(bytes, at + 28), extra_length = u16(bytes, at + 30);
    const std::uint16_t comment_length = u16(bytes, at + 32), start_disk = u16(bytes, at + 34);
    e.local_header = u32(bytes, at + 42);
    if (comment_length != 0 || start_disk != 0) return std::nullopt;
    if (e.compressed_size == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.local_header == 0xFFFFFFFF) return std::nullopt;
    // Strong encryption and reserved bits are libzip's to judge.
    if (e.flags & ~0x080Fu) return std::nullopt;
    if (end - at - kEntryHeader < name_length + extra_length) return std::nullopt;
    e.name = bytes.substr(at + kEntryHeader, name_length);
    if (e.name.empty() || !platform::is_printable_ascii(e.name)) return std::nullopt;
    if (!plain_extra(bytes.substr(at + kEntryHeader + name_length, extra_length))) return std::nullopt;
    out.entries.push_back(e);
    at += kEntryHeader + name_length + extra_length;
  }
  if (at != end) return std::nullopt;
  // A quarter full at most, so probes stay short; a name listed twice, or
  // one whose home is crowded past the probe bound, is libzip's to judge.
  out.slots.assign(std::bit_ceil(std::max<std::size_t>(4 * std::size_t{total}, 16)), 0);
  const std::size_t mask = out.slots.size() - 1;
  for (std::uint32_t i = 0; i < total; ++i) {
    const std::string_view name = out.entries[i].name;
    std::size_t slot = home_slot(name, mask);
    for (std::size_t probe = 0;; ++probe, slot = (slot + 1) & mask) {
      if (probe == CentralDirectory::kMaxProbe) return std::nullopt;
      const std::uint32_t held = out.slots[slot];
      if (held == 0) break;
      if (out.entries[held - 1].name == name) return std::nullopt;
    }
    out.slots[slot] = i + 1;
  }
  return out;
}

std::optional<std::uint64_t> CentralDirectory::find(std::string_view name) const {
  if (slots.empty()) return std::nullopt;
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = home_slot(name, mask);
  for (std::size_t probe = 0; probe < kMaxProbe; ++probe, slot = (slot + 1) & mask) {
    const std::uint32_t held = slots[slot];
    if (held == 0) return std::nullopt;
    if (entries[held - 1].name == name) return held - 1;
  }
  return std::nullopt;
}

std::optional<std::string_view> stored_data(std::string_view bytes, const DirectoryEntry& entry) {
  if (entry.local_header > bytes.size() || bytes.size() - entry.local_header < kLocalHeader) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(entry.local_header);
  if (bytes.substr(at, 4) != std::string_view("PK\x03\x04", 4)) return std::nullopt;
  const std::uint64_t data = at + kLocalHeader + u16(bytes, at + 26) + u16(bytes, at + 28);
  if (data > bytes.size() || bytes.size() - data < entry.compressed_size) return std::nullopt;
  return bytes.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(entry.compressed_size));
}

}  // namespace platform::zip
