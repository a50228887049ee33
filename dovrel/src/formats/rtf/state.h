#pragma once
// What the RTF passes share: header tables, the group-scoped state and the
// body interpreter's state.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovrel/model.h"
#include "dovrel/xml.h"
#include "formats/rtf/lexer.h"
#include "platform/encoding/encoding.h"
#include "shared/assets.h"
#include "shared/blockstyle.h"
#include "shared/lists.h"

namespace dovrel::rtf {

using platform::encoding::Encoding;

// Named levels of an equation tree; deeper groups join the innermost named one.
inline constexpr std::size_t kMaxMathFrames = 256;
// Nested fields; deeper ones are read as their result text.
inline constexpr std::size_t kMaxFieldDepth = 32;

Encoding encoding_of_ansicpg(std::int32_t code_page);
std::optional<Encoding> encoding_of_fcharset(std::int32_t charset);
// Byte-order marks select UTF-8 or UTF-16; otherwise `encoding`.
std::string decode_rtf_bytes(std::string_view bytes, Encoding encoding);

// Tri-state emphasis of a stylesheet entry.
struct RunFlags {
  std::optional<bool> bold, italic, strikethrough, code;
};

struct RtfStyle {
  std::optional<std::uint8_t> outline;  // outline level + 1
  RunFlags run_flags;
  BlockStyleKind kind = BlockStyleKind::None;
};

struct LabelPart {
  bool is_level = false;
  std::string text;       // literal text
  std::uint8_t level = 0;  // 0..8
  friend bool operator==(const LabelPart&, const LabelPart&) = default;
};

struct RtfListLevel {
  std::vector<LabelPart> label_template;
  bool legal = false;
  std::uint64_t start = 1;
  std::uint8_t kind = 0;  // 0 bullet, 1-5 ListKind, 255 no number
};
using RtfListLevels = std::array<RtfListLevel, 9>;

std::vector<LabelPart> build_label_template(std::string_view leveltext, std::string_view levelnumbers,
                                            Encoding encoding);

struct HeaderTables {
  explicit HeaderTables(std::string_view data = {}) : document(data) {}
  // The document code page, named by the first \ansicpg with a value
  // anywhere in the document: looked for on first need, since files that
  // escape every byte outside ASCII never need it.
  Encoding encoding();

  std::string_view document;
  std::optional<Encoding> code_page;  // once looked for
  std::unordered_map<std::int32_t, Encoding> fonts;
  std::unordered_map<std::int32_t, RtfStyle> styles;
  std::unordered_map<std::int32_t, RtfListLevels> lists;      // by listid
  std::unordered_map<std::int32_t, RtfListLevels> overrides;  // by ls
};

HeaderTables read_header_tables(std::string_view data);

enum class Destination : std::uint8_t { Text, ListText, FieldInstruction, Bookmark, Picture, Math };
enum class PnKind : std::uint8_t { None, Bullet, Numbered };

// Copied at every "{": kept small.
struct GroupState {
  std::optional<Encoding> font_encoding;  // of the current font, when the font table names it
  std::optional<std::int32_t> ls;
  std::uint32_t ilvl = 0;
  std::uint8_t itap = 1;
  std::optional<std::uint8_t> outline;
  std::uint32_t uc = 1;
  bool bold : 1 = false;
  bool italic : 1 = false;
  bool strike : 1 = false;
  bool style_bold : 1 = false;
  bool style_italic : 1 = false;
  bool style_strike : 1 = false;
  bool in_table : 1 = false;
  bool skip : 1 = false;
  bool in_footnote : 1 = false;
  bool deleted : 1 = false;
  bool field_ignored : 1 = false;  // inside a field past the nesting bound
  BlockStyleKind block_kind = BlockStyleKind::None;
  Destination destination = Destination::Text;
  PnKind pn = PnKind::None;
};

struct RtfCell {
  std::vector<Block> blocks;
  std::int64_t edge = 0;
  std::array<bool, 4> merge{};
};
struct RtfRow {
  std::vector<RtfCell> cells;
  bool header = false;
};
struct CellBoundary {
  std::int64_t edge = 0;
  std::array<bool, 4> merge{};
};
struct RtfTableLevel {
  std::vector<RtfRow> rows;
  std::vector<CellBoundary> boundaries;
  std::vector<RtfCell> cells;
  std::array<bool, 4> pending_merge{};
  std::uint64_t next_cell = 0;
  bool header = false;
};
struct RtfTableState {
  std::vector<RtfTableLevel> levels;
  std::vector<std::vector<Block>> cell_blocks;
  std::vector<BlockStyleState> styled_runs;
};

struct FieldFrame {
  std::string instruction;
  std::size_t depth = 0;
  std::size_t inline_start = 0;
};
struct FootnoteFrame {
  std::size_t depth = 0;
  std::size_t inline_start = 0;
  bool endnote = false;
};
struct PictureState {
  std::string hex;
  std::optional<std::string_view> binary;
  std::size_t depth = 0;
  std::string_view mime, extension;
};
struct MathFrame {
  std::size_t depth = 0;
  XmlElement element;
};
struct MathZone {
  std::size_t depth = 0;
  std::vector<MathFrame> frames;
};

struct RtfBodyState {
  explicit RtfBodyState(std::string_view data, HeaderTables tables) : lexer(data), header(std::move(tables)) {}

  RtfLexer lexer;
  HeaderTables header;
  GroupState group;
  std::vector<GroupState> stack;
  bool unbalanced = false;
  std::string pending_bytes;
  // A printable run of the input waiting alone, not copied: what
  // pending_bytes would hold (then empty) until the next flush or byte.
  std::string_view pending_run;
  bool pending_printable = true;  // every pending byte lies in 0x20..0x7E
  std::uint32_t uc_skip = 0;
  std::optional<std::uint16_t> high_surrogate;
  std::vector<Inline> inlines;
  std::vector<Block> blocks;
  BlockStyleState styled_run;
  std::vector<PendingListItem> list_items;
  std::vector<Note> notes;
  AssetStore assets;
  RtfTableState tables;
  std::vector<FieldFrame> fields;
  std::string spare_instruction;  // a closed field's buffer, empty, for the next field
  std::vector<FootnoteFrame> footnotes;
  std::string bookmark;
  std::optional<std::string> list_text;
  std::optional<PictureState> picture;
  std::optional<MathZone> math;
  bool display_math = false;
  std::unordered_map<std::int64_t, std::array<std::optional<std::uint64_t>, 9>> counters;

  std::size_t depth() const { return stack.size(); }
};

// Body interpreter, tables and paragraphs.
DocResult<void> rtf_body_to_document(RtfBodyState& state);
void append_text(RtfBodyState& state, std::string_view text);

RtfTableLevel& table_level(RtfBodyState& state, std::size_t level);
void add_cell_boundary(RtfBodyState& state, std::size_t level, std::int64_t edge);
void add_cell_paragraph(RtfBodyState& state, std::size_t level, BlockStyleKind kind, std::vector<Inline> inlines);
DocResult<void> finish_cell(RtfBodyState& state, std::size_t level);
DocResult<void> finish_row(RtfBodyState& state, std::size_t level);
DocResult<void> emit_nested_table(RtfBodyState& state, std::size_t inner, std::size_t outer);
DocResult<std::optional<Block>> take_level_table(RtfBodyState& state, std::size_t level);
DocResult<void> close_open_tables(RtfBodyState& state);

// Whether every inline is blank (inline_is_blank).
bool all_blank(std::span<const Inline> inlines);
// The paragraph's inlines, moved into a vector of their own size: the
// state's vector keeps its room for the next paragraph.
std::vector<Inline> take_inlines(RtfBodyState& state);
DocResult<void> finish_paragraph(RtfBodyState& state);
DocResult<void> flush_pending_table(RtfBodyState& state);
std::optional<std::string> expand_rtf_list_label(std::size_t level, std::uint8_t kind, std::uint64_t number,
                                                 const RtfListLevels& levels,
                                                 const std::array<std::optional<std::uint64_t>, 9>& counters);
std::string_view leading_ascii_digits(std::string_view text);

// Equations.
XmlElement new_math_element(std::string name);
bool is_omml_name(std::string_view name);
void open_math_zone(RtfBodyState& state);
void push_math_frame(RtfBodyState& state);
void math_control_word(RtfBodyState& state, std::string_view name, std::optional<std::int32_t> param);
void close_math_frames(RtfBodyState& state, std::size_t depth);
void finish_math_zone(RtfBodyState& state);

}  // namespace dovrel::rtf
