#pragma once
// Workers with a chosen stack size: the call runs `fn` on a new thread,
// waits for it, and hands back its result. An exception escaping `fn` is
// carried back instead of ending the process.
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <system_error>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

struct WorkerFailure {
  // Set when the thread could not be started (errno value and system text).
  int spawn_errno = 0;
  std::string spawn_error;
  // Set when the body ended by an escaping exception.
  std::exception_ptr panic;
  bool spawn_failed() const { return spawn_errno != 0; }
};

// Text of an escaping exception: what() of std::exception, or nullopt.
std::optional<std::string> panic_text(const std::exception_ptr& panic);

namespace detail {
// Runs `body` on a new thread with `stack_size` bytes of stack and joins it.
// Returns 0, or the errno of the failed thread creation.
int run_thread(std::size_t stack_size, const std::function<void()>& body);
}  // namespace detail

template <typename F>
auto run_with_stack(std::size_t stack_size, F&& fn) -> std::expected<std::invoke_result_t<F&>, WorkerFailure> {
  using R = std::invoke_result_t<F&>;
  std::optional<R> result;
  std::exception_ptr panic;
  int err = detail::run_thread(stack_size, [&] {
    try {
      result.emplace(fn());
    } catch (...) {
      panic = std::current_exception();
    }
  });
  if (err != 0) {
    WorkerFailure f;
    f.spawn_errno = err;
    f.spawn_error = std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
    return std::unexpected(std::move(f));
  }
  if (panic) {
    WorkerFailure f;
    f.panic = panic;
    return std::unexpected(std::move(f));
  }
  return std::move(*result);
}

}  // namespace platform
