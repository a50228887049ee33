#pragma once
// Writes compound files for tests: version 3 (512-byte sectors) or 4
// (4,096-byte sectors), streams below 4,096 bytes in the mini stream,
// storages named by the paths of their streams, a DIFAT chain once the
// FAT outgrows the header. Children form balanced directory trees. The
// image tells where its tables lie, so tests can damage them.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel::testing {

struct CfbImage {
  std::string bytes;
  std::uint32_t sector_size = 512;
  std::map<std::string, std::uint32_t> dir_index;     // by path; "" is the root
  std::map<std::string, std::uint32_t> start_sector;  // of each stream (mini sector for small ones)
  std::uint64_t dir_offset = 0;                       // file offset of directory entry 0
  std::uint64_t fat_offset = 0;                       // file offset of FAT entry 0 (FAT sectors are contiguous)
  std::uint64_t mini_fat_offset = 0;

  // Directory entry fields by offset within the 128-byte entry.
  static constexpr std::uint32_t kLeft = 68, kRight = 72, kChild = 76, kStart = 116, kSize = 120;
  void set_dir_u32(std::string_view path, std::uint32_t field, std::uint32_t value);
  void set_fat(std::uint32_t sector, std::uint32_t next);
  void set_mini_fat(std::uint32_t sector, std::uint32_t next);
};

class CfbBuilder {
 public:
  explicit CfbBuilder(int version = 3) : version_(version) {}
  // A stream at a "/"-separated path; missing storages on the way are made.
  CfbBuilder& stream(std::string path, std::string bytes);
  // A stream of `size` copies of `fill`.
  CfbBuilder& stream_fill(std::string path, std::uint64_t size, char fill);
  CfbBuilder& storage(std::string path);
  CfbImage build() const;

 private:
  struct Node {
    std::string path;
    std::string name;
    bool is_storage = false;
    std::string bytes;
    std::uint64_t fill_size = 0;
    char fill = 0;
    bool filled = false;
    std::uint64_t size() const { return filled ? fill_size : bytes.size(); }
  };
  Node& ensure_parents(const std::string& path);
  int version_;
  std::vector<Node> nodes_;
};

}  // namespace dovrel::testing
