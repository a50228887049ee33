#pragma once
// Uninitialised memory for a parsed part's text and tree. A large block is
// a mapping of its own; when it dies it waits in a process-wide cache of
// bounded size for the next large part, marked free for the system to take
// back under memory pressure. Reusing it costs no page faults and no
// zeroing, which for a 100 MB part took longer than the parse itself.
// Small blocks come from the ordinary allocator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dovrel {

class PageBlock {
 public:
  // From this size on a block gets a mapping of its own.
  static constexpr std::size_t kMappedFrom = std::size_t{2} << 20;
  // Mapped sizes are whole MiB, so blocks of nearly one size can be reused.
  static constexpr std::size_t kRounding = std::size_t{1} << 20;
  // Most memory the cache holds for later parts.
  static constexpr std::size_t kCachedBytes = std::size_t{256} << 20;

  PageBlock() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit PageBlock(std::size_t size) : size_(size) {
#if defined(__linux__)
    if (size >= kMappedFrom) {
      mapped_ = (size + kRounding - 1) / kRounding * kRounding;
      data_ = cache().take(mapped_);
      if (data_) return;
      void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      data_ = static_cast<std::byte*>(p);
      return;
    }
#endif
    data_ = static_cast<std::byte*>(::operator new(size));
  }
  ~PageBlock() { release(); }
  PageBlock(PageBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  PageBlock& operator=(PageBlock&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release() noexcept {
    if (!data_) return;
#if defined(__linux__)
    if (mapped_ > 0) {
      cache().give(data_, mapped_);
      data_ = nullptr;
      return;
    }
#endif
    ::operator delete(data_);
    data_ = nullptr;
  }

#if defined(__linux__)
  // Mappings of dead blocks, kept for reuse up to kCachedBytes.
  class Cache {
   public:
    // A kept mapping of at least `size` bytes and at most a quarter more;
    // `size` becomes its length.
    std::byte* take(std::size_t& size) {
      std::lock_guard lock(mutex_);
      std::size_t best = kept_.size();
      for (std::size_t i = 0; i < kept_.size(); ++i)
        if (kept_[i].size >= size && kept_[i].size <= size + size / 4 &&
            (best == kept_.size() || kept_[i].size < kept_[best].size))
          best = i;
      if (best == kept_.size()) return nullptr;
      std::byte* out = kept_[best].data;
      size = kept_[best].size;
      held_ -= size;
      kept_[best] = kept_.back();
      kept_.pop_back();
      return out;
    }
    void give(std::byte* data, std::size_t size) noexcept {
#ifdef MADV_FREE
      // The system may take the pages back under pressure; until it does,
      // reusing them costs nothing. Advised before another thread can take it.
      ::madvise(data, size, MADV_FREE);
#endif
      {
        std::lock_guard lock(mutex_);
        if (held_ + size <= kCachedBytes) {
          try {
            kept_.push_back({data, size});
            held_ += size;
            return;
          } catch (const std::bad_alloc&) {
          }
        }
      }
      ::munmap(data, size);
    }

   private:
    struct Kept {
      std::byte* data;
      std::size_t size;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t held_ = 0;
  };
  static Cache& cache() {
    static Cache* const kCache = new Cache();  // never destroyed: blocks may die at exit
    return *kCache;
  }
#endif

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // length of the own mapping, 0 for allocator memory
};

}  // namespace dovrel
