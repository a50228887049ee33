/*
 * Lays a worksheet out as one rectangular table, without its hidden rows and columns and cut to
 * the box around its visible content. Texts arrive through CellTextList, which logs them as they
 * come and sorts them, if needed, when they are read back. build_sheet_grid joins texts with
 * controls, applies merges and walks the visible positions into a TableBuilder; plain_sheet_cells
 * makes the same walk for sheets without merges or controls and writes Markdown cell texts
 * directly. Both add to the caller's running extent, and both rely on row-major key order so that
 * forward cursors can replace lookups.
 */
#include "formats/sheet/grid.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <span>

#include <fmt/format.h>

#include "model/table_builder.h"
#include "platform/unicode_props.h"

namespace dovrel::sheet {
namespace {

using Sorted = std::vector<std::uint32_t>;

// Stops at the largest value instead of wrapping, since a wrapped total could look small enough to
// pass a budget check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The test for zero keeps the division valid; a zero factor then takes the plain product.
  return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a ? std::numeric_limits<std::uint64_t>::max()
                                                                      : a * b;
}

// A binary search, so the list must be sorted.
bool is_hidden(const Sorted& hidden, std::uint32_t index) {
  return std::binary_search(hidden.begin(), hidden.end(), index);
}

// The first index >= `from` that is not hidden (may pass `to`).
std::uint64_t first_visible(const Sorted& hidden, std::uint32_t from) {
  // Held in 64 bits so that stepping past the largest 32-bit index cannot wrap to 0. With 3, 4 and
  // 6 hidden, starting from 3 gives 5.
  std::uint64_t at = from;
  auto it = std::lower_bound(hidden.begin(), hidden.end(), from);
  while (it != hidden.end() && *it == at) ++it, ++at;
  return at;
}

// Turns column ranges, which may overlap and come in any order, into a sorted list without
// repeats. Ranges 2-5 and 4-7 give 2 to 5 from the first and just 6 and 7 from the second.
Sorted hidden_columns(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  Sorted out;
  // The last column listed so far. It is signed and starts at -1 so that the first range can begin
  // at column 0.
  std::int64_t covered_to = -1;
  for (const auto& [first, unclamped_last] : ranges) {
    // Sheets end at column XFD; a range past it must not list billions.
    const std::uint32_t last = std::min(unclamped_last, kMaxSheetColumn);
    // Drops reversed ranges, and also those that start past the last column, which the clamp has
    // just turned into reversed ones.
    if (last < first) continue;
    for (std::int64_t c = std::max<std::int64_t>(first, covered_to + 1); c <= last; ++c)
      out.push_back(static_cast<std::uint32_t>(c));
    covered_to = std::max<std::int64_t>(covered_to, last);
  }
  return out;
}

// The sheet's cells sorted by key, row-major. A merge whose top-left cell
// is hidden moves content to a key the vector may not hold; such keys wait
// in `extra` until the walk, so the vector is sorted only once or twice.
struct Grid {
  struct Cell {
    std::uint64_t key;
    std::vector<Inline> inlines;
    // False once the content has moved away. The cell stays in place until settle, because erasing
    // it at once would shift the vector for each move.
    bool alive;
  };
  std::vector<Cell> cells;
  std::map<std::uint64_t, std::vector<Inline>> extra;

  // Needs the cells sorted by key. It also returns cells that are no longer alive, so a caller
  // reading content must check that flag.
  Cell* find_cell(std::uint64_t key) {
    const auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                     [](const Cell& cell, std::uint64_t k) { return cell.key < k; });
    return it != cells.end() && it->key == key ? &*it : nullptr;
  }
  // Moves the content at `from`, when any, to `to` (replacing what is there).
  void move(std::uint64_t from, std::uint64_t to) {
    std::vector<Inline> moved;
    if (Cell* cell = find_cell(from); cell && cell->alive) {
      moved = std::move(cell->inlines);
      cell->alive = false;
    } else if (const auto it = extra.find(from); it != extra.end()) {
      moved = std::move(it->second);
      extra.erase(it);
    } else {
      // Nothing to move, so the target keeps whatever it already holds.
      return;
    }
    if (Cell* cell = find_cell(to)) {
      cell->inlines = std::move(moved);
      cell->alive = true;
      extra.erase(to);
    } else {
      // Adding to the vector here would break the order that find_cell searches by.
      extra[to] = std::move(moved);
    }
  }
  // Folds `extra` in and drops moved-away cells.
  void settle() {
    std::erase_if(cells, [](const Cell& cell) { return !cell.alive; });
    if (extra.empty()) return;
    // A key goes into the map only when the vector has no cell for it, so this adds no duplicate
    // keys.
    for (auto& [key, inlines] : extra) cells.push_back({key, std::move(inlines), true});
    extra.clear();
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
  }
};

// Keeps a region with a visible cell; when its top-left cell is hidden the
// content there moves to the first visible one.
bool keep_visible_merge(const MergeRegion& region, const Sorted& hidden_rows, const Sorted& hidden_cols, Grid& grid) {
  // With rows 2-4 merged in column 1 and row 2 hidden, the content moves from (2,1) to (3,1). If
  // rows 2-4 are all hidden, the search gives row 5, which lies past the region, and the merge is
  // dropped.
  const std::uint64_t row = first_visible(hidden_rows, region.first_row);
  const std::uint64_t col = first_visible(hidden_cols, region.first_column);
  if (row > region.last_row || col > region.last_column) return false;
  if (row == region.first_row && col == region.first_column) return true;
  grid.move(cell_key(region.first_row, region.first_column),
            cell_key(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)));
  return true;
}

// The visible indices of [first, last].
Sorted visible_range(std::uint32_t first, std::uint32_t last, const Sorted& hidden) {
  Sorted out;
  auto it = std::lower_bound(hidden.begin(), hidden.end(), first);
  // The 64-bit counter lets the loop end even when the last index is the largest 32-bit value.
  for (std::uint64_t i = first; i <= last; ++i) {
    if (it != hidden.end() && *it == i) {
      ++it;
      continue;
    }
    out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// Counts without building a list, so the size can be checked against the budget before
// visible_range allocates. For 2-9 with 3, 4 and 20 hidden, 8 positions less 2 hidden ones leave
// 6. The hidden list must be free of repeats or the count comes out too low.
std::uint64_t visible_count(std::uint32_t first, std::uint32_t last, const Sorted& hidden) {
  const auto lo = std::lower_bound(hidden.begin(), hidden.end(), first);
  const auto hi = std::upper_bound(hidden.begin(), hidden.end(), last);
  return static_cast<std::uint64_t>(last) - first + 1 - static_cast<std::uint64_t>(hi - lo);
}

// Adds a sheet's visible grid to the workbook's extent, which the grid
// budget bounds.
DocResult<void> count_extent(std::uint64_t& extent, std::uint64_t row_count, std::uint64_t col_count) {
  // The total carries over from sheet to sheet, so many modest sheets can reach the limit
  // together.
  extent = saturating_add(extent, saturating_mul(row_count, col_count));
  if (extent > limits::kMaxGridSlots.value)
    return std::unexpected(
        DocError::resource_limit(limits::kMaxGridSlots, fmt::format("workbook extent covers {} grid positions", extent)));
  return {};
}

}  // namespace

// Picks one of two ways to walk. With no placed entries it reads the log, adding up sizes to find
// each text; otherwise it reads the placed entries, which carry their own positions. It relies on
// sorted() having compacted the list, so that entries are never split between the two.
CellTextList::Cursor::Cursor(const CellTextList& list)
    : list_(list), logged_(list.placed_.empty()), end_(list.count_) {
  if (!logged_) {
    load_placed();
    return;
  }
  if (end_ == 0) return;
  log_at_ = list.log_[0].entries.get(), log_end_ = log_at_ + list.log_[0].size;
  text_ = list.buffers_[list.log_buffer_].data() + list.log_offset_;
  next_mark_ = list.marks_.empty() ? SIZE_MAX : list.marks_[0].entry;
  // A mark on entry 0 means the first text opens a buffer, which overrides the start position set
  // above.
  if (next_mark_ == 0) next_buffer();
  key_ = cell_key(log_at_->row, log_at_->column), size_ = log_at_->size;
}

void CellTextList::Cursor::load_placed() {
  // Stepping past the last entry lands here, where there is nothing left to load.
  if (at_ == end_) return;
  const Placed& placed = list_.placed_[at_];
  key_ = placed.key;
  text_ = list_.buffers_[placed.buffer].data() + placed.offset;
  size_ = placed.size;
}

// Needs another block to exist; next() calls this only while entries remain. Blocks are never
// empty, so the new position can be read at once.
void CellTextList::Cursor::next_block() {
  const Block& block = list_.log_[++block_];
  log_at_ = block.entries.get(), log_end_ = log_at_ + block.size;
}

// Moves to the start of the next marked buffer. The unused tail of the previous one is skipped,
// which adding up sizes alone could not do. SIZE_MAX stands for no further mark, as no entry index
// reaches it.
void CellTextList::Cursor::next_buffer() {
  text_ = list_.buffers_[list_.marks_[mark_++].buffer].data();
  next_mark_ = mark_ < list_.marks_.size() ? list_.marks_[mark_].entry : SIZE_MAX;
}

// A deep copy: blocks and buffers are duplicated, and the write pointers are then rebuilt to point
// into the new storage. Marks and placed entries hold buffer indices and offsets, so they can be
// copied as they are.
CellTextList& CellTextList::operator=(const CellTextList& other) {
  if (this == &other) return *this;
  log_.clear();
  for (std::size_t b = 0; b < other.log_.size(); ++b) {
    const Block& from = other.log_[b];
    // The last block's stored size may be out of date, so its real size is measured from the write
    // pointer.
    const std::size_t size =
        b + 1 == other.log_.size() ? static_cast<std::size_t>(other.log_write_ - from.entries.get()) : from.size;
    Block& to = log_.emplace_back(Block{std::make_unique_for_overwrite<Logged[]>(from.capacity), size, from.capacity});
    std::copy_n(from.entries.get(), size, to.entries.get());
  }
  log_write_ = log_.empty() ? nullptr : log_.back().entries.get() + log_.back().size;
  log_end_ = log_.empty() ? nullptr : log_.back().entries.get() + log_.back().capacity;
  logged_ = other.logged_;
  marks_ = other.marks_;
  log_buffer_ = other.log_buffer_;
  log_offset_ = other.log_offset_;
  placed_ = other.placed_;
  buffers_ = other.buffers_;
  // Carries over the distance from the buffer's start, not the pointer, which would still point
  // into the other list.
  write_ = buffers_.empty() ? nullptr : buffers_.back().data() + (other.write_ - other.buffers_.back().data());
  write_end_ = buffers_.empty() ? nullptr : buffers_.back().data() + buffers_.back().size();
  count_ = other.count_;
  last_key_ = other.last_key_;
  ordered_ = other.ordered_;
  compact_at_ = other.compact_at_;
  return *this;
}

CellTextList& CellTextList::operator=(CellTextList&& other) noexcept {
  if (this == &other) return *this;
  // Moving the vectors keeps every block and buffer where it is.
  log_ = std::move(other.log_);
  // With both log pointers null and no buffers left, the emptied list starts a fresh block and
  // buffer on its next store, so it can be used again.
  log_write_ = std::exchange(other.log_write_, nullptr);
  log_end_ = std::exchange(other.log_end_, nullptr);
  logged_ = std::exchange(other.logged_, 0);
  marks_ = std::move(other.marks_);
  log_buffer_ = std::exchange(other.log_buffer_, 0);
  log_offset_ = std::exchange(other.log_offset_, 0);
  placed_ = std::move(other.placed_);
  buffers_ = std::move(other.buffers_);
  write_ = std::exchange(other.write_, nullptr);
  write_end_ = std::exchange(other.write_end_, nullptr);
  count_ = std::exchange(other.count_, 0);
  last_key_ = std::exchange(other.last_key_, 0);
  ordered_ = std::exchange(other.ordered_, true);
  compact_at_ = other.compact_at_;
  other.log_.clear();
  other.marks_.clear();
  other.placed_.clear();
  other.buffers_.clear();
  return *this;
}

// Runs before a sorted read and whenever the count reaches compact_at_. Texts never move; just the
// records that point to them are rebuilt.
void CellTextList::compact() {
  settle_log();
  // Strictly rising keys are already sorted and unique, so the entries can stay in the smaller
  // logged form.
  if (placed_.empty() && ordered_) {
    // Raising the threshold to twice the surviving count spaces out the next passes. With 800,000
    // cells left, the next one comes at 1,600,000 entries.
    compact_at_ = std::max(compact_at_, 2 * count_);
    return;
  }
  // The log joins the placed entries, then all are sorted when needed.
  placed_.reserve(count_);
  // Replays the log to recover each text's position. For sizes 5, 3 and 4 with a mark on the third
  // entry, the offsets are 0 and 5 in the first buffer, then 0 in the next.
  std::uint32_t buffer = log_buffer_, offset = log_offset_;
  std::size_t entry = 0, mark = 0;
  for (const Block& block : log_) {
    for (const Logged& logged : std::span<const Logged>(block.entries.get(), block.size)) {
      if (mark < marks_.size() && marks_[mark].entry == entry) buffer = marks_[mark++].buffer, offset = 0;
      placed_.push_back({cell_key(logged.row, logged.column), buffer, offset, logged.size});
      offset += logged.size;
      ++entry;
    }
  }
  log_.clear();
  log_write_ = log_end_ = nullptr;
  marks_.clear();
  logged_ = 0;
  // Later texts continue at the current write position, so the new, empty log has to start there.
  log_buffer_ = buffers_.empty() ? 0 : static_cast<std::uint32_t>(buffers_.size() - 1);
  log_offset_ = buffers_.empty() ? 0 : static_cast<std::uint32_t>(write_ - buffers_.back().data());
  if (!ordered_) {
    // The sort must be stable: placed entries come before logged ones and the log is in arrival
    // order, so the newest text for a key stays last in its run.
    std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) { return a.key < b.key; });
    // Keep the last of each run of equal keys.
    std::size_t out = 0;
    // Keys 7, 7, 9 keep the second and third entries. The write index never passes the read index,
    // so this works in place.
    for (std::size_t i = 0; i < placed_.size(); ++i) {
      if (i + 1 < placed_.size() && placed_[i + 1].key == placed_[i].key) continue;
      placed_[out++] = placed_[i];
    }
    placed_.resize(out);
    ordered_ = true;
  }
  count_ = placed_.size();
  // After the sort this is the highest key, so later stores count as ordered only if they go
  // beyond every cell kept.
  last_key_ = placed_.empty() ? 0 : placed_.back().key;
  compact_at_ = std::max(compact_at_, 2 * count_);
}

// Copies the texts out, then releases the blocks and buffers by assigning an empty list. The
// cursor's views point into those buffers, so the copying has to finish first.
std::vector<std::pair<std::uint64_t, std::string>> CellTextList::take_sorted() && {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  out.reserve(count_);
  for (Cursor cursor = sorted(); !cursor.done(); cursor.next()) out.emplace_back(cursor.key(), cursor.text());
  *this = CellTextList();
  return out;
}

void CellTextList::new_buffer(std::size_t size) {
  // Small sheets stay small: buffers double from 4 KiB up to 1 MiB. A text
  // larger than that gets a buffer of its own.
  const std::size_t last = buffers_.empty() ? 2048 : buffers_.back().size();
  const std::size_t room = std::min<std::size_t>(std::size_t{1} << 20, 2 * last);
  // Sized to its room up front; texts are then copied in without a check
  // of the string's own size.
  std::string& buffer = buffers_.emplace_back(std::max(size, room), '\0');
  write_ = buffer.data(), write_end_ = buffer.data() + buffer.size();
  // Marks the entry about to be stored, so this must run before that entry is logged and counted.
  marks_.push_back({logged_, static_cast<std::uint32_t>(buffers_.size() - 1)});
}

void CellTextList::new_block() {
  // Blocks double from 256 entries up to 65,536 (768 KiB).
  settle_log();
  const std::size_t last = log_.empty() ? 128 : log_.back().capacity;
  const std::size_t capacity = std::min<std::size_t>(std::size_t{1} << 16, 2 * last);
  // The slots start uninitialised, so nothing may read beyond a block's recorded size.
  Block& block = log_.emplace_back(Block{std::make_unique_for_overwrite<Logged[]>(capacity), 0, capacity});
  log_write_ = block.entries.get(), log_end_ = log_write_ + capacity;
}

void CellTextList::settle_log() {
  if (!log_.empty()) log_.back().size = static_cast<std::size_t>(log_write_ - log_.back().entries.get());
}

// A null text means the cell has controls alone. Text "Total" with a checked "Yes" and an
// unchecked box without a label gives "Total", a space, a checked box, " Yes", a space and an
// unchecked box.
std::vector<Inline> cell_inlines_with_controls(const std::string* text, const std::vector<FormControl>& controls) {
  std::vector<Inline> out;
  if (text) out.emplace_back(Text{*text});
  for (const auto& control : controls) {
    if (!out.empty()) out.emplace_back(Text{" "});
    out.emplace_back(Checkbox{control.checked});
    if (!control.label.empty()) out.emplace_back(Text{" " + control.label});
  }
  return out;
}

// Works in stages that depend on their order: join the content, move it out of hidden merge
// corners, find the visible box, check the budgets, then emit cells. Returns no table when nothing
// visible holds content, and an error when a limit is passed or the builder refuses a cell.
DocResult<std::optional<Table>> build_sheet_grid(SheetContent content, std::uint64_t& extent) {
  Sorted hidden_rows = std::move(content.hidden_rows);
  std::sort(hidden_rows.begin(), hidden_rows.end());
  hidden_rows.erase(std::unique(hidden_rows.begin(), hidden_rows.end()), hidden_rows.end());
  const Sorted hidden_cols = hidden_columns(std::move(content.hidden_column_ranges));

  // Texts and controls, both sorted by key, merged into one sorted list.
  auto texts = std::move(content.cell_texts).take_sorted();
  Grid grid;
  grid.cells.reserve(texts.size() + content.form_controls.size());
  auto control = content.form_controls.begin();
  const auto controls_end = content.form_controls.end();
  for (auto text = texts.begin(); text != texts.end() || control != controls_end;) {
    // On equal keys the control goes first and takes the text with it, so the cell is added once
    // and the list stays sorted.
    if (control != controls_end && (text == texts.end() || control->first <= text->first)) {
      const auto& [key, controls] = *control;
      const bool with_text = text != texts.end() && text->first == key;
      // Controls outside the sheet's limits are dropped. A text under the same key is not consumed
      // here and is added by itself on the next pass.
      if ((key >> 32) <= kMaxSheetRow && (key & 0xFFFFFFFFu) <= kMaxSheetColumn) {
        grid.cells.push_back({key, cell_inlines_with_controls(with_text ? &text->second : nullptr, controls), true});
        if (with_text) ++text;
      }
      ++control;
      continue;
    }
    std::vector<Inline> inlines;
    inlines.emplace_back(Text{std::move(text->second)});
    grid.cells.push_back({text->first, std::move(inlines), true});
    ++text;
  }
  texts = {};

  std::vector<MergeRegion> regions;
  // Moves happen in document order, so if two merges lead to the same visible cell, the later
  // one's content stays.
  for (const auto& region : content.merge_regions)
    if (keep_visible_merge(region, hidden_rows, hidden_cols, grid)) regions.push_back(region);
  grid.settle();

  // The box is drawn around visible cells alone, after the moves, so content rescued from a hidden
  // corner counts towards it.
  bool any = false;
  std::uint32_t top = 0, bottom = 0, left = 0, right = 0;
  for (const auto& [key, inlines, alive] : grid.cells) {
    const auto row = static_cast<std::uint32_t>(key >> 32), col = static_cast<std::uint32_t>(key);
    if (is_hidden(hidden_rows, row) || is_hidden(hidden_cols, col)) continue;
    if (!any) top = bottom = row, left = right = col, any = true;
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
  }
  if (!any) return std::optional<Table>();

  // Merges are tested against the box of the content before any of them widens it. With content in
  // rows 0-2, a merge over rows 2-5 is kept, but one over rows 5-8 is not, although the first
  // extends the table to row 5.
  std::vector<MergeRegion> kept;
  for (const auto& r : regions)
    if (r.first_row <= bottom && r.last_row >= top && r.first_column <= right && r.last_column >= left)
      kept.push_back(r);
  for (const auto& r : kept) {
    top = std::min(top, r.first_row), bottom = std::max(bottom, r.last_row);
    left = std::min(left, r.first_column), right = std::max(right, r.last_column);
  }

  const std::uint64_t row_count = visible_count(top, bottom, hidden_rows);
  const std::uint64_t col_count = visible_count(left, right, hidden_cols);
  if (row_count == 0 || col_count == 0) return std::optional<Table>();
  // Must come before the visible positions are listed, so that an oversized sheet fails without
  // that work.
  if (auto counted = count_extent(extent, row_count, col_count); !counted) return std::unexpected(counted.error());
  const Sorted rows = visible_range(top, bottom, hidden_rows);
  const Sorted cols = visible_range(left, right, hidden_cols);

  // Spans by visible position; covered positions as sorted keys.
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> anchors;
  std::vector<std::uint64_t> covered;
  std::uint64_t expansion = 0;
  for (const auto& r : kept) {
    // Converts sheet indices to visible positions as half-open ranges. With visible rows 0, 1, 3,
    // 4 and a merge over rows 1-3, t is 1 and v is 3, which makes a row span of 2.
    const auto t = static_cast<std::uint32_t>(std::lower_bound(rows.begin(), rows.end(), r.first_row) - rows.begin());
    const auto v = static_cast<std::uint32_t>(std::upper_bound(rows.begin(), rows.end(), r.last_row) - rows.begin());
    const auto u = static_cast<std::uint32_t>(std::lower_bound(cols.begin(), cols.end(), r.first_column) - cols.begin());
    const auto w = static_cast<std::uint32_t>(std::upper_bound(cols.begin(), cols.end(), r.last_column) - cols.begin());
    const std::uint64_t area = static_cast<std::uint64_t>(v - t) * (w - u);
    // A merge with a single visible cell left has nothing to span and stays an ordinary cell.
    if (area < 2) continue;
    // Counts the covered positions before they are listed, which bounds the memory the loop below
    // can use. Overlapping merges are charged in full each time.
    expansion = saturating_add(expansion, area - 1);
    if (expansion > limits::kMaxExpansion.value)
      return std::unexpected(
          DocError::resource_limit(limits::kMaxExpansion, "merge region expansion exceeds the content budget"));
    // Stored as column span, then row span, under the visible position, not the sheet's own row
    // and column.
    anchors[cell_key(t, u)] = {w - u, v - t};
    for (std::uint32_t i = t; i < v; ++i)
      for (std::uint32_t j = u; j < w; ++j)
        if (i != t || j != u) covered.push_back(cell_key(i, j));
  }
  std::sort(covered.begin(), covered.end());
  // Overlapping merges can list a position twice. The walk below advances once per position, so a
  // repeat would stall its cursor.
  covered.erase(std::unique(covered.begin(), covered.end()), covered.end());

  TableBuilder builder(true);
  builder.reserve_rows(rows.size());
  auto next_covered = covered.begin();
  // Both the cells and the visible positions run row-major: one cursor.
  auto next_cell = grid.cells.begin();
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    builder.start_row(cols.size());
    const std::uint64_t row_start = cell_key(rows[r], 0);
    while (next_cell != grid.cells.end() && next_cell->key < row_start) ++next_cell;
    for (std::uint32_t c = 0; c < cols.size(); ++c) {
      const std::uint64_t at = cell_key(r, c);
      // Checked before the anchors, so a merge that starts inside another one becomes an empty
      // slot. Any content there is passed over by the cell cursor later.
      if (next_covered != covered.end() && *next_covered == at) {
        ++next_covered;
        builder.push_empty_slot();
        continue;
      }
      std::vector<Block> blocks;
      // Spans and covered slots use visible positions, while content is looked up under the
      // sheet's own row and column. Cells in hidden columns have lower keys and are skipped.
      const std::uint64_t source = cell_key(rows[r], cols[c]);
      while (next_cell != grid.cells.end() && next_cell->key < source) ++next_cell;
      if (next_cell != grid.cells.end() && next_cell->key == source) {
        blocks.emplace_back(Paragraph{std::move(next_cell->inlines)});
        ++next_cell;
      }
      std::uint32_t colspan = 1, rowspan = 1;
      if (const auto a = anchors.find(at); a != anchors.end()) {
        colspan = std::max<std::uint32_t>(a->second.first, 1);
        rowspan = std::max<std::uint32_t>(a->second.second, 1);
      }
      if (auto placed = builder.push_cell(std::move(blocks), colspan, rowspan); !placed)
        return std::unexpected(std::move(placed.error()));
    }
  }
  Table table = std::move(builder).finish();
  // Finishing can leave no rows at all, which counts as a sheet without a table.
  if (table.rows.empty()) return std::optional<Table>();
  table.header_rows = header_row_count(table, 0);
  return std::optional<Table>(std::move(table));
}

// Hidden rows and columns do not matter here, since plain_sheet_cells removes them itself.
bool is_plain_sheet(const SheetContent& content) {
  return content.merge_regions.empty() && content.form_controls.empty();
}

// Makes two passes over the sorted texts: one finds the visible box and the total text size, the
// other writes the cells. Merges and controls are not looked at, so is_plain_sheet must hold
// beforehand.
DocResult<std::optional<PlainSheetCells>> plain_sheet_cells(SheetContent content, std::uint64_t& extent) {
  Sorted hidden_rows = std::move(content.hidden_rows);
  std::sort(hidden_rows.begin(), hidden_rows.end());
  hidden_rows.erase(std::unique(hidden_rows.begin(), hidden_rows.end()), hidden_rows.end());
  const Sorted hidden_cols = hidden_columns(std::move(content.hidden_column_ranges));

  bool any = false;
  std::uint32_t top = 0, bottom = 0, left = 0, right = 0;
  std::uint64_t text_bytes = 0;
  for (CellTextList::Cursor entry = content.cell_texts.sorted(); !entry.done(); entry.next()) {
    const std::uint64_t key = entry.key();
    const auto row = static_cast<std::uint32_t>(key >> 32), col = static_cast<std::uint32_t>(key);
    if (is_hidden(hidden_rows, row) || is_hidden(hidden_cols, col)) continue;
    if (!any) top = bottom = row, left = right = col, any = true;
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
    text_bytes += entry.text().size();
  }
  if (!any) return std::optional<PlainSheetCells>();
  const std::uint64_t row_count = visible_count(top, bottom, hidden_rows);
  const std::uint64_t col_count = visible_count(left, right, hidden_cols);
  if (row_count == 0 || col_count == 0) return std::optional<PlainSheetCells>();
  if (auto counted = count_extent(extent, row_count, col_count); !counted) return std::unexpected(counted.error());
  const Sorted rows = visible_range(top, bottom, hidden_rows);
  const Sorted cols = visible_range(left, right, hidden_cols);

  PlainSheetCells out;
  markdown::CellTexts& cells = out.cells;
  // The table is written over the texts later: room for its pipes too.
  cells.text.reserve(text_bytes + text_bytes / 4 + rows.size() * (3 * cols.size() + 2) + 6 * cols.size() + 64);
  cells.cells.reserve(rows.size() * cols.size());
  cells.rows.reserve(rows.size());
  // The plain texts of the leading rows, for the header vote.
  markdown::CellTexts vote;
  std::size_t kept_rows = 0;  // rows up to the last one with a non-blank cell
  // Nothing is stored between the two passes, so this cursor's views stay valid through the walk.
  CellTextList::Cursor next = content.cell_texts.sorted();
  for (const std::uint32_t row : rows) {
    cells.start_row();
    // The leading rows are also kept as raw text, because the header vote works on the texts
    // before they are written as Markdown cells.
    const bool voting = vote.rows.size() < header_vote_rows;
    if (voting) vote.start_row();
    bool blank = true;
    for (const std::uint32_t col : cols) {
      const std::uint64_t source = cell_key(row, col);
      while (!next.done() && next.key() < source) next.next();
      const std::size_t start = cells.text.size();
      const std::size_t vote_start = vote.text.size();
      if (!next.done() && next.key() == source) {
        const std::string_view text = next.text();
        markdown::append_plain_table_cell(cells.text, text);
        // White space alone does not save a row: one holding just spaces is still blank and is cut
        // if no filled row follows.
        blank = blank && platform::unicode::trim_white_space(text).empty();
        if (voting) vote.text += text;
        next.next();
      }
      // Runs for missing cells too, so each row gets one entry per visible column.
      cells.end_cell(start, false);
      if (voting) vote.end_cell(vote_start, false);
    }
    if (!blank) kept_rows = cells.rows.size();
  }
  // The table builder drops trailing blank rows; so do these.
  if (kept_rows == 0) return std::optional<PlainSheetCells>();
  if (kept_rows < cells.rows.size()) {
    // The first cell of the first dropped row. The entry before it gives, without its flag bit,
    // the length at which the text is cut.
    const std::size_t end_cell = cells.rows[kept_rows].first;
    cells.text.resize(end_cell == 0 ? 0 : cells.cells[end_cell - 1] & ~markdown::CellTexts::kCoveredBit);
    cells.cells.resize(end_cell);
    cells.rows.resize(kept_rows);
  }
  out.header = plain_header_row_count(
                   std::min(vote.rows.size(), kept_rows), [&](std::size_t r) { return vote.row_size(r); },
                   [&](std::size_t r, std::size_t j) { return vote.cell(r, j); }) != 0;
  return std::optional<PlainSheetCells>(std::move(out));
}

}  // namespace dovrel::sheet
