/*
 * Text atoms fill `open`; ppt_text_runs turns it into finished blocks in `current` or bullet items
 * in `pending`, and closing a slide or notes page moves `current` into `sections`. That order
 * matters, because text still open or pending is not yet part of any section.
 */
#pragma once
// The reading state all record walks of one PowerPoint 97 document share.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/model.h"
#include "shared/lists.h"

namespace dovrel::ppt {

inline constexpr std::uint16_t kTextHeaderAtom = 3999, kTextCharsAtom = 4000, kStyleTextPropAtom = 4001,
                               kTxMasterStyleAtom = 4003, kTextBytesAtom = 4008, kExternalHyperlinkAtom = 4051;

// 0 off, 1 on, 2 not set; only the low bit decides.
using TriState = std::uint8_t;
inline constexpr TriState kUnset = 2;

// Counts are in UTF-16 units, so a character outside the basic plane uses up two.
struct ParagraphRun {
  std::uint64_t count = 0;
  std::uint16_t level = 0;
  TriState bullet = kUnset;
};
struct CharacterRun {
  std::uint64_t count = 0;
  TriState bold = kUnset, italic = kUnset;
};
// The two lists cover the same text independently. Text past the last paragraph run gets level 0
// and an unset bullet.
struct StyleRuns {
  std::vector<ParagraphRun> paragraphs;
  std::vector<CharacterRun> characters;
};

struct PptLevelStyle {
  TriState bullet = kUnset, bold = kUnset, italic = kUnset;
};
using MasterTextStyles = std::map<std::uint16_t, std::vector<PptLevelStyle>>;

struct SlideSection {
  std::vector<Block> blocks;
  bool has_id = false;
  std::uint32_t id = 0;
  bool is_notes = false;
};

// Text that arrives without a header keeps type 1; types 0 and 6 become headings.
struct OpenTextBlock {
  std::u16string text;
  std::optional<StyleRuns> runs;
  std::uint8_t text_type = 1;
};

struct PptCollector {
  std::vector<SlideSection> sections;
  std::vector<Block> current;
  std::vector<PendingListItem> pending;
  std::vector<std::pair<std::uint32_t, MasterTextStyles>> masters;
  std::optional<OpenTextBlock> open;
  // An index into `masters`, which may be empty, so it is checked before use.
  std::size_t current_master = 0;
  std::uint64_t text_block_ordinal = 0;
  std::uint64_t record_count = 0;
  bool in_notes = false, crypt_session = false, raw_order = false;
  std::size_t nested_walks = 0;  // raw-order notes walks under way
};

// Text atoms and their styling.
void handle_text_atom(PptCollector& collector, std::uint16_t type, std::string_view body);
void ppt_text_runs(PptCollector& collector);
StyleRuns parse_style_text_prop(std::string_view body, std::uint64_t text_length);
std::vector<PptLevelStyle> parse_master_text_style(std::string_view body, std::uint16_t text_type);
MasterTextStyles read_main_master(std::string_view body);

}  // namespace dovrel::ppt
