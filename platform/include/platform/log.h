#pragma once
// Logging facade: records carry a target named after the module path
// ("pdf_kolim::document") and a level; the level is tested before any
// formatting happens, so disabled logging costs one atomic load.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace platform::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A named value attached to a record or a span ("output_len" = "42").
struct Field {
  std::string name;
  std::string value;
};
using Fields = std::vector<Field>;

struct Record {
  Level level;
  std::string_view target;
  std::string message;
  Fields fields = {};
  // Names of the spans open on the emitting thread, outermost first.
  std::vector<std::string> spans = {};
};

using Sink = std::function<void(const Record&)>;

namespace detail {
extern std::atomic<int> g_max_level;
void emit(Level level, std::string_view target, std::string message);
void emit(Level level, std::string_view target, std::string message, Fields fields);
}  // namespace detail

// Nothing is emitted until a sink is installed and the level raised.
void set_max_level(Level level);
Level max_level();
inline bool enabled(Level level) {
  return static_cast<int>(level) <= detail::g_max_level.load(std::memory_order_relaxed);
}
// Replaces the process-wide sink; an empty sink drops records.
void set_sink(Sink sink);
// Writes "[LEVEL target] message" lines to standard error.
Sink stderr_sink();

// Collects every record emitted while it lives (all threads), raising the
// level to `level` and restoring the previous level and sink afterwards.
class CaptureSink {
 public:
  explicit CaptureSink(Level level = Level::Trace);
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;
  struct Captured {
    Level level;
    std::string target;
    std::string message;
    Fields fields;
    std::vector<std::string> spans;
    // The value of the named field; none when the record has no such field.
    const std::string* field(std::string_view name) const;
  };
  std::vector<Captured> records() const;
  // Messages only, for compact assertions.
  std::vector<std::string> messages() const;
  bool contains(std::string_view needle) const;

 private:
  struct State;
  State* state_;
  Level previous_level_;
};

// A span: records emitted on this thread while it lives carry its name.
// Entering it emits one record at its level (message "enter", with the
// span's fields) when that level is enabled; nothing is kept otherwise.
class Span {
 public:
  Span(Level level, std::string_view target, std::string_view name, Fields fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  bool active_ = false;
};

// A record with named fields; the level is tested before it is emitted.
inline void write_fields(Level level, std::string_view target, std::string message, Fields fields) {
  if (!enabled(level)) return;
  detail::emit(level, target, std::move(message), std::move(fields));
}

template <typename... Args>
inline void write(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (!enabled(level)) return;
  detail::emit(level, target, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace platform::log

#define PLATFORM_LOG(level, target, ...)                                   \
  do {                                                                     \
    if (::platform::log::enabled(level))                                   \
      ::platform::log::detail::emit(level, target, ::fmt::format(__VA_ARGS__)); \
  } while (0)
#define LOG_ERROR(target, ...) PLATFORM_LOG(::platform::log::Level::Error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) PLATFORM_LOG(::platform::log::Level::Warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) PLATFORM_LOG(::platform::log::Level::Info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) PLATFORM_LOG(::platform::log::Level::Debug, target, __VA_ARGS__)
#define LOG_TRACE(target, ...) PLATFORM_LOG(::platform::log::Level::Trace, target, __VA_ARGS__)
