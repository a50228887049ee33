#pragma once
// Word list numbering: level definitions with their label texts, the
// instances paragraphs refer to (abstract definitions, style links and
// overrides resolved once per document), and the counters that number
// paragraphs in reading order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/xml.h"

namespace dovrel::docx {

class StyleTable;

enum class LevelKind : std::uint8_t {
  Bullet = 0,
  Decimal = 1,
  LowerLetter = 2,
  UpperLetter = 3,
  LowerRoman = 4,
  UpperRoman = 5,
  None = 255,
};

// A literal, or the number of the level with this index (0..8).
using LevelTextPiece = std::variant<std::string, std::uint8_t>;

// A level text longer than this is read as no pieces: it would be copied
// into every label of its list.
inline constexpr std::size_t kMaxLevelTextBytes = 1024;

struct LevelDef {
  std::vector<LevelTextPiece> pieces;
  bool is_legal = false;
  std::optional<std::uint32_t> restart;
  std::uint64_t start = 1;
  LevelKind kind = LevelKind::Bullet;
};

inline constexpr std::size_t kLevels = 9;

struct NumInstance {
  std::array<LevelDef, kLevels> levels;
  std::array<std::optional<std::string>, kLevels> level_styles;
};

using NumberingTable = std::unordered_map<std::uint64_t, NumInstance>;

struct ListCounters {
  std::array<std::uint64_t, kLevels> counter{};
  std::array<bool, kLevels> set{};
  std::array<bool, kLevels> restart_pending{};
};

using ListCounterMap = std::unordered_map<std::uint64_t, ListCounters>;

LevelDef read_level(const XmlElement& lvl);
std::optional<std::uint64_t> parse_start_value(std::string_view text);
std::vector<LevelTextPiece> parse_level_text(std::string_view text);
std::optional<std::uint8_t> level_for_style(const NumInstance& instance, std::string_view style_id);

// Advances the counters of `instance_id` for a numbered paragraph at
// `level` (clamped to 8) and gives its counter value.
std::uint64_t advance_counter(ListCounterMap& counters, std::uint64_t instance_id, const NumInstance& instance,
                              std::uint64_t level);
// The paragraph's label when it differs from the default marker.
std::optional<std::string> build_level_label(const LevelDef& def, LevelKind kind, std::uint64_t number,
                                             const NumInstance& instance, const ListCounters& counters);

// Fails only on a w:numStyleLink loop.
DocResult<NumberingTable> read_numbering(const XmlElement* numbering, const StyleTable& styles);

}  // namespace dovrel::docx
