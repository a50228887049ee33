#pragma once
// The advance of each character of a text span: a list of floats with room
// for four inside the list itself. A page drawn one glyph at a time makes a
// span per glyph, and a heap block for each of their one-value lists cost
// more than the rest of the span. The interface is the part of std::vector
// the spans' readers use; the list is as large as a std::vector.
//
// Longer lists take blocks of 8, 16, 32 or 64 widths from the thread's
// small-block cache: a page's lists are made and merged away by the
// hundred, more than the allocator's own per-thread cache keeps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/small_blocks.h"

namespace pdf_kolim {

namespace char_width_blocks {
// Largest block taken from the cache.
inline constexpr std::size_t kMostShelved = 64;
static_assert(kMostShelved * sizeof(float) <= platform::small_blocks::kMaxCachedBytes);
// The block size a list of `n` widths (more than the four inline) gets.
inline std::size_t room_for(std::size_t n) noexcept {
  if (n > kMostShelved) return n;
  std::size_t room = 8;
  while (room < n) room *= 2;
  return room;
}
// A block of `room` widths, room_for of some count up to kMostShelved.
inline float* take(std::size_t room) { return static_cast<float*>(platform::small_blocks::take(room * sizeof(float))); }
// Gives back a block from take.
inline void give(float* block, std::size_t room) noexcept { platform::small_blocks::give(block, room * sizeof(float)); }
}  // namespace char_width_blocks

class CharWidths {
 public:
  using value_type = float;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = float&;
  using const_reference = const float&;
  using pointer = float*;
  using const_pointer = const float*;
  using iterator = float*;
  using const_iterator = const float*;

  CharWidths() noexcept {}
  CharWidths(std::initializer_list<float> values) { assign(values.begin(), values.end()); }
  CharWidths(size_type count, float value) { assign(count, value); }
  template <std::input_iterator It>
  CharWidths(It first, It last) {
    assign(first, last);
  }
  explicit CharWidths(std::span<const float> values) { assign(values.begin(), values.end()); }
  CharWidths(const CharWidths& other) { assign(other.begin(), other.end()); }
  CharWidths(CharWidths&& other) noexcept { take(other); }
  CharWidths& operator=(const CharWidths& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  CharWidths& operator=(CharWidths&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  CharWidths& operator=(const std::vector<float>& values) {
    assign(values.begin(), values.end());
    return *this;
  }
  CharWidths& operator=(std::initializer_list<float> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  ~CharWidths() { release(); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }
  float* data() noexcept { return on_heap() ? heap_ : local_; }
  const float* data() const noexcept { return on_heap() ? heap_ : local_; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  float& operator[](size_type i) noexcept { return data()[i]; }
  const float& operator[](size_type i) const noexcept { return data()[i]; }
  float& front() noexcept { return data()[0]; }
  const float& front() const noexcept { return data()[0]; }
  float& back() noexcept { return data()[size_ - 1]; }
  const float& back() const noexcept { return data()[size_ - 1]; }
  operator std::span<const float>() const noexcept { return {data(), size_}; }

  void reserve(size_type n) {
    if (n > capacity_) grow_to(n);
  }
  void clear() noexcept { size_ = 0; }
  void push_back(float v) {
    if (size_ == capacity_) reserve_for(size_ + 1);
    data()[size_++] = v;
  }
  void emplace_back(float v) { push_back(v); }
  void pop_back() noexcept { --size_; }
  void resize(size_type n) { resize(n, 0.0f); }
  void resize(size_type n, float value) {
    if (n > size_) {
      reserve_for(n);
      std::fill(data() + size_, data() + n, value);
    }
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign(size_type count, float value) {
    size_ = 0;
    resize(count, value);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto n = static_cast<size_type>(std::distance(first, last));
      if (n > capacity_) {
        // A fresh block first: the source may lie in the old one.
        CharWidths fresh;
        fresh.grow_to(n);
        std::copy(first, last, fresh.data());
        fresh.size_ = static_cast<std::uint32_t>(n);
        *this = std::move(fresh);
        return;
      }
      std::copy(first, last, data());
      size_ = static_cast<std::uint32_t>(n);
    } else {
      size_ = 0;
      for (; first != last; ++first) push_back(*first);
    }
  }
  iterator insert(const_iterator pos, size_type count, float value) {
    const size_type at = index_of(pos);
    open_gap(at, count);
    std::fill(data() + at, data() + at + count, value);
    return data() + at;
  }
  iterator insert(const_iterator pos, float value) { return insert(pos, 1, value); }
  template <std::forward_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const size_type at = index_of(pos);
    const auto count = static_cast<size_type>(std::distance(first, last));
    // Appending within the room is the common case: the source, even when
    // it lies in this list, is then not overwritten.
    if (at == size_ && size_ + count <= capacity_) [[likely]] {
      float* w = data() + size_;
      // One value (a glyph's) without the library copy.
      if (count == 1) *w = *first;
      else std::copy(first, last, w);
      size_ += static_cast<std::uint32_t>(count);
      return data() + at;
    }
    return insert_with_room(at, count, first, last);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type a = index_of(first), b = index_of(last);
    std::copy(data() + b, data() + size_, data() + a);
    size_ -= static_cast<std::uint32_t>(b - a);
    return data() + a;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  void shrink_to_fit() {
    if (!on_heap() || size_ == capacity_) return;
    CharWidths fresh(begin(), end());
    *this = std::move(fresh);
  }

  friend bool operator==(const CharWidths& a, const CharWidths& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CharWidths& a, const std::vector<float>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kLocal = 4;
  bool on_heap() const noexcept { return capacity_ > kLocal; }
  size_type index_of(const_iterator p) const noexcept { return static_cast<size_type>(p - data()); }
  // Room for `n`, at least doubling, as std::vector grows.
  void reserve_for(size_type n) {
    if (n > capacity_) grow_to(std::max<size_type>(n, 2 * static_cast<size_type>(capacity_)));
  }
  void open_gap(size_type at, size_type count) {
    reserve_for(size_ + count);
    float* d = data();
    std::copy_backward(d + at, d + size_, d + size_ + count);
    size_ += static_cast<std::uint32_t>(count);
  }
  // Out of line: the appending caller stays small.
  template <std::forward_iterator It>
  [[gnu::noinline]] iterator insert_with_room(size_type at, size_type count, It first, It last) {
    // The values are copied out first when they lie in this list.
    if constexpr (std::is_pointer_v<It>) {
      const float* d = data();
      if (count > 0 && std::less_equal<const float*>()(d, &*first) && std::less<const float*>()(&*first, d + size_)) {
        const CharWidths copy(first, last);
        return insert_with_room(at, count, copy.begin(), copy.end());
      }
    }
    open_gap(at, count);
    std::copy(first, last, data() + at);
    return data() + at;
  }
  [[gnu::noinline]] void grow_to(size_type n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("CharWidths");
    const size_type room = char_width_blocks::room_for(n);
    float* block = room <= char_width_blocks::kMostShelved ? char_width_blocks::take(room)
                                                           : std::allocator<float>().allocate(room);
    if (size_) std::memcpy(block, data(), size_ * sizeof(float));
    release();
    heap_ = block;
    capacity_ = static_cast<std::uint32_t>(room);
  }
  void release() noexcept {
    if (on_heap()) {
      if (capacity_ <= char_width_blocks::kMostShelved) char_width_blocks::give(heap_, capacity_);
      else std::allocator<float>().deallocate(heap_, capacity_);
    }
    capacity_ = kLocal;
  }
  void take(CharWidths& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.on_heap()) heap_ = other.heap_;
    else std::memcpy(local_, other.local_, sizeof local_);
    other.size_ = 0;
    other.capacity_ = kLocal;
  }

  union {
    float* heap_;
    float local_[kLocal];
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kLocal;
};

}  // namespace pdf_kolim
