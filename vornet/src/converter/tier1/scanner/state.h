#pragma once
// The one-pass scanner's records: the tag table, the open-element stack,
// pending links, capture buffers, table records and the scan state with the
// one rule by which every write picks its buffer.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/tier1/parse.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornet::tier1 {

enum class TagKind : std::uint8_t {
  Container,
  Paragraph,
  Heading,
  Blockquote,
  Rule,
  Preformatted,
  TransparentInline,
  Strong,
  Emphasis,
  Strikethrough,
  Inserted,
  Code,
  LineBreak,
  Anchor,
  ImageElement,
  List,
  ListItem,
  DefinitionTerm,
  DefinitionDescription,
  Table,
  TableHead,
  TableBody,
  TableFoot,
  RowElement,
  CellElement,
  Caption,
  Summary,
  FigureCaption,
  Button,
  RawTextElement,
  HeadContent,
};

inline constexpr std::uint8_t kNoImpliedEnd = 0xff;

struct TagDescriptor {
  bool is_void = false;
  bool is_block = false;
  bool is_raw_text = false;
  std::uint8_t implied_end_group = kNoImpliedEnd;  // 0 li, 1 p, 2 dt/dd, 3 tr, 4 td/th, 5 option
  TagKind kind = TagKind::Container;
  std::uint8_t variant = 0;  // heading level; 0 ul, 1 ol, 2 dl; 0 td, 1 th
};

// Names are compared by their first 32 bytes.
inline constexpr std::size_t kTagLookupLength = 32;

// The descriptor of a known tag name (any case), the custom-element
// descriptor for a name holding '-', else null.
const TagDescriptor* lookup_tag(std::string_view name);
// The descriptor of a known name already lowered and free of '-', else null.
const TagDescriptor* lookup_lowered_tag(std::string_view lower);

namespace detail {
// The tag table's lookup index (state.cpp): each name's first 16 bytes,
// zero-padded, as two words; a slot per hash of those with no two names in
// one; the descriptors in table order.
struct TagKey {
  std::uint64_t lo = 0, hi = 0;
};
inline constexpr std::size_t kTagCount = 113;
inline constexpr std::size_t kTagLongestName = 10;
inline constexpr unsigned kTagHashBits = 12;
inline constexpr std::uint8_t kTagEmptySlot = 0xff;
extern const std::uint64_t kTagHashMultiplier;
extern const std::array<std::uint8_t, std::size_t{1} << kTagHashBits> kTagSlots;
extern const std::array<TagKey, kTagCount> kTagKeys;
extern const std::array<TagDescriptor, kTagCount> kTagDescriptors;

constexpr std::size_t tag_hash_slot(std::uint64_t lo, std::uint64_t hi, std::uint64_t multiplier) {
  return static_cast<std::size_t>(((lo ^ hi) * multiplier) >> (64 - kTagHashBits));
}
}  // namespace detail

// The same for `length` bytes at `padded`, which holds 16 bytes at least,
// zero past the name's. Every tag asks: inline.
inline const TagDescriptor* lookup_padded_tag(const char* padded, std::size_t length) {
  if (length == 0 || length > detail::kTagLongestName) return nullptr;
  std::uint64_t lo, hi;
  std::memcpy(&lo, padded, 8);
  std::memcpy(&hi, padded + 8, 8);
  const std::uint8_t i = detail::kTagSlots[detail::tag_hash_slot(lo, hi, detail::kTagHashMultiplier)];
  if (i == detail::kTagEmptySlot || detail::kTagKeys[i].lo != lo || detail::kTagKeys[i].hi != hi) return nullptr;
  return &detail::kTagDescriptors[i];
}

// A tag name read once where it starts: letters, digits, '-' and '_'.
struct TagName {
  std::size_t end = 0;     // offset after the name
  std::size_t length = 0;  // whole length
  bool has_dash = false;
  char lower[kTagLookupLength] = {};  // the first 32 bytes, A-Z lowered, zero after

  std::string_view lowered() const { return {lower, length < kTagLookupLength ? length : kTagLookupLength}; }
  // The whole name is this lower-case one. Names of up to eight bytes are
  // told by one word: the bytes past the name are zero.
  bool is(std::string_view name) const {
    if (name.size() <= 8) return length == name.size() && first_word() == word_of(name);
    return length == name.size() && lowered() == name;
  }
  std::uint64_t first_word() const {
    std::uint64_t w;
    std::memcpy(&w, lower, 8);
    return w;
  }
  // `name` (at most eight bytes) zero-padded as first_word reads it.
  static constexpr std::uint64_t word_of(std::string_view name) {
    std::array<char, 8> bytes{};
    for (std::size_t i = 0; i < name.size() && i < 8; ++i) bytes[i] = name[i];
    return std::bit_cast<std::uint64_t>(bytes);
  }
  // The descriptor for a name without '-' (lookup_lowered_tag).
  const TagDescriptor* known() const { return lookup_padded_tag(lower, length); }
};

namespace detail {
// A-Z lowered for the bytes of a tag name, 0 for the others.
inline constexpr std::array<char, 256> kNameBytes = [] {
  std::array<char, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c >= 'a' && c <= 'z') t[c] = static_cast<char>(c);
    else if (c >= 'A' && c <= 'Z') t[c] = static_cast<char>(c | 0x20);
    else if ((c >= '0' && c <= '9') || c == '-' || c == '_') t[c] = static_cast<char>(c);
  }
  return t;
}();
}  // namespace detail

// Read where the main loop meets every tag: inline. The lowered bytes are
// written 16 at a time, so that the lookup's 8-byte reads and copies of the
// record are served from those stores rather than waiting on byte stores.
inline TagName read_tag_name(std::string_view input, std::size_t start) {
  TagName t;
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  std::size_t i = start;
  bool dash = false;
#if defined(__SSE2__)
  if (n - start >= 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start));
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
    // Unsigned "x - low < count" as a signed compare after a bias.
    const auto below = [&](__m128i x, char low, int count) {
      return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count - 128)),
                            _mm_xor_si128(_mm_sub_epi8(x, _mm_set1_epi8(low)), bias));
    };
    const __m128i letter = below(folded, 'a', 26);
    const __m128i dashes = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, below(c, '0', 10)),
                                      _mm_or_si128(dashes, _mm_cmpeq_epi8(c, _mm_set1_epi8('_'))));
    const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0x1ffffu;
    const unsigned length = static_cast<unsigned>(__builtin_ctz(outside));
    const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)),
                                        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i lowered = _mm_and_si128(_mm_or_si128(c, _mm_and_si128(letter, _mm_set1_epi8(0x20))), keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t.lower), lowered);
    dash = (static_cast<unsigned>(_mm_movemask_epi8(dashes)) & ((1u << length) - 1)) != 0;
    i = start + length;
    if (length < 16) {
      t.end = i;
      t.length = length;
      t.has_dash = dash;
      return t;
    }
  }
#endif
  const std::size_t stop = n - start < kTagLookupLength ? n : start + kTagLookupLength;
  for (; i < stop; ++i) {
    const char l = detail::kNameBytes[p[i]];
    if (!l) break;
    t.lower[i - start] = l;
    dash |= l == '-';
  }
  if (i == stop)
    for (; i < n && detail::kNameBytes[p[i]]; ++i) dash |= p[i] == '-';
  t.end = i;
  t.length = i - start;
  t.has_dash = dash;
  return t;
}
// Compared by address: one object for every file.
inline constexpr TagDescriptor kCustomElementDescriptor{false, false, false, kNoImpliedEnd, TagKind::TransparentInline,
                                                        0};
inline const TagDescriptor& custom_element_descriptor() { return kCustomElementDescriptor; }
// Number of names in the table, and the name at each place.
std::size_t tag_table_size();
std::string_view tag_table_name(std::size_t index);

// Context bits of `ScannerState::mode`.
namespace mode_bit {
inline constexpr std::uint8_t kCode = 0x02;
inline constexpr std::uint8_t kPre = 0x04;
inline constexpr std::uint8_t kLink = 0x08;
inline constexpr std::uint8_t kBlockquote = 0x10;
inline constexpr std::uint8_t kHeading = 0x20;
inline constexpr std::uint8_t kStrong = 0x40;
}  // namespace mode_bit

// Bits an element of this kind adds to the mode while it is open. Inline:
// every element that opens asks.
inline std::uint8_t mode_bits_of(TagKind kind) {
  switch (kind) {
    case TagKind::Heading: return mode_bit::kHeading;
    case TagKind::Blockquote: return mode_bit::kBlockquote;
    case TagKind::Preformatted: return mode_bit::kPre | mode_bit::kCode;
    case TagKind::Strong: return mode_bit::kStrong;
    case TagKind::Code: return mode_bit::kCode;
    case TagKind::Anchor: return mode_bit::kLink;
    default: return 0;
  }
}

struct OpenElement {
  const TagDescriptor* descriptor = nullptr;
  std::size_t output_start = 0;   // current buffer length after the open handler ran
  std::size_t content_start = 0;  // offset after the start tag's '>'
  std::size_t name_end = 0;       // offset after the tag name
  std::uint16_t item_count = 0;   // items seen by an ol (saturating)
  std::uint16_t list_start = 1;
  std::uint8_t saved_mode = 0;
  // Length of the start tag's name, which ends at `name_end`, when it is at
  // most eight bytes; else 0. An end tag of the same bytes closes it.
  std::uint8_t name_length = 0;
  // The kinds of this element and of every one below it, bit k for kind k,
  // so that no text run walks the stack to ask what is open.
  std::uint32_t open_kinds = 0;

  TagKind kind() const { return descriptor->kind; }
};

constexpr std::uint32_t kind_bit(TagKind k) { return std::uint32_t{1} << static_cast<unsigned>(k); }
static_assert(static_cast<unsigned>(TagKind::HeadContent) < 32, "every kind has a bit");

// An open link. Its target, when it has one, is `target_length` bytes of
// the state's link_targets from `target_start`: the open links' targets lie
// there one after another, each dropped with its link.
struct PendingLink {
  std::size_t target_start = 0;
  std::size_t target_length = 0;
  bool has_target = false;
  std::optional<std::string> title;
  bool label_has_tag = false;
};

enum class CaptureKind : std::uint8_t { Summary = 0, FigureCaption = 1 };

struct Capture {
  CaptureKind kind = CaptureKind::Summary;
  std::string text;
};

// A finished cell: its text is `length` bytes of the table's cell_bytes
// from `start`, `chars` characters.
struct Cell {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t chars = 0;
  std::uint16_t colspan = 1;
};

// A table's finished cells, row by row, their texts one after another in
// one buffer: most cells hold a word or two, and a string each would be
// made, moved and measured one at a time.
struct TableCells {
  std::string cell_bytes;
  std::vector<Cell> cells;
  std::vector<std::size_t> row_ends;  // for each finished row, the index after its last cell
  std::size_t row_start = 0;          // the first cell of the row being filled

  std::string_view text_of(const Cell& c) const { return std::string_view(cell_bytes).substr(c.start, c.length); }
  std::size_t row_count() const { return row_ends.size(); }
  // Cells [first, end) of finished row r.
  std::size_t row_first(std::size_t r) const { return r == 0 ? 0 : row_ends[r - 1]; }
  bool current_row_empty() const { return cells.size() == row_start; }
  // Drops the cells of the row being filled.
  void clear_current_row() {
    if (current_row_empty()) return;
    cell_bytes.resize(cells[row_start].start);
    cells.resize(row_start);
  }
  // Empties the record, keeping its storage.
  void clear() {
    cell_bytes.clear();
    cells.clear();
    row_ends.clear();
    row_start = 0;
  }
};

struct TableState : TableCells {
  std::optional<unsigned> column_count;
  std::string cell_text;
  std::string caption_text;
  std::optional<std::string> caption;
  unsigned link_count = 0;
  std::uint16_t colspan = 0;
  bool in_head = false;
  bool in_cell = false;
  bool in_caption = false;
  bool body_seen = false;
  bool foot_seen = false;
  bool has_header_cell = false;
  bool nested = false;
  bool cell_has_table = false;
};

// A finished table's columns and their widths.
struct TableLayout {
  std::size_t columns = 0;
  std::vector<std::size_t> widths;
};

struct TableMeta {
  unsigned nested_tables = 0;
  bool has_span = false;
  bool border_zero = false;
};

struct ScannerState {
  // A fresh state for an input of that many bytes. A failed reservation
  // throws std::bad_alloc.
  explicit ScannerState(std::size_t input_length);

  std::optional<std::pair<std::size_t, std::size_t>> head_range;
  std::vector<OpenElement> open_elements;
  std::string output;
  std::vector<TableState> tables;
  std::vector<std::optional<std::string>> abbr_titles;
  std::vector<PendingLink> links;
  std::vector<Capture> captures;
  std::vector<std::size_t> list_marker_widths;
  std::optional<std::string> code_language;
  // Each start tag's attribute list, its storage kept from tag to tag.
  std::vector<TagAttribute> attribute_storage;
  // The decoded targets of the open links, innermost last (PendingLink).
  std::string link_targets;
  // The emptied cell record of the last finished table, its storage kept
  // for the next: most pages hold many small tables.
  TableCells spare_cells;
  // The layout of the table last rendered, its storage kept for the next.
  TableLayout table_layout;
  std::uint16_t list_depth = 0;
  std::uint16_t unordered_depth = 0;
  // Whether the document holds a custom element tag; looked up on first
  // need (only an image text that does not read back asks).
  bool has_custom_elements = false;
  bool custom_elements_checked = false;
  bool custom_element_closed = false;
  bool image_emitted = false;
  bool first_text_pending = true;
  std::uint8_t mode = 0;

  // The buffer every write goes to: the top capture, else the open cell or
  // caption of the innermost table, else `output`. Never keep the reference
  // across a push or pop of captures or tables.
  std::string& current_buffer() {
    if (!captures.empty()) return captures.back().text;
    if (!tables.empty()) {
      TableState& t = tables.back();
      if (t.in_cell) return t.cell_text;
      if (t.in_caption) return t.caption_text;
    }
    return output;
  }
  const std::string& current_buffer() const { return const_cast<ScannerState*>(this)->current_buffer(); }

  void push_capture(CaptureKind kind);
  // `output` (never a capture or table buffer) ends with a blank line and no
  // trailing blanks; nothing for an empty output.
  void ensure_output_blank_line();

  bool in_cell() const { return !tables.empty() && tables.back().in_cell; }
  // The open elements' kinds as bits (kind_bit).
  std::uint32_t open_kinds() const { return open_elements.empty() ? 0 : open_elements.back().open_kinds; }
  bool has_open(TagKind kind) const { return (open_kinds() & kind_bit(kind)) != 0; }
  // Pushes `e`, its kind bits set from those below it.
  void push_open(OpenElement e) {
    e.open_kinds = open_kinds() | kind_bit(e.kind());
    open_elements.push_back(e);
  }
  const OpenElement* innermost() const { return open_elements.empty() ? nullptr : &open_elements.back(); }
};

// Output reservation for an input length: length / 3 within 1,024 ... 262,144.
std::size_t output_reservation(std::size_t input_length);

// The offset after the first '>' outside quotes from `offset` on, or none.
std::optional<std::size_t> quote_aware_tag_end(std::string_view input, std::size_t offset);

// `pos` moved down to the start of the UTF-8 character it falls in (clamped
// to the text's length).
std::size_t floor_char_boundary(std::string_view text, std::size_t pos);

}  // namespace vornet::tier1
