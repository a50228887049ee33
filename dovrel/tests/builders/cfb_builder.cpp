/*
 * Builds a compound file in memory from a list of streams and storages. The adding methods only
 * record nodes, creating parent storages as needed; build() then sizes every table, fixes the
 * sector layout and writes FAT, header, DIFAT, stream contents and directory in turn. Directory
 * entry i belongs to nodes_[i - 1], because the root takes entry 0. The returned image carries the
 * table offsets that its set_ methods use to overwrite single entries afterwards.
 */
#include "builders/cfb_builder.h"

#include <algorithm>
#include <functional>

namespace dovrel::testing {
namespace {

// Marks with a fixed meaning in FAT and DIFAT entries: end of chain, free, and sectors held by the
// FAT or the DIFAT itself.
constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint64_t kCutoff = 4096, kMini = 64;

// Compound files are little-endian; writing byte by byte gives the same image on any host. The
// bytes must already exist, as nothing here grows the string.
void write16(std::string& b, std::uint64_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void write32(std::string& b, std::uint64_t at, std::uint32_t v) {
  write16(b, at, v & 0xFFFF);
  write16(b, at + 2, v >> 16);
}

// Expects well-formed UTF-8: the lead byte alone decides how many bytes follow, and nothing is
// validated.
std::u16string utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int extra;
    if (c < 0x80)
      cp = c, extra = 0;
    else if (c < 0xE0)
      cp = c & 0x1F, extra = 1;
    else if (c < 0xF0)
      cp = c & 0x0F, extra = 2;
    else
      cp = c & 0x07, extra = 3;
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    // Code points above the basic plane need a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction and becomes D83D DE00.
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Folds ASCII letters only; other letters compare by their own code units.
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Directory order: shorter names first, then by upper-cased code units.
bool name_less(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
  return false;
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// `field` is one of the offsets such as kLeft. A path that is not in dir_index makes at() throw.
void CfbImage::set_dir_u32(std::string_view path, std::uint32_t field, std::uint32_t value) {
  write32(bytes, dir_offset + std::uint64_t{dir_index.at(std::string(path))} * 128 + field, value);
}
void CfbImage::set_fat(std::uint32_t sector, std::uint32_t next) { write32(bytes, fat_offset + 4ull * sector, next); }
void CfbImage::set_mini_fat(std::uint32_t sector, std::uint32_t next) {
  write32(bytes, mini_fat_offset + 4ull * sector, next);
}

// Appends a node for `path` without looking for an existing one. For "a/b/c" the loop first makes
// "a", then "a/b", so the nested storage() calls find their own parents present. The returned
// reference points into nodes_ and holds only until the next append.
CfbBuilder::Node& CfbBuilder::ensure_parents(const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (std::none_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == parent; })) storage(parent);
  }
  Node n;
  n.path = path;
  const std::size_t slash = path.rfind('/');
  n.name = slash == std::string::npos ? path : path.substr(slash + 1);
  nodes_.push_back(std::move(n));
  return nodes_.back();
}

CfbBuilder& CfbBuilder::stream(std::string path, std::string bytes) {
  ensure_parents(path).bytes = std::move(bytes);
  return *this;
}

// Records just the size and the byte, so a large stream takes no memory before build().
CfbBuilder& CfbBuilder::stream_fill(std::string path, std::uint64_t size, char fill) {
  Node& n = ensure_parents(path);
  n.filled = true;
  n.fill_size = size;
  n.fill = fill;
  return *this;
}

// Looks for the path first, since ensure_parents would append a second node; a node found there is
// turned into a storage.
CfbBuilder& CfbBuilder::storage(std::string path) {
  for (Node& n : nodes_)
    if (n.path == path) {
      n.is_storage = true;
      return *this;
    }
  ensure_parents(path).is_storage = true;
  return *this;
}

CfbImage CfbBuilder::build() const {
  const std::uint64_t ss = version_ == 4 ? 4096 : 512;
  const std::uint64_t per_sector = ss / 4;
  const std::size_t n = nodes_.size() + 1;  // the root is entry 0

  // Mini stream and regular stream placement.
  std::vector<std::uint64_t> mini_start(n, kEnd), regular_index(n, 0);
  std::uint64_t mini_sectors = 0, stream_sectors = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const Node& node = nodes_[i - 1];
    // Empty streams get no sectors and no start_sector entry; the directory loop relies on that
    // when it checks the size first.
    if (node.is_storage || node.size() == 0) continue;
    // A stream of 4,095 bytes takes 64 mini sectors, one of 4,096 bytes takes regular sectors.
    if (node.size() < kCutoff) {
      mini_start[i] = mini_sectors;
      mini_sectors += ceil_div(node.size(), kMini);
    } else {
      regular_index[i] = stream_sectors;
      stream_sectors += ceil_div(node.size(), ss);
    }
  }
  // Counts whole mini sectors, padding included: one stream of 100 bytes takes two, or 128 bytes.
  const std::uint64_t mini_stream_bytes = mini_sectors * kMini;
  const std::uint64_t m = ceil_div(mini_stream_bytes, ss);
  const std::uint64_t mf = ceil_div(mini_sectors * 4, ss);
  const std::uint64_t d = ceil_div(n * 128, ss);
  const std::uint64_t others = d + mf + m + stream_sectors;
  std::uint64_t fat = 1, difat = 0;
  // FAT and DIFAT sectors need FAT entries themselves, so the counts are recomputed until they
  // stop changing. With 512-byte sectors, 127 other sectors plus one FAT sector fill its 128
  // entries; 128 others need a second FAT sector.
  for (;;) {
    const std::uint64_t f = ceil_div(others + fat + difat, per_sector);
    // The header lists the first 109 FAT sectors. A DIFAT sector lists one fewer than it has
    // entries, as its last entry links to the next.
    const std::uint64_t df = f > 109 ? ceil_div(f - 109, per_sector - 1) : 0;
    if (f == fat && df == difat) break;
    fat = f;
    difat = df;
  }
  // Sectors follow one another as FAT, DIFAT, directory, mini FAT, mini stream, then regular
  // streams. Each table is contiguous, so one file offset is enough to reach any of its entries.
  const std::uint64_t fat_first = 0, difat_first = fat, dir_first = fat + difat, mf_first = dir_first + d,
                      ms_first = mf_first + mf, st_first = ms_first + m;
  const std::uint64_t total = st_first + stream_sectors;

  CfbImage image;
  image.sector_size = static_cast<std::uint32_t>(ss);
  std::string& b = image.bytes;
  b.assign((total + 1) * ss, '\0');
  // The header fills the space of one sector, so sector 0 starts at offset `ss`; this is also why
  // the image holds total + 1 sectors.
  auto sector_at = [&](std::uint64_t s) { return (s + 1) * ss; };
  image.fat_offset = sector_at(fat_first);
  image.dir_offset = sector_at(dir_first);
  image.mini_fat_offset = sector_at(mf_first);

  // FAT.
  for (std::uint64_t i = 0; i < fat * per_sector; ++i) write32(b, image.fat_offset + 4 * i, kFree);
  // Links `count` consecutive sectors, each to the next and the last to kEnd; a count of zero
  // writes nothing.
  auto chain = [&](std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count; ++k)
      write32(b, image.fat_offset + 4 * (first + k), static_cast<std::uint32_t>(k + 1 < count ? first + k + 1 : kEnd));
  };
  for (std::uint64_t k = 0; k < fat; ++k) write32(b, image.fat_offset + 4 * (fat_first + k), kFatSect);
  for (std::uint64_t k = 0; k < difat; ++k) write32(b, image.fat_offset + 4 * (difat_first + k), kDifSect);
  chain(dir_first, d);
  chain(mf_first, mf);
  chain(ms_first, m);

  // Header and DIFAT.
  b.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  write16(b, 24, 0x3E);
  write16(b, 26, version_ == 4 ? 4 : 3);
  write16(b, 28, 0xFFFE);
  // Sector sizes are stored as powers of two: 12 for 4,096 bytes, 9 for 512, and 6 below for the
  // 64-byte mini sectors.
  write16(b, 30, version_ == 4 ? 12 : 9);
  write16(b, 32, 6);
  write32(b, 40, version_ == 4 ? static_cast<std::uint32_t>(d) : 0);
  write32(b, 44, static_cast<std::uint32_t>(fat));
  write32(b, 48, static_cast<std::uint32_t>(dir_first));
  write32(b, 56, static_cast<std::uint32_t>(kCutoff));
  write32(b, 60, mf ? static_cast<std::uint32_t>(mf_first) : kEnd);
  write32(b, 64, static_cast<std::uint32_t>(mf));
  write32(b, 68, difat ? static_cast<std::uint32_t>(difat_first) : kEnd);
  write32(b, 72, static_cast<std::uint32_t>(difat));
  for (std::uint64_t i = 0; i < 109; ++i)
    write32(b, 76 + 4 * i, i < fat ? static_cast<std::uint32_t>(fat_first + i) : kFree);
  for (std::uint64_t k = 0; k < difat; ++k) {
    const std::uint64_t at = sector_at(difat_first + k);
    for (std::uint64_t i = 0; i + 1 < per_sector; ++i) {
      // Continues the numbering after the header's 109 slots: with 512-byte sectors, the second
      // DIFAT sector starts at slot 109 + 127 = 236.
      const std::uint64_t slot = 109 + k * (per_sector - 1) + i;
      write32(b, at + 4 * i, slot < fat ? static_cast<std::uint32_t>(fat_first + slot) : kFree);
    }
    write32(b, at + ss - 4, k + 1 < difat ? static_cast<std::uint32_t>(difat_first + k + 1) : kEnd);
  }

  // Stream contents, mini FAT.
  for (std::uint64_t i = 0; i < mf * per_sector; ++i) write32(b, image.mini_fat_offset + 4 * i, kFree);
  for (std::size_t i = 1; i < n; ++i) {
    const Node& node = nodes_[i - 1];
    if (node.is_storage || node.size() == 0) continue;
    const std::uint64_t size = node.size();
    std::uint64_t at;
    if (size < kCutoff) {
      const std::uint64_t count = ceil_div(size, kMini);
      for (std::uint64_t k = 0; k < count; ++k)
        write32(b, image.mini_fat_offset + 4 * (mini_start[i] + k),
                static_cast<std::uint32_t>(k + 1 < count ? mini_start[i] + k + 1 : kEnd));
      // The mini stream's sectors are contiguous, so its bytes are too.
      at = sector_at(ms_first) + mini_start[i] * kMini;
      image.start_sector[node.path] = static_cast<std::uint32_t>(mini_start[i]);
    } else {
      chain(st_first + regular_index[i], ceil_div(size, ss));
      at = sector_at(st_first + regular_index[i]);
      image.start_sector[node.path] = static_cast<std::uint32_t>(st_first + regular_index[i]);
    }
    if (node.filled)
      std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), size, node.fill);
    else
      b.replace(at, size, node.bytes);
  }

  // Directory: every storage's children as a balanced tree in name order.
  std::vector<std::u16string> names(n);
  names[0] = u"Root Entry";
  std::vector<std::string> paths(n);
  for (std::size_t i = 1; i < n; ++i) {
    names[i] = utf16(nodes_[i - 1].name);
    paths[i] = nodes_[i - 1].path;
  }
  std::vector<std::uint32_t> left(n, kNoStream), right(n, kNoStream), child(n, kNoStream);
  for (std::size_t parent = 0; parent < n; ++parent) {
    if (parent > 0 && !nodes_[parent - 1].is_storage) continue;
    // A child's path starts with the prefix and has no further slash: "a/b" belongs to "a",
    // "a/b/c" does not. The root's empty prefix picks the paths without a slash.
    const std::string prefix = parent == 0 ? "" : paths[parent] + "/";
    std::vector<std::uint32_t> kids;
    for (std::size_t i = 1; i < n; ++i) {
      const std::string& p = paths[i];
      if (p.starts_with(prefix) && p.find('/', prefix.size()) == std::string::npos)
        kids.push_back(static_cast<std::uint32_t>(i));
    }
    // The tree must be ordered by the directory's own name order, as readers may search it by
    // comparing names.
    std::sort(kids.begin(), kids.end(),
              [&](std::uint32_t a, std::uint32_t c) { return name_less(names[a], names[c]); });
    // Takes the middle of the half-open range [lo, hi) as the subtree's root and returns its entry
    // number; an empty range gives kNoStream. Three children put the second on top.
    std::function<std::uint32_t(std::size_t, std::size_t)> balance = [&](std::size_t lo, std::size_t hi) {
      if (lo >= hi) return kNoStream;
      const std::size_t mid = (lo + hi) / 2;
      left[kids[mid]] = balance(lo, mid);
      right[kids[mid]] = balance(mid + 1, hi);
      return kids[mid];
    };
    child[parent] = balance(0, kids.size());
  }
  // Covers the spare slots of the last directory sector too. Five entries in 512-byte sectors
  // leave three spare, which keep zero bytes apart from their empty links.
  for (std::uint64_t slot = 0; slot < d * ss / 128; ++slot) {
    const std::uint64_t at = image.dir_offset + slot * 128;
    write32(b, at + CfbImage::kLeft, kNoStream);
    write32(b, at + CfbImage::kRight, kNoStream);
    write32(b, at + CfbImage::kChild, kNoStream);
    if (slot >= n) continue;
    const std::u16string& name = names[slot];
    // The name field holds 32 code units including the terminator, so longer names are cut to 31.
    // The length written next is in bytes and counts the terminator: "Root Entry" gives 22.
    for (std::size_t k = 0; k < name.size() && k < 31; ++k) write16(b, at + 2 * k, name[k]);
    write16(b, at + 64, static_cast<std::uint32_t>((std::min<std::size_t>(name.size(), 31) + 1) * 2));
    const bool storage = slot > 0 && nodes_[slot - 1].is_storage;
    // Entry types: 5 for the root, 1 for a storage, 2 for a stream.
    b[at + 66] = static_cast<char>(slot == 0 ? 5 : storage ? 1 : 2);
    b[at + 67] = 1;  // black
    write32(b, at + CfbImage::kLeft, left[slot]);
    write32(b, at + CfbImage::kRight, right[slot]);
    write32(b, at + CfbImage::kChild, child[slot]);
    std::uint32_t start = kEnd;
    std::uint64_t size = 0;
    if (slot == 0) {
      // The root entry locates the mini stream, in which the small streams' start sectors are
      // counted.
      start = m ? static_cast<std::uint32_t>(ms_first) : kEnd;
      size = mini_stream_bytes;
    } else if (!storage) {
      size = nodes_[slot - 1].size();
      if (size > 0) start = image.start_sector.at(paths[slot]);
    }
    write32(b, at + CfbImage::kStart, start);
    write32(b, at + CfbImage::kSize, static_cast<std::uint32_t>(size));
    write32(b, at + CfbImage::kSize + 4, static_cast<std::uint32_t>(size >> 32));
    image.dir_index[slot == 0 ? "" : paths[slot]] = static_cast<std::uint32_t>(slot);
  }
  return image;
}

}  // namespace dovrel::testing
