#pragma once
// Interns element names by their ASCII lower-case form: hashing and
// comparing fold case on the fly, so looking a name up allocates nothing.
// Open addressing with linear probing; the table doubles at half load.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornet {

class NameTable {
 public:
  NameTable() : slots_(64, kEmpty) {}

  // The id of `raw_name`'s lower-case form, and whether it was new.
  std::pair<std::uint32_t, bool> intern(std::string_view raw_name);
  std::optional<std::uint32_t> find(std::string_view raw_name) const;
  std::string_view lowercase(std::uint32_t id) const { return names_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::uint64_t hash(std::string_view raw_name);
  static bool same(std::string_view lower, std::string_view raw_name);
  std::size_t probe(std::string_view raw_name, std::uint64_t h) const;

  std::vector<std::string> names_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace vornet
