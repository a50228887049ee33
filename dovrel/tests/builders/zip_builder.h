#pragma once
// Writes ZIP archives for tests: stored or deflated entries, sizes that lie,
// repeated names and directories past 65,535 entries (ZIP64 end record).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel::testing {

class ZipBuilder {
 public:
  struct Options {
    bool deflate = true;
    std::optional<std::uint64_t> declared_size;  // written instead of the true size
  };
  static Options stored() {
    Options o;
    o.deflate = false;
    return o;
  }
  static Options declaring(std::uint64_t size) {
    Options o;
    o.declared_size = size;
    return o;
  }

  ZipBuilder& add(std::string name, std::string_view bytes, Options options);
  ZipBuilder& add(std::string name, std::string_view bytes) { return add(std::move(name), bytes, Options{}); }
  // `count` zero bytes, deflated piece by piece (no buffer of that size).
  ZipBuilder& add_zeros(std::string name, std::uint64_t count, Options options);
  ZipBuilder& add_zeros(std::string name, std::uint64_t count) { return add_zeros(std::move(name), count, Options{}); }

  std::string build() const;

 private:
  struct Entry {
    std::string name;
    std::string data;  // as stored
    std::uint32_t crc = 0;
    std::uint64_t declared_size = 0;
    bool deflated = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace dovrel::testing
