#include "platform/thread.h"

#include <pthread.h>

#include <cerrno>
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
}  // namespace

int run_thread(std::size_t stack_size, const std::function<void()>& body) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc != 0) {
    pthread_attr_destroy(&attr);
    return rc;
  }
  pthread_t tid;
  rc = pthread_create(&tid, &attr, &trampoline, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return rc;
  pthread_join(tid, nullptr);
  return 0;
}
}  // namespace detail

}  // namespace platform
