#pragma once
// Word 97 list tables: list definitions (LSTF + LVL) and list instances
// (LFO + LFOLVL overrides), one ListDef per instance number.
#include <array>
#include <cstdint>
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

// Never fails: what cannot be read gives fewer lists.
std::unordered_map<std::uint16_t, ListDef> read_list_tables(std::string_view fib, std::string_view table);

}  // namespace dovrel::doc
