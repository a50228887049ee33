#pragma once
// The worksheet record every workbook reader fills, and its layout as one
// table: hidden rows and columns removed, the sheet trimmed to its content,
// merges turned into spans, checkboxes placed in their cells, all under the
// per-workbook extent and per-sheet merge budgets.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "render/markdown/cells.h"

namespace dovrel::sheet {

inline constexpr std::uint32_t kMaxSheetRow = 1'048'575;
inline constexpr std::uint32_t kMaxSheetColumn = 16'383;

// (row, column) as one key, row-major.
inline std::uint64_t cell_key(std::uint32_t row, std::uint32_t column) {
  return (static_cast<std::uint64_t>(row) << 32) | column;
}

// Zero-based, inclusive, first <= last on both axes.
struct MergeRegion {
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_column = 0;
  friend bool operator==(const MergeRegion&, const MergeRegion&) = default;
};

struct FormControl {
  std::string label;
  bool checked = false;
  friend bool operator==(const FormControl&, const FormControl&) = default;
};

// A sheet's cell texts in arrival order; a later text for a cell replaces
// the earlier one. Readers store cells row by row, so keeping them in a
// list and sorting only when they arrive out of order is far cheaper than a
// hash map of every cell. The texts sit back to back in a few large
// buffers, and the list holds only each text's cell and size (its place
// follows from the sizes before it): a sheet of many small cells costs its
// text and twelve bytes per cell, in blocks that never grow, so a large
// sheet touches its memory once. A replaced text stays in its buffer;
// every stored text is charged to the workbook's text budget, which bounds
// them (and keeps each below 4 GiB).
class CellTextList {
  struct Logged {
    std::uint32_t row, column, size;
  };
  struct Placed {
    std::uint64_t key;
    std::uint32_t buffer, offset;
    std::uint64_t size;
  };
  struct Mark {
    std::size_t entry;  // the logged entry whose text starts the buffer
    std::uint32_t buffer;
  };
  struct Block {
    std::unique_ptr<Logged[]> entries;
    std::size_t size = 0;  // the last block's is kept in log_write_ until settled
    std::size_t capacity = 0;
  };

 public:
  CellTextList() = default;
  CellTextList(const CellTextList& other) { *this = other; }
  CellTextList(CellTextList&& other) noexcept { *this = std::move(other); }
  CellTextList& operator=(const CellTextList& other);
  CellTextList& operator=(CellTextList&& other) noexcept;

  // Assigning to it stores a text for the cell.
  class Slot {
   public:
    Slot(CellTextList& list, std::uint64_t key) : list_(list), key_(key) {}
    void operator=(std::string_view text) { list_.insert_or_assign(key_, text); }

   private:
    CellTextList& list_;
    std::uint64_t key_;
  };

  void insert_or_assign(std::uint64_t key, std::string_view text) {
    if (buffers_.empty() || static_cast<std::size_t>(write_end_ - write_) < text.size()) new_buffer(text.size());
    if (log_write_ == log_end_) new_block();
    *log_write_++ = {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key),
                     static_cast<std::uint32_t>(text.size())};
    ++logged_;
    if (!text.empty()) std::memcpy(write_, text.data(), text.size());
    write_ += text.size();
    ordered_ = ordered_ && (count_ == 0 || key > last_key_);
    last_key_ = key;
    if (++count_ >= compact_at_) compact();
  }
  Slot operator[](std::uint64_t key) { return Slot(*this, key); }

  // Walks one entry per cell, the last stored, in key order.
  class Cursor {
   public:
    bool done() const { return at_ == end_; }
    std::uint64_t key() const { return key_; }
    std::string_view text() const { return std::string_view(text_, size_); }
    void next() {
      ++at_;
      if (!logged_) {
        load_placed();
        return;
      }
      text_ += size_;
      if (++log_at_ == log_end_ && at_ != end_) next_block();
      if (at_ == next_mark_) next_buffer();
      if (at_ != end_) key_ = cell_key(log_at_->row, log_at_->column), size_ = log_at_->size;
    }

   private:
    friend class CellTextList;
    explicit Cursor(const CellTextList& list);
    void load_placed();
    void next_block();
    void next_buffer();

    const CellTextList& list_;
    bool logged_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t key_ = 0;
    const char* text_ = nullptr;
    std::uint64_t size_ = 0;
    std::size_t block_ = 0, mark_ = 0;
    std::size_t next_mark_ = SIZE_MAX;  // the entry of marks_[mark_]
    const Logged* log_at_ = nullptr;
    const Logged* log_end_ = nullptr;
  };
  // Valid until the next store.
  Cursor sorted() {
    compact();
    return Cursor(*this);
  }
  // The sorted entries with their texts copied out.
  std::vector<std::pair<std::uint64_t, std::string>> take_sorted() &&;

 private:
  // Sorts by key and keeps the last entry of each cell, so rewrites of the
  // same cells cannot grow the list past twice the cells it holds.
  void compact();
  // Starts a buffer with room for at least `size` bytes; buffers are never
  // grown, so the texts in them stay where they are.
  void new_buffer(std::size_t size);
  void new_block();
  // Records the last block's size.
  void settle_log();

  // Entries are logged (texts in arrival order from log_buffer_ at
  // log_offset_ on, each mark starting a buffer) and, once they came out
  // of order, placed: sorted with their buffer and offset.
  std::vector<Block> log_;  // no empty blocks
  Logged* log_write_ = nullptr;  // in the last block
  Logged* log_end_ = nullptr;
  std::size_t logged_ = 0;
  std::vector<Mark> marks_;
  std::uint32_t log_buffer_ = 0;
  std::uint32_t log_offset_ = 0;
  std::vector<Placed> placed_;
  std::vector<std::string> buffers_;  // each sized to its room when started
  char* write_ = nullptr;             // the first free byte of the last buffer
  char* write_end_ = nullptr;
  std::size_t count_ = 0;  // logged and placed
  std::uint64_t last_key_ = 0;
  bool ordered_ = true;  // keys strictly rising in arrival order
  std::size_t compact_at_ = std::size_t{1} << 20;
};

struct SheetContent {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden_column_ranges;  // first, last; inclusive
  std::vector<MergeRegion> merge_regions;                                     // document order
  CellTextList cell_texts;
  std::map<std::uint64_t, std::vector<FormControl>> form_controls;            // cell_key -> controls
  std::vector<std::uint32_t> hidden_rows;                                     // any order, repeats allowed
};

// A cell's inlines: its text, then each control as a checkbox with its label.
std::vector<Inline> cell_inlines_with_controls(const std::string* text, const std::vector<FormControl>& controls);

// The sheet's table, or none when nothing visible holds content. `extent`
// counts the grid positions of every sheet of the workbook so far.
DocResult<std::optional<Table>> build_sheet_grid(SheetContent content, std::uint64_t& extent);

// A sheet of plain cells laid out as the Markdown cell texts its table
// renders to, without a model cell per cell.
struct PlainSheetCells {
  markdown::CellTexts cells;
  bool header = false;  // the header vote's answer
};

// Whether the sheet holds only plain texts (no merges, no controls), which
// plain_sheet_cells lays out exactly as build_sheet_grid and the table
// writer would.
bool is_plain_sheet(const SheetContent& content);

// The cell texts of a plain sheet; none when build_sheet_grid gives none.
// Charges `extent` and fails as build_sheet_grid does.
DocResult<std::optional<PlainSheetCells>> plain_sheet_cells(SheetContent content, std::uint64_t& extent);

}  // namespace dovrel::sheet
