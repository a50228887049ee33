#pragma once
// The document model every reader of the converter builds and the Markdown
// writer reads: plain owned data, a tree of values with no back references.
// Nesting of blocks and of links stays within limits::kMaxModelDepth, so
// walkers over the model may recurse.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dovrel/node_memory.h"

namespace dovrel {

struct Block;
struct Inline;

// A tagged union of the model: one of its alternatives, whose position is
// its kind.
template <typename KindEnum, typename... Alternatives>
struct OneOf {
  using Kind = KindEnum;
  using Variant = std::variant<Alternatives...>;
  Variant value;

  template <typename T>
    requires(!std::is_base_of_v<OneOf, std::remove_cvref_t<T>> && std::is_constructible_v<Variant, T &&>)
  OneOf(T&& v) : value(std::forward<T>(v)) {}
  // Built in place from the alternative's members: no alternative to move
  // from and destroy.
  template <typename T, typename... Args>
  explicit OneOf(std::in_place_type_t<T> type, Args&&... args) : value(type, std::forward<Args>(args)...) {}
  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <typename T>
  T* get_if() {
    return std::get_if<T>(&value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const OneOf&, const OneOf&) = default;
};

// ---- inlines ----------------------------------------------------------------

// Where a link points.
struct LinkTarget {
  enum class Kind : std::uint8_t {
    Url = 0,       // text with a URI scheme, written out as the destination
    Internal = 1,  // a bookmark name or a relative reference without a scheme
    Fragment = 2,  // the name after a leading "#": a position in this document
  };
  Kind kind = Kind::Url;
  std::string text;
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

// Where a picture's bytes are: an address outside the document, or an
// asset of the model (its index in DocumentModel::assets).
struct ImageSource {
  struct External {
    std::string url;
    friend bool operator==(const External&, const External&) = default;
  };
  struct Asset {
    std::uint64_t index = 0;
    friend bool operator==(const Asset&, const Asset&) = default;
  };
  std::variant<External, Asset> value;
  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

struct Text {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool code = false;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Link {
  LinkTarget target;
  std::vector<Inline> children;  // the link text
  friend bool operator==(const Link&, const Link&);
};
struct Image {
  std::string alt;
  std::optional<ImageSource> src;  // none: the reader found no picture
  friend bool operator==(const Image&, const Image&) = default;
};
struct Anchor {
  std::string id;  // a bookmark position internal links may target
  friend bool operator==(const Anchor&, const Anchor&) = default;
};
struct NoteRef {
  std::string id;  // the id of a Note
  friend bool operator==(const NoteRef&, const NoteRef&) = default;
};
struct LineBreak {
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};
struct Math {
  std::string tex;  // without "$" delimiters
  friend bool operator==(const Math&, const Math&) = default;
};
struct Checkbox {
  bool checked = false;
  friend bool operator==(const Checkbox&, const Checkbox&) = default;
};

enum class InlineKind : std::uint8_t { Text, Link, Image, Anchor, NoteRef, LineBreak, Math, Checkbox };
struct Inline : OneOf<InlineKind, Text, Link, Image, Anchor, NoteRef, LineBreak, Math, Checkbox> {
  using OneOf::OneOf;
};

inline bool operator==(const Link& a, const Link& b) { return a.target == b.target && a.children == b.children; }

// ---- tables -----------------------------------------------------------------

// One grid position of a table.
struct TableSlot {
  struct Cell {
    std::vector<Block> blocks;
    std::uint32_t colspan = 1;  // 0 counts as 1; filler cells have 0 and no blocks
    std::uint32_t rowspan = 1;
    friend bool operator==(const Cell&, const Cell&);
  };
  // A position that the span of the cell at (origin_row, origin_column) covers.
  struct Covered {
    std::uint64_t origin_row = 0;
    std::uint64_t origin_column = 0;
    friend bool operator==(const Covered&, const Covered&) = default;
  };
  std::variant<Cell, Covered> value;
  friend bool operator==(const TableSlot&, const TableSlot&) = default;
};

// Built only through the table builder: one slot per grid column from the
// left edge to each row's last placed position.
struct Table {
  std::vector<std::vector<TableSlot>> rows;
  std::uint64_t header_rows = 0;  // leading rows that are header rows
  // A table the writer may print as its only cell's content when it has
  // exactly one.
  bool single_cell = false;
  friend bool operator==(const Table&, const Table&) = default;
};

// ---- blocks -----------------------------------------------------------------

// The numbering style of a list's markers.
enum class ListKind : std::uint8_t {
  Bullet = 0,
  Decimal = 1,
  LowerLetter = 2,
  UpperLetter = 3,
  LowerRoman = 4,
  UpperRoman = 5,
};

struct ListItem {
  std::vector<Block> blocks;         // the item's paragraphs and nested lists
  std::optional<std::string> label;  // a marker text from the source, shown instead of the generated one
  friend bool operator==(const ListItem&, const ListItem&);
};

struct Heading {
  std::vector<Inline> inlines;
  std::optional<std::string> anchor;  // an explicit anchor id internal links may target
  std::uint8_t level = 1;             // the writer clamps it to 1..6
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Paragraph {
  std::vector<Inline> inlines;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct List {
  std::vector<ListItem> items;
  std::uint64_t start = 1;  // the number of the first item of an ordered list
  ListKind kind = ListKind::Bullet;
  friend bool operator==(const List&, const List&) = default;
};
struct Quote {
  std::vector<Block> blocks;
  friend bool operator==(const Quote&, const Quote&);
};
struct CodeBlock {
  std::string code;
  std::optional<std::string> language;
  friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};
struct ThematicBreak {
  friend bool operator==(const ThematicBreak&, const ThematicBreak&) = default;
};
struct MathBlock {
  std::string tex;  // without "$$" delimiters
  friend bool operator==(const MathBlock&, const MathBlock&) = default;
};

enum class BlockKind : std::uint8_t { Heading, Paragraph, List, Table, Quote, CodeBlock, ThematicBreak, MathBlock };
struct Block
    : OneOf<BlockKind, Heading, Paragraph, List, Table, Quote, CodeBlock, ThematicBreak, MathBlock> {
  using OneOf::OneOf;
};

inline bool operator==(const TableSlot::Cell& a, const TableSlot::Cell& b) {
  return a.blocks == b.blocks && a.colspan == b.colspan && a.rowspan == b.rowspan;
}
inline bool operator==(const ListItem& a, const ListItem& b) { return a.blocks == b.blocks && a.label == b.label; }
inline bool operator==(const Quote& a, const Quote& b) { return a.blocks == b.blocks; }

// ---- the document -------------------------------------------------------------

enum class NoteKind : std::uint8_t { Footnote = 0, Endnote = 1 };

struct Note {
  std::string id;  // as the reader forms it; NoteRef values refer to it
  std::vector<Block> blocks;
  NoteKind kind = NoteKind::Footnote;
  friend bool operator==(const Note&, const Note&) = default;
};

// An embedded picture or object the document retained.
struct Asset {
  std::string name;       // unique within the model, e.g. the resolved part path
  std::string mime_type;
  std::string data;       // the bytes
  std::uint64_t index = 0;  // the asset's position in DocumentModel::assets
  friend bool operator==(const Asset&, const Asset&) = default;
};

struct DocumentModel {
  std::vector<Block> blocks;  // the body in reading order
  std::vector<Note> notes;    // footnotes and endnotes
  std::vector<Asset> assets;
  friend bool operator==(const DocumentModel&, const DocumentModel&) = default;
};

// Which emphasis flags to clear.
struct InlineStyleFlags {
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
};

// Clears the requested flags on every Text of `inlines`, inside links too;
// the other flags and variants are untouched. Readers use it where a block
// style already implies the emphasis (heading text).
void clear_inline_styles(std::vector<Inline>& inlines, InlineStyleFlags flags);

}  // namespace dovrel
