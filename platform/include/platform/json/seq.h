#pragma once
// The element storage of JSON arrays and objects: a vector whose size and
// capacity live in the same heap block as its elements, so a container is
// one pointer wide, one allocation when it has elements and none when
// empty. Its interface is the part of std::vector the JSON code uses.
//
// A block may come from a JsonArena instead (marked in its capacity word):
// such a block is never freed by the sequence, and a sequence that outgrows
// it moves to the heap.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/json/arena.h"

namespace platform::json {

template <typename T>
class JsonSeq {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  JsonSeq() noexcept = default;
  explicit JsonSeq(size_type n) {
    reserve(n);
    for (size_type i = 0; i < n; ++i) emplace_back();
  }
  JsonSeq(std::initializer_list<T> items) : JsonSeq(items.begin(), items.end()) {}
  template <typename It>
  JsonSeq(It first, It last) {
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
      reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  // Exactly the elements of [first, last), moved, in one arena block.
  template <typename It>
  JsonSeq(JsonArena& arena, std::move_iterator<It> first, std::move_iterator<It> last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    if (n == 0) return;
    if (n > (kArenaBit - 1 - header_bytes()) / sizeof(T)) throw std::bad_alloc();
    auto* fresh = static_cast<Block*>(arena.allocate(header_bytes() + n * sizeof(T)));
    fresh->capacity = n | kArenaBit;
    fresh->size = 0;
    T* to = elements(fresh);
    for (; first != last; ++first, ++fresh->size) ::new (static_cast<void*>(to + fresh->size)) T(*first);
    block_ = fresh;
  }
  // `n` elements in one block, element i built in place from make(i) (a T
  // prvalue); the block comes from `arena`, or from the heap when it is null.
  template <typename Make>
  static JsonSeq built(JsonArena* arena, size_type n, Make&& make) {
    JsonSeq seq;
    if (n == 0) return seq;
    if (n > (kArenaBit - 1 - header_bytes()) / sizeof(T)) throw std::bad_alloc();
    const size_type bytes = header_bytes() + n * sizeof(T);
    auto* fresh = static_cast<Block*>(arena ? arena->allocate(bytes) : ::operator new(bytes));
    fresh->capacity = arena ? (n | kArenaBit) : n;
    fresh->size = 0;
    seq.block_ = fresh;  // a throwing make leaves the elements built so far to the destructor
    T* to = elements(fresh);
    for (size_type i = 0; i < n; ++i, ++fresh->size) ::new (static_cast<void*>(to + i)) T(make(i));
    return seq;
  }
  JsonSeq(const JsonSeq& other) : JsonSeq(other.begin(), other.end()) {}
  JsonSeq(JsonSeq&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  JsonSeq& operator=(const JsonSeq& other) {
    if (this != &other) {
      JsonSeq copy(other);
      swap(copy);
    }
    return *this;
  }
  JsonSeq& operator=(JsonSeq&& other) noexcept {
    if (this != &other) {
      JsonSeq taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~JsonSeq() {
    if (block_) {
      std::destroy(begin(), end());
      release(block_);
    }
  }
  void swap(JsonSeq& other) noexcept { std::swap(block_, other.block_); }

  size_type size() const noexcept { return block_ ? block_->size : 0; }
  size_type capacity() const noexcept { return block_ ? block_->capacity & ~kArenaBit : 0; }
  bool empty() const noexcept { return size() == 0; }
  T* data() noexcept { return block_ ? elements(block_) : nullptr; }
  const T* data() const noexcept { return block_ ? elements(block_) : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  void reserve(size_type n) {
    if (n > capacity()) regrow(n);
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size() == capacity()) regrow(std::max<size_type>(4, capacity() * 2));
    T* slot = elements(block_) + block_->size;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++block_->size;
    return *slot;
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() noexcept {
    std::destroy_at(&back());
    --block_->size;
  }
  // Inserts before `pos`; returns the inserted element's position.
  iterator insert(const_iterator pos, T item) {
    const size_type at = static_cast<size_type>(pos - begin());
    emplace_back(std::move(item));
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type at = static_cast<size_type>(first - begin());
    const size_type count = static_cast<size_type>(last - first);
    if (count == 0) return begin() + at;
    std::move(begin() + at + count, end(), begin() + at);
    std::destroy(end() - count, end());
    block_->size -= count;
    return begin() + at;
  }
  void clear() noexcept {
    if (block_) {
      std::destroy(begin(), end());
      block_->size = 0;
    }
  }
  void resize(size_type n) {
    while (size() > n) pop_back();
    reserve(n);
    while (size() < n) emplace_back();
  }

 private:
  struct Block {
    size_type size;
    size_type capacity;  // with kArenaBit for a block an arena owns
  };
  static constexpr size_type kArenaBit = size_type{1} << (sizeof(size_type) * 8 - 1);
  static void release(Block* b) noexcept {
    if (!(b->capacity & kArenaBit)) ::operator delete(b);
  }
  // Elements start after the header, aligned for T.
  static constexpr size_type header_bytes() {
    return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
  }
  static T* elements(Block* b) noexcept {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(b) + header_bytes()));
  }
  static const T* elements(const Block* b) noexcept {
    return std::launder(reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(b) + header_bytes()));
  }

  void regrow(size_type capacity) {
    if (capacity > (kArenaBit - 1 - header_bytes()) / sizeof(T)) throw std::bad_alloc();
    auto* fresh = static_cast<Block*>(::operator new(header_bytes() + capacity * sizeof(T)));
    fresh->capacity = capacity;
    fresh->size = 0;
    if (block_) {
      // Element moves do not throw: JsonValue and JsonMember move noexcept.
      T* from = elements(block_);
      T* to = elements(fresh);
      for (size_type i = 0; i < block_->size; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        std::destroy_at(from + i);
      }
      fresh->size = block_->size;
      release(block_);
    }
    block_ = fresh;
  }

  Block* block_ = nullptr;
};

}  // namespace platform::json
