#include "platform/cfb/compound_file.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/ascii.h"
#include "platform/encoding/utf16.h"

namespace platform::cfb {
namespace {

constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFF9;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kEntryBytes = 128;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::size_t kHeaderDifatEntries = 109;

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return std::uint32_t{u16(b, at)} | std::uint32_t{u16(b, at + 2)} << 16;
}
std::uint64_t u64(std::string_view b, std::size_t at) {
  return std::uint64_t{u32(b, at)} | std::uint64_t{u32(b, at + 4)} << 32;
}

// A directory entry as stored, before the tree walk reaches it.
struct RawEntry {
  std::uint32_t offset;  // in the directory bytes
  std::uint8_t type;
  std::uint32_t left, right, child;
};

// Follows `table` from `start`, stopping at any id not below `bound` (the
// special values included), at a loop, or after `max_count` ids. Short
// chains are checked for loops by scanning; a long one gets a bitmap, whose
// cost its own length then outweighs.
std::vector<std::uint32_t> follow_chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                        std::uint64_t max_count, std::uint32_t bound) {
  constexpr std::size_t kScanned = 64;
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen;
  for (std::uint32_t id = start; chain.size() < max_count && id < bound;) {
    if (chain.size() < kScanned) {
      if (std::find(chain.begin(), chain.end(), id) != chain.end()) break;
    } else {
      if (seen.empty()) {
        seen.assign(bound, false);
        for (std::uint32_t earlier : chain) seen[earlier] = true;
      }
      if (seen[id]) break;
      seen[id] = true;
    }
    chain.push_back(id);
    id = id < table.size() ? table[id] : kFreeSector;
  }
  return chain;
}

}  // namespace

// Builds a CompoundFile step by step; each step only reads what the
// previous ones have bounded.
struct Loader {
  CompoundFile& f;

  std::string_view sector(std::uint32_t id) const { return f.sector(id); }

  // The concatenated bytes of a chain, ending after a short sector.
  std::string chain_bytes(std::uint32_t start) const {
    std::string out;
    for (std::uint32_t id : follow_chain(f.fat_, start, f.sector_count_, f.sector_count_)) {
      std::string_view s = sector(id);
      out.append(s);
      if (s.size() < f.sector_size_) break;
    }
    return out;
  }

  void load_fat(std::string_view header) {
    const std::uint32_t per_sector = f.sector_size_ / 4;
    const std::uint64_t needed = (std::uint64_t{f.sector_count_} + per_sector - 1) / per_sector;
    // FAT sector ids in order; a slot that names no sector of the file
    // leaves its part of the table free.
    std::vector<std::uint32_t> fat_sectors;
    for (std::size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < needed; ++i)
      fat_sectors.push_back(u32(header, 76 + 4 * i));
    std::vector<bool> seen(f.sector_count_, false);
    std::uint32_t difat = u32(header, 68);
    while (fat_sectors.size() < needed && difat < f.sector_count_ && !seen[difat]) {
      seen[difat] = true;
      std::string_view s = sector(difat);
      if (s.size() < f.sector_size_) break;
      for (std::uint32_t i = 0; i + 1 < per_sector && fat_sectors.size() < needed; ++i)
        fat_sectors.push_back(u32(s, 4 * i));
      difat = u32(s, f.sector_size_ - 4);
    }
    f.fat_.assign(static_cast<std::size_t>(needed * per_sector), kFreeSector);
    for (std::size_t k = 0; k < fat_sectors.size(); ++k) {
      std::string_view s = sector(fat_sectors[k]);
      for (std::size_t i = 0; i + 4 <= s.size(); i += 4) f.fat_[k * per_sector + i / 4] = u32(s, i);
    }
  }

  std::string entry_name(std::string_view dir, std::uint32_t offset) const {
    const std::uint32_t length = std::min<std::uint32_t>(u16(dir, offset + 64), 64);
    std::string_view utf16 = dir.substr(offset, length >= 2 ? (length - 2) & ~1u : 0);
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
      if (utf16[i] == 0 && utf16[i + 1] == 0) {
        utf16 = utf16.substr(0, i);
        break;
      }
    }
    // Names are mostly ASCII: those are their low bytes.
    std::string name(utf16.size() / 2, '\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto lo = static_cast<unsigned char>(utf16[2 * i]);
      if (utf16[2 * i + 1] != 0 || lo >= 0x80)
        return encoding::decode_utf16_replace(utf16, encoding::Utf16ByteOrder::little);
      name[i] = static_cast<char>(lo);
    }
    return name;
  }

  Entry make_entry(std::string_view dir, const RawEntry& raw, EntryKind kind, std::uint32_t parent,
                   std::uint32_t depth) const {
    Entry e;
    e.name = entry_name(dir, raw.offset);
    e.kind = kind;
    e.start_sector = u32(dir, raw.offset + 116);
    e.size = u64(dir, raw.offset + 120);
    // 512-byte-sector files keep garbage in the high half.
    if (f.sector_size_ == 512) e.size &= 0xFFFFFFFFu;
    e.parent = parent;
    e.depth = depth;
    return e;
  }

  std::expected<void, CfbError> walk_directory(std::string_view dir) {
    std::vector<RawEntry> raw;
    raw.reserve(dir.size() / kEntryBytes);
    for (std::uint32_t at = 0; at + kEntryBytes <= dir.size(); at += kEntryBytes)
      raw.push_back(
          {at, static_cast<std::uint8_t>(dir[at + 66]), u32(dir, at + 68), u32(dir, at + 72), u32(dir, at + 76)});
    if (raw.empty() || raw[0].type != 5) return std::unexpected(CfbError{"compound file has no root entry"});

    std::vector<bool> reached(raw.size(), false);
    reached[0] = true;
    // Each raw entry is listed once at most.
    f.entries_.reserve(raw.size());
    raw_ids_.reserve(raw.size());
    f.entries_.push_back(make_entry(dir, raw[0], EntryKind::Root, 0, 0));
    std::vector<std::uint32_t> stack;
    // Breadth-first over storages; each storage's sibling tree in order.
    for (std::uint32_t q = 0; q < f.entries_.size(); ++q) {
      const EntryKind kind = f.entries_[q].kind;
      const std::uint32_t depth = f.entries_[q].depth;
      if (kind == EntryKind::Stream || depth >= kMaxStorageDepth) continue;
      const std::uint32_t first = static_cast<std::uint32_t>(f.entries_.size());
      std::uint32_t id = raw_ids_[q] < raw.size() ? raw[raw_ids_[q]].child : kNoStream;
      stack.clear();
      for (;;) {
        while (id < raw.size() && !reached[id]) {
          reached[id] = true;
          stack.push_back(id);
          const std::uint8_t type = raw[id].type;
          id = (type == 1 || type == 2) ? raw[id].left : kNoStream;
        }
        if (stack.empty()) break;
        const std::uint32_t node = stack.back();
        stack.pop_back();
        const std::uint8_t type = raw[node].type;
        // Only storages and streams are listed; links out of anything else
        // are not trusted.
        if (type == 1 || type == 2) {
          f.entries_.push_back(
              make_entry(dir, raw[node], type == 1 ? EntryKind::Storage : EntryKind::Stream, q, depth + 1));
          raw_ids_.push_back(node);
          id = raw[node].right;
        } else {
          id = kNoStream;
        }
      }
      f.entries_[q].first_child = first;
      f.entries_[q].child_count = static_cast<std::uint32_t>(f.entries_.size()) - first;
    }
    return {};
  }

  std::vector<std::uint32_t> raw_ids_{0};  // raw directory id of each listed entry
};

std::expected<CompoundFile, CfbError> CompoundFile::open(std::string_view bytes) {
  if (bytes.size() < 512) return std::unexpected(CfbError{"compound file shorter than its header"});
  if (!has_signature(bytes)) return std::unexpected(CfbError{"not a compound file (no signature)"});
  const std::uint16_t sector_shift = u16(bytes, 30);
  if (sector_shift != 9 && sector_shift != 12)
    return std::unexpected(CfbError{fmt::format("unsupported sector size 2^{}", sector_shift)});
  if (u16(bytes, 32) != 6)
    return std::unexpected(CfbError{fmt::format("unsupported mini sector size 2^{}", u16(bytes, 32))});

  CompoundFile f;
  f.file_ = bytes;
  f.sector_size_ = 1u << sector_shift;
  if (bytes.size() > f.sector_size_) {
    const std::uint64_t count = (bytes.size() - f.sector_size_ + f.sector_size_ - 1) / f.sector_size_;
    f.sector_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxRegularSector));
  }
  f.mini_cutoff_ = u32(bytes, 56);

  Loader loader{f};
  const std::string_view header = bytes.substr(0, 512);
  loader.load_fat(header);
  const std::string dir = loader.chain_bytes(u32(header, 48));
  if (auto walked = loader.walk_directory(dir); !walked) return std::unexpected(walked.error());

  // The mini stream is the root's stream; the mini FAT maps it.
  const Entry& root = f.entries_[0];
  const std::uint64_t root_sectors = (root.size + f.sector_size_ - 1) / f.sector_size_;
  std::uint64_t available = 0;
  for (std::uint32_t id : follow_chain(f.fat_, root.start_sector, root_sectors, f.sector_count_)) {
    const std::size_t got = loader.sector(id).size();
    f.mini_stream_sectors_.push_back(id);
    available += got;
    if (got < f.sector_size_) break;
  }
  f.mini_stream_bytes_ = std::min(root.size, available);
  const std::string mini_fat = loader.chain_bytes(u32(header, 60));
  f.mini_fat_.resize(mini_fat.size() / 4);
  for (std::size_t i = 0; i < f.mini_fat_.size(); ++i) f.mini_fat_[i] = u32(mini_fat, 4 * i);
  return f;
}

const Entry* CompoundFile::find(std::string_view path) const {
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty() || entries_.empty()) return nullptr;
  const Entry* at = &entries_[0];
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const Entry* next = nullptr;
    for (std::uint32_t i = at->first_child; i < at->first_child + at->child_count; ++i) {
      if (ascii::iequal(entries_[i].name, segment)) {
        next = &entries_[i];
        break;
      }
    }
    if (!next) return nullptr;
    if (slash == std::string_view::npos) return next;
    at = next;
    path.remove_prefix(slash + 1);
  }
}

std::string CompoundFile::path_of(const Entry& entry) const {
  std::vector<const Entry*> chain;
  for (const Entry* e = &entry; e->depth > 0; e = &entries_[e->parent]) chain.push_back(e);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name;
  }
  return out;
}

std::string_view CompoundFile::sector(std::uint32_t id) const {
  const std::uint64_t at = (std::uint64_t{id} + 1) * sector_size_;
  if (id >= sector_count_ || at >= file_.size()) return {};
  return file_.substr(static_cast<std::size_t>(at),
                      static_cast<std::size_t>(std::min<std::uint64_t>(sector_size_, file_.size() - at)));
}

void CompoundFile::read_regular(std::uint32_t start, std::uint64_t want, std::string& out) const {
  const std::uint64_t count = (want + sector_size_ - 1) / sector_size_;
  for (std::uint32_t id : follow_chain(fat_, start, count, sector_count_)) {
    std::string_view s = sector(id);
    out.append(s.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(s.size(), want - out.size()))));
    if (s.size() < sector_size_ || out.size() >= want) break;
  }
}

void CompoundFile::read_mini(std::uint32_t start, std::uint64_t want, std::string& out) const {
  const std::uint64_t count = (want + kMiniSectorSize - 1) / kMiniSectorSize;
  const std::uint64_t mini_sectors = (mini_stream_bytes_ + kMiniSectorSize - 1) / kMiniSectorSize;
  const auto bound = static_cast<std::uint32_t>(std::min<std::uint64_t>(mini_sectors, kMaxRegularSector));
  for (std::uint32_t id : follow_chain(mini_fat_, start, count, bound)) {
    const std::uint64_t offset = std::uint64_t{id} * kMiniSectorSize;
    const std::uint64_t present = std::min<std::uint64_t>(kMiniSectorSize, mini_stream_bytes_ - offset);
    const std::uint32_t holder = mini_stream_sectors_[static_cast<std::size_t>(offset / sector_size_)];
    const std::uint64_t at = (std::uint64_t{holder} + 1) * sector_size_ + offset % sector_size_;
    const std::uint64_t take = std::min(present, want - out.size());
    out.append(file_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(take)));
    if (present < kMiniSectorSize || out.size() >= want) break;
  }
}

std::optional<std::string_view> CompoundFile::read_in_place(const Entry& stream, std::uint64_t max_bytes) const {
  if (stream.kind != EntryKind::Stream || stream.size < mini_cutoff_) return std::nullopt;
  const std::uint64_t want = std::min(stream.size, max_bytes);
  const std::uint64_t first = stream.start_sector;
  const std::uint64_t count = (want + sector_size_ - 1) / sector_size_;
  const std::uint64_t at = (first + 1) * sector_size_;
  // Every sector present and linked to the next one: the chain read_regular
  // follows, with its bytes back to back.
  if (first + count > sector_count_ || at > file_.size() || file_.size() - at < want) return std::nullopt;
  for (std::uint64_t id = first; id + 1 < first + count; ++id)
    if (id >= fat_.size() || fat_[id] != id + 1) return std::nullopt;
  return file_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(want));
}

StreamData CompoundFile::read(const Entry& stream, std::uint64_t max_bytes) const {
  StreamData data;
  data.declared_size = stream.size;
  if (stream.kind != EntryKind::Stream) return data;
  const std::uint64_t want = std::min(stream.size, max_bytes);
  // The file bounds what any chain can yield.
  data.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, file_.size())));
  if (stream.size < mini_cutoff_)
    read_mini(stream.start_sector, want, data.bytes);
  else
    read_regular(stream.start_sector, want, data.bytes);
  return data;
}

}  // namespace platform::cfb
