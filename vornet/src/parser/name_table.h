#pragma once
// Interns element names by their ASCII lower-case form: hashing and
// comparing fold case on the fly, so looking a name up allocates nothing.
// Open addressing with linear probing; the tables double at half load.
// Names of up to seven bytes (nearly all) are also found through one
// integer of their lowered bytes, which costs a multiply and a compare.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornet {

class NameTable {
 public:
  NameTable() : slots_(64, kEmpty), short_keys_(64, 0), short_ids_(64, kEmpty) {}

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
  // The lowered bytes of a name of 1 to 7 bytes with its length in the top
  // byte (never 0); 0 for other names.
  static std::uint64_t short_key(std::string_view raw_name);
  std::size_t probe_short(std::uint64_t key) const;
  std::uint32_t add(std::string_view raw_name, std::uint64_t h, std::size_t slot);

  std::vector<std::string> names_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> short_keys_;  // 0 when the slot is free
  std::vector<std::uint32_t> short_ids_;
  std::size_t short_count_ = 0;
};

}  // namespace vornet
