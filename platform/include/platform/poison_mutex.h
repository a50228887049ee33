#pragma once
// A mutex guarding a value that remembers when a holder was left by an
// exception: the lock is then "poisoned" for good, but stays usable, so one
// failed operation never makes the guarded state unreachable. Callers
// decide what poisoning means for them (log and go on, or drop data).
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace platform {

template <typename T>
class PoisonMutex {
 public:
  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  class Guard {
   public:
    Guard(Guard&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)), exceptions_(o.exceptions_), was_poisoned_(o.was_poisoned_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      // Left by unwinding: the guarded value may be half-updated.
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true, std::memory_order_release);
      owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    T& value() const { return owner_->value_; }
    // Whether the lock was poisoned when this guard took it.
    bool was_poisoned() const { return was_poisoned_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex* owner)
        : owner_(owner),
          exceptions_(std::uncaught_exceptions()),
          was_poisoned_(owner->poisoned_.load(std::memory_order_acquire)) {}
    PoisonMutex* owner_;
    int exceptions_;
    bool was_poisoned_;
  };

  Guard lock() {
    mutex_.lock();
    return Guard(this);
  }
  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace platform
