#pragma once
// Scratch of n elements, left unset: on the stack up to N, else on the
// heap. Passes over a region's lines mostly need a few dozen places, and
// an allocation for them cost more than their work.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace platform {

template <typename T, std::size_t N>
class StackOrHeap {
  static_assert(std::is_trivially_default_constructible_v<T>, "the places are left unset");

 public:
  explicit StackOrHeap(std::size_t n)
      : data_(n <= N ? local_ : (heap_ = std::make_unique_for_overwrite<T[]>(n)).get()) {}
  StackOrHeap(const StackOrHeap&) = delete;
  StackOrHeap& operator=(const StackOrHeap&) = delete;

  T* data() { return data_; }

 private:
  T local_[N];
  std::unique_ptr<T[]> heap_;
  T* data_;
};

}  // namespace platform
