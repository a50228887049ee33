#pragma once
// Word 97 list tables: list definitions (LSTF + LVL) and list instances
// (LFO + LFOLVL overrides), one ListDef per instance number.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dovrel::doc {

// A literal piece of number text, or the number of a level 0-8.
using LevelSegment = std::variant<std::string, std::uint8_t>;

struct ListDefLevel {
  std::vector<LevelSegment> segments;
  std::uint8_t legal = 0;
  std::uint8_t no_restart = 0;
  std::uint32_t restart_limit = 0;
  std::uint64_t start = 1;
  std::uint8_t style = 0;  // 0 bullet, 1 decimal, 2 lower letter, 3 upper letter, 4 lower roman, 5 upper roman, 255 none
};

struct ListDef {
  std::array<ListDefLevel, 9> levels;
  std::array<std::optional<std::uint64_t>, 9> start_overrides;
  std::uint32_t key = 0;
};

struct ParsedLevel {
  ListDefLevel level;
  std::uint64_t next = 0;
};

// The LVL record at `at`, none when it does not end before `bound`.
std::optional<ParsedLevel> parse_list_level(std::string_view bytes, std::uint64_t bound, std::uint64_t at);

// The list instances of a document, each read when first asked for: most
// documents carry far more list definitions than their text uses. Borrows
// the table stream, which must outlive it.
class ListTables {
 public:
  ListTables() = default;
  // Finds where every definition and instance starts; never fails: what
  // cannot be read gives fewer lists.
  ListTables(std::string_view fib, std::string_view table);
  // Instance `ilfo`, or none.
  const ListDef* find(std::uint16_t ilfo);
  std::uint16_t size() const { return static_cast<std::uint16_t>(instances_.size()); }

 private:
  struct Definition {
    std::uint64_t first_level = 0;
    bool simple = false;
  };
  struct Instance {
    std::uint32_t lsid = 0;
    std::uint8_t override_count = 0;
    std::uint64_t overrides = 0;  // offset in the instance table
  };
  ListDef build(std::uint16_t ilfo) const;

  std::string_view table_;
  std::string_view instance_table_;
  std::unordered_map<std::uint32_t, Definition> definitions_;
  std::vector<Instance> instances_;  // instance k + 1 at k
  std::vector<std::unique_ptr<ListDef>> built_;
};

// Every instance, read at once.
std::unordered_map<std::uint16_t, ListDef> read_list_tables(std::string_view fib, std::string_view table);

}  // namespace dovrel::doc
