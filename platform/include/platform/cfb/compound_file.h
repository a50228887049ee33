#pragma once
// Reading compound files (OLE2 structured storage) held in memory: the
// directory tree and the streams of Word, Excel and PowerPoint 97 files.
//
// Damage is tolerated where readers can still use what is left: a sector
// chain ends at a loop, at a sector past the end of the file, at a short
// last sector or once the stream's sectors are read; a directory link out
// of range is ignored and an entry reached twice is skipped. Nothing here
// recurses over the input and nothing is allocated beyond what the file
// itself bounds.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cfb {

// Storages nested deeper than this below the root are listed, but not
// their contents.
inline constexpr std::uint32_t kMaxStorageDepth = 64;

// The eight bytes every compound file begins with.
inline constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
inline bool has_signature(std::string_view bytes) { return bytes.starts_with(kSignature); }

struct CfbError {
  std::string text;
};

enum class EntryKind : std::uint8_t { Root, Storage, Stream };

struct Entry {
  std::string name;  // UTF-8 (from UTF-16LE; unpaired surrogates become U+FFFD)
  EntryKind kind = EntryKind::Stream;
  std::uint64_t size = 0;  // declared; in 512-byte-sector files the low 32 bits only
  std::uint32_t start_sector = 0;
  std::uint32_t parent = 0;       // index in CompoundFile::entries(); the root is its own parent
  std::uint32_t depth = 0;        // 0 for the root
  std::uint32_t first_child = 0;  // children are entries [first_child, first_child + child_count)
  std::uint32_t child_count = 0;
};

struct StreamData {
  std::string bytes;
  std::uint64_t declared_size = 0;  // the entry's size; more than bytes.size() when the chain ran short
};

class CompoundFile {
 public:
  // Checks the header, loads the allocation tables and walks the directory.
  // The bytes are read in place and must outlive the file.
  static std::expected<CompoundFile, CfbError> open(std::string_view bytes);

  // Every entry reached from the root, breadth-first: the root first, then
  // each storage's children in the order of its directory tree.
  std::span<const Entry> entries() const { return entries_; }
  // The entry at a "/"-separated path below the root, names compared
  // without ASCII case; the first match in walk order wins. Null if none.
  const Entry* find(std::string_view path) const;
  // The path of an entry ("" for the root).
  std::string path_of(const Entry& entry) const;

  // The stream's bytes from its start, at most `max_bytes` of them.
  StreamData read(const Entry& stream, std::uint64_t max_bytes) const;
  // What read gives, in place, when the stream's sectors follow one another
  // in the file and all of them are there (the usual layout); none otherwise.
  std::optional<std::string_view> read_in_place(const Entry& stream, std::uint64_t max_bytes) const;

  std::uint32_t sector_size() const { return sector_size_; }

 private:
  CompoundFile() = default;
  std::string_view file_;
  std::uint32_t sector_size_ = 512;
  std::uint32_t sector_count_ = 0;  // sectors present in the file, the last possibly short
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::vector<std::uint32_t> mini_stream_sectors_;  // the root's chain, holding the mini stream
  std::uint64_t mini_stream_bytes_ = 0;
  std::vector<Entry> entries_;

  friend struct Loader;
  // The bytes of sector `id` present in the file (short for a cut-off last sector).
  std::string_view sector(std::uint32_t id) const;
  void read_regular(std::uint32_t start, std::uint64_t want, std::string& out) const;
  void read_mini(std::uint32_t start, std::uint64_t want, std::string& out) const;
};

}  // namespace platform::cfb
