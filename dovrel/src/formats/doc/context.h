#pragma once
// What the Word 97 reader entry decodes once and the text builder reads:
// the characters with their file positions, the runs, styles and lists.
#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/default_init_allocator.h"

#include "formats/doc/fkp.h"
#include "formats/doc/lists.h"
#include "formats/doc/stsh.h"
#include "shared/assets.h"

namespace dovrel::doc {

struct DocPiece {
  std::uint32_t cp_start = 0;
  std::uint32_t cp_end = 0;
  std::uint32_t fc = 0;
  bool compressed = false;
  std::optional<std::uint32_t> modifier;  // index into WordTextContext::grpprls
};

// One produced character: eight bytes, the reader's largest allocation.
// Its piece and character position are found from `piece_starts`. Kept
// trivial, so that sizing the buffer before filling it is one memset.
struct DocChar {
  std::uint32_t code_point;
  std::uint32_t file_position;
};

struct ListCounters {
  std::array<std::uint64_t, 9> counters{};
  std::array<bool, 9> seen{};
};

struct WordTextContext {
  // Sized for a piece, then every character written: a resize leaves them unset.
  platform::UnsetVector<DocChar> chars;
  // Per assembled piece: the index of its first character, its character
  // position there and its piece index, in order; pieces that produced
  // nothing are left out.
  struct PieceStart {
    std::uint64_t first_char = 0;
    std::uint64_t cp = 0;
    std::uint32_t fc = 0;
    std::uint32_t piece = 0;
    bool compressed = false;
  };
  std::vector<PieceStart> piece_starts;
  std::vector<ChpxRun> character_runs;
  std::vector<PapxRun> paragraph_runs;
  std::vector<ParaProps> paragraph_props;  // what paragraph runs name by index
  std::vector<std::string> grpprls;
  std::vector<std::optional<std::uint32_t>> piece_modifiers;
  std::string_view data_stream;  // borrowed from the caller
  DocStyleSheet styles;
  ListTables lists;
  std::unordered_map<std::uint64_t, std::string> note_refs;
  std::unordered_map<std::uint32_t, ListCounters> list_counters;
  std::set<std::pair<std::uint16_t, std::uint8_t>> used_list_levels;
  AssetStore assets;

  // The character position of character `index`.
  std::uint64_t cp_of(std::uint64_t index) const;
  // How many characters have a character position below `cp`.
  std::uint64_t chars_below(std::uint64_t cp) const;
};

}  // namespace dovrel::doc
