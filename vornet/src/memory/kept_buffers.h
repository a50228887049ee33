#pragma once
// Large buffers of one conversion kept for the thread's next one. A 10 MB
// page touches about 90 MB of node tables and text copies; blocks that size
// come from fresh pages on every call, and the page faults cost a third of
// the conversion. Blocks of at least kMinKeptBytes freed on a thread stay
// with that thread, up to kKeptBoundBytes in all (past the bound they are
// freed), and the next request they fit takes one. Nothing is shared
// between threads and no allocator setting of the process changes.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornet::kept {

// A page of about 1 MB makes texts and tables somewhat under 1 MiB (its
// chain text loses its scripts, say): those are kept too.
inline constexpr std::size_t kMinKeptBytes = std::size_t{1} << 18;
inline constexpr std::size_t kKeptBoundBytes = std::size_t{128} << 20;

// A block of at least `bytes`; a kept one when one fits. Blocks from here
// go back through release_block only. Throws std::bad_alloc.
void* take_block(std::size_t bytes);
// Keeps the block on this thread when it is large and the bound allows,
// else frees it. Any thread may release a block taken on another.
void release_block(void* block, std::size_t bytes) noexcept;

// An empty string with the largest kept string capacity, or an empty one.
std::string take_string();
// Keeps a large string's buffer on this thread when the bound allows.
void release_string(std::string&& text) noexcept;

// Bytes this thread keeps now (for tests).
std::size_t kept_bytes() noexcept;

// Standard allocator over take_block / release_block for the tables of a
// conversion; small requests go straight to operator new.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}

  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMinKeptBytes) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(take_block(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMinKeptBytes) return ::operator delete(p, bytes);
    release_block(p, bytes);
  }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept { return true; }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

// A growable table of plain entries whose append is a bounds test and a
// store: a vector's append goes out of line in a large loop, and the node
// table takes one per node. Moves leave the source empty.
template <class T>
class Table {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  Table() = default;
  Table(Table&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Table& operator=(Table&& other) noexcept {
    if (this != &other) {
      free();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~Table() { free(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  // Room for `count` entries in all; entries are copied once.
  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    T* grown = Allocator<T>().allocate(count);
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    free();
    data_ = grown;
    capacity_ = count;
  }
  // `count` entries copied to the end; the caller has made room for them.
  void append_reserved(const T* from, std::size_t count) {
    // Most runs are an entry or two: stored in place, not through a call.
    if (count <= 2) {
      for (std::size_t i = 0; i < count; ++i) data_[size_ + i] = from[i];
    } else {
      std::memcpy(static_cast<void*>(data_ + size_), from, count * sizeof(T));
    }
    size_ += count;
  }
  // A new entry at the end, left for the caller to fill.
  T& append() {
    if (size_ == capacity_) [[unlikely]]
      reserve(capacity_ * 2 + 16);
    return data_[size_++];
  }

 private:
  void free() noexcept {
    if (data_) Allocator<T>().deallocate(data_, capacity_);
    data_ = nullptr;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vornet::kept
