#pragma once
// std::allocator, except that an element made without a value is
// default-initialised: a vector of integers grown by resize() leaves its
// new entries unset instead of clearing them first. For lists that are
// sized and then written whole.
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

// A vector whose resize() leaves new elements unset.
template <typename T>
using UnsetVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace platform
