#pragma once
// The central directory of a plain ZIP archive, read straight from the
// bytes: one disk, no ZIP64, no archive or entry comments, printable ASCII
// names listed once, well-formed extra fields, and any earlier end-record
// signature one whose directory cannot be read. Anything else is refused
// here and left to libzip, so the archives read this way are ones libzip
// reads the same; reading them skips libzip's per-entry set-up (a time
// conversion per entry that consults the time zone file each time).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::zip {

struct DirectoryEntry {
  std::string_view name;
  std::uint16_t flags = 0;   // general purpose bits
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header = 0;
};

struct CentralDirectory {
  std::vector<DirectoryEntry> entries;
  // Open addressing over the names (unique), keyed under the process hash
  // key: one flat array built in a pass, no sort and no node per entry.
  // A slot holds 1 + an entry index, 0 when free; every name sits within
  // kMaxProbe slots of its home, so a look-up never probes further.
  std::vector<std::uint32_t> slots;
  static constexpr std::size_t kMaxProbe = 64;

  // The index of the entry of that name, if any.
  std::optional<std::uint64_t> find(std::string_view name) const;
};

std::optional<CentralDirectory> read_plain_central_directory(std::string_view bytes);

// The stored bytes of an entry after its local header; nothing when the
// header or the span does not fit the archive.
std::optional<std::string_view> stored_data(std::string_view bytes, const DirectoryEntry& entry);

}  // namespace platform::zip
