#pragma once
// Sequence diff (linear-space Myers search, compaction, replace merging)
// as opcodes over code points or lines, its matched count, and the
// similarity ratio 2M / T.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/deadline.h"

namespace krel {

enum class OpcodeTag : std::uint8_t { Equal = 0, Replace = 1, Delete = 2, Insert = 3 };

struct DiffOpcode {
  OpcodeTag tag;
  std::uint64_t i1, i2, j1, j2;
  bool operator==(const DiffOpcode&) const = default;
};

using SearchDeadline = std::optional<Deadline::Clock::time_point>;
using DiffResult = std::expected<std::vector<DiffOpcode>, Expiry>;

DiffResult diff_chars_with_deadline(std::string_view a, std::string_view b, std::optional<double> deadline_ms);
DiffResult diff_lines_with_deadline(std::string_view a, std::string_view b, std::optional<double> deadline_ms);

// Slices ending just after each LF; a last piece without one when non-empty.
std::vector<std::string_view> split_keepend_lines(std::string_view text);

// M (total length of the equal runs of the search) and T (both lengths),
// in code points. A passed deadline only makes the search stop early.
struct MatchCount {
  std::uint64_t matched = 0;
  std::uint64_t total = 0;
};
// Buffers of the search, reusable across calls on one thread.
struct DiffScratch {
  std::vector<std::int64_t> vf, vb;
  std::vector<char32_t> ca, cb;
};
MatchCount diff_match_count(std::string_view a, std::string_view b, SearchDeadline deadline,
                            DiffScratch* scratch = nullptr);
// M over code-point arrays.
std::uint64_t match_count_units(std::span<const char32_t> a, std::span<const char32_t> b, SearchDeadline deadline);

std::expected<double, Expiry> similarity_ratio_core(std::string_view a, std::string_view b,
                                                    std::optional<double> deadline_ms);

// The code points of valid UTF-8.
std::vector<char32_t> decode_code_points(std::string_view text);

}  // namespace krel
