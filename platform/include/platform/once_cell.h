#pragma once
// A value built at most once, on first use, by whichever thread gets there
// first; concurrent first readers wait for that one build. A value may also
// be set up front. Copies and moves carry a built value and otherwise start
// unbuilt, so records holding cells stay copyable.
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

template <typename T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell& other) {
    if (const T* v = other.get()) set(*v);
  }
  OnceCell(OnceCell&& other) noexcept {
    if (other.ready_.load(std::memory_order_acquire)) set(std::move(*other.value_));
  }
  OnceCell& operator=(const OnceCell&) = delete;
  OnceCell& operator=(OnceCell&&) = delete;

  // The value, building it with `build()` when no thread has yet. A build
  // that throws leaves the cell unbuilt.
  template <typename Build>
  const T& get_or_init(Build&& build) const {
    if (ready_.load(std::memory_order_acquire)) return *value_;
    std::lock_guard lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_.emplace(std::forward<Build>(build)());
      ready_.store(true, std::memory_order_release);
    }
    return *value_;
  }
  // The value when built, else nullptr.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }
  // Stores `value` unless one is there already; returns whether it did.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    return true;
  }
  // Stores `value` whether or not one is there; only for a cell no other
  // thread can see (a private copy being prepared).
  void replace(T value) {
    std::lock_guard lock(mutex_);
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::optional<T> value_;
  mutable std::atomic<bool> ready_{false};
};

}  // namespace platform
