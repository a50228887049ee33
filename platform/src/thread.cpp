#include "platform/thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <vector>
#include <stdexcept>
#include <system_error>

namespace platform {

std::optional<std::string> panic_text(const std::exception_ptr& panic) {
  if (!panic) return std::nullopt;
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}

namespace detail {
namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

// Stacks of finished workers, kept for the next worker of the same size:
// mapping a large stack (with its guard page) for every call, unmapping it
// after, and faulting its pages in anew costs more than the whole work of
// a small document.
constexpr std::size_t kCachedStacks = 4;
// The top of a returned stack (where every call's frames are) stays
// resident; the rest is given back to the system.
constexpr std::size_t kResidentTop = std::size_t{1} << 20;

struct Stack {
  char* mapping = nullptr;  // guard page first, then the stack
  std::size_t guard = 0;
  std::size_t size = 0;
};

std::mutex g_stacks_mutex;
std::vector<Stack> g_stacks;

int map_stack(std::size_t size, Stack& out) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size > (std::numeric_limits<std::size_t>::max() - 2 * page)) return ENOMEM;
  size = (size + page - 1) / page * page;
  void* p = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                 -1, 0);
  if (p == MAP_FAILED) return errno;
  if (mprotect(p, page, PROT_NONE) != 0) {
    const int err = errno;
    munmap(p, size + page);
    return err;
  }
  out = Stack{static_cast<char*>(p), page, size};
  return 0;
}

int take_stack(std::size_t size, Stack& out) {
  {
    std::lock_guard lock(g_stacks_mutex);
    for (auto it = g_stacks.begin(); it != g_stacks.end(); ++it) {
      if (it->size == size || (it->size > size && it->size - size < it->guard)) {
        out = *it;
        g_stacks.erase(it);
        return 0;
      }
    }
  }
  return map_stack(size, out);
}

void give_back(const Stack& stack) {
  if (stack.size > kResidentTop) madvise(stack.mapping + stack.guard, stack.size - kResidentTop, MADV_DONTNEED);
  {
    std::lock_guard lock(g_stacks_mutex);
    if (g_stacks.size() < kCachedStacks) {
      g_stacks.push_back(stack);
      return;
    }
  }
  munmap(stack.mapping, stack.size + stack.guard);
}
}  // namespace

int run_thread(std::size_t stack_size, const std::function<void()>& body) {
  Stack stack;
  int rc = take_stack(stack_size, stack);
  if (rc != 0) return rc;
  pthread_attr_t attr;
  rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstack(&attr, stack.mapping + stack.guard, stack.size);
    if (rc == 0) {
      pthread_t tid;
      rc = pthread_create(&tid, &attr, &trampoline, const_cast<std::function<void()>*>(&body));
      if (rc == 0) pthread_join(tid, nullptr);
    }
    pthread_attr_destroy(&attr);
  }
  give_back(stack);
  return rc;
}
}  // namespace detail

}  // namespace platform
