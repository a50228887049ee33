#pragma once
// A list kept with its free room where the last entry went in: entries
// that go in one after another, each a few places past the one before
// (a line's words filling the gaps between others, left to right), move
// only the entries between the two places, not every one after them.
#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <type_traits>
#include <utility>

#include "layout/sorting/partition_point_from.h"

namespace pdf_kolim {

template <typename T>
class GappedRow {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit GappedRow(std::pmr::memory_resource* arena) : arena_(arena) {}
  GappedRow(GappedRow&& o) noexcept
      : arena_(o.arena_), cells_(std::exchange(o.cells_, nullptr)), capacity_(std::exchange(o.capacity_, 0)),
        size_(std::exchange(o.size_, 0)), gap_(std::exchange(o.gap_, 0)) {}
  GappedRow(const GappedRow&) = delete;
  GappedRow& operator=(const GappedRow&) = delete;
  GappedRow& operator=(GappedRow&&) = delete;
  ~GappedRow() {
    if (cells_ != nullptr) arena_->deallocate(cells_, capacity_ * sizeof(T), alignof(T));
  }

  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return cells_[i < gap_ ? i : i + room()]; }

  // Room for `n` entries in all.
  void reserve(std::size_t n) {
    if (n > capacity_) regrow(n, gap_);
  }

  // Puts `value` before the entry at `at` (at the end when `at` is size()).
  [[gnu::always_inline]] void insert(std::size_t at, const T& value) {
    if (room() == 0)
      regrow(std::max<std::size_t>(2 * capacity_, 8), at);
    else if (at != gap_)
      move_gap(at);
    cells_[gap_++] = value;
    ++size_;
  }
  [[gnu::always_inline]] void push_back(const T& value) { insert(size_, value); }

  void clear() {
    size_ = 0;
    gap_ = 0;
  }

  // partition_point_from over the entries in order: the free room splits
  // them into two plain ranges, and `pred` tells which holds the answer.
  template <typename Pred>
  std::size_t partition_point_from(std::size_t hint, Pred pred) const {
    const T* const front = cells_;
    if (gap_ > 0 && !pred(front[gap_ - 1]))
      return static_cast<std::size_t>(
          pdf_kolim::partition_point_from(front, front + gap_, front + std::min(hint, gap_), pred) - front);
    const T* const back = front + gap_ + room();
    const std::size_t tail = size_ - gap_;
    const std::size_t from = hint > gap_ ? std::min(hint - gap_, tail) : 0;
    return gap_ + static_cast<std::size_t>(pdf_kolim::partition_point_from(back, back + tail, back + from, pred) - back);
  }

  // `f(entry)` for every entry in order.
  template <typename F>
  void for_each(F f) const {
    for (std::size_t i = 0; i < gap_; ++i) f(cells_[i]);
    for (std::size_t i = gap_ + room(); i < capacity_; ++i) f(cells_[i]);
  }

 private:
  std::size_t room() const { return capacity_ - size_; }

  // The free room to stand before the entry now at `at`.
  void move_gap(std::size_t at) {
    const std::size_t r = room();
    T* const c = cells_;
    if (at == gap_ + 1)
      c[gap_] = c[gap_ + r];  // the usual step: one entry passed
    else if (at > gap_)
      std::copy(c + gap_ + r, c + at + r, c + gap_);
    else
      std::copy_backward(c + at, c + gap_, c + gap_ + r);
    gap_ = at;
  }

  // Out of line: storage grows a few times per row. Fresh storage of
  // `capacity` cells with the free room before entry `at`.
  [[gnu::noinline]] void regrow(std::size_t capacity, std::size_t at) {
    T* const fresh = static_cast<T*>(arena_->allocate(capacity * sizeof(T), alignof(T)));
    const std::size_t tail = size_ - gap_;
    const T* const back = cells_ + gap_ + room();
    // The entries in order, then split again at `at`.
    T* const back_to = fresh + capacity - size_;
    if (at <= gap_) {
      std::copy(cells_, cells_ + at, fresh);
      std::copy(cells_ + at, cells_ + gap_, back_to + at);
      std::copy(back, back + tail, back_to + gap_);
    } else {
      std::copy(cells_, cells_ + gap_, fresh);
      std::copy(back, back + (at - gap_), fresh + gap_);
      std::copy(back + (at - gap_), back + tail, back_to + at);
    }
    if (cells_ != nullptr) arena_->deallocate(cells_, capacity_ * sizeof(T), alignof(T));
    cells_ = fresh;
    capacity_ = capacity;
    gap_ = at;
  }

  std::pmr::memory_resource* arena_;
  T* cells_ = nullptr;  // the entries and the free room between them
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t gap_ = 0;  // entries before the free room
};

}  // namespace pdf_kolim
