#include "platform/log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform::log {
namespace detail {
std::atomic<int> g_max_level{0};
}

namespace {
std::mutex g_sink_mutex;
thread_local std::vector<std::string> t_spans;
std::shared_ptr<const Sink> g_sink;

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    default: return "OFF";
  }
}
}  // namespace

void set_max_level(Level level) { detail::g_max_level.store(static_cast<int>(level), std::memory_order_relaxed); }
Level max_level() { return static_cast<Level>(detail::g_max_level.load(std::memory_order_relaxed)); }

void set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(next);
}

Sink stderr_sink() {
  return [](const Record& r) {
    std::string line = r.message;
    for (const auto& f : r.fields) line += " " + f.name + "=" + f.value;
    std::string spans;
    for (const auto& s : r.spans) spans += s + ": ";
    std::fprintf(stderr, "[%s %.*s] %s%s\n", level_name(r.level), static_cast<int>(r.target.size()), r.target.data(),
                 spans.c_str(), line.c_str());
  };
}

void detail::emit(Level level, std::string_view target, std::string message) {
  emit(level, target, std::move(message), {});
}

void detail::emit(Level level, std::string_view target, std::string message, Fields fields) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (sink && *sink) (*sink)(Record{level, target, std::move(message), std::move(fields), t_spans});
}

Span::Span(Level level, std::string_view target, std::string_view name, Fields fields) {
  if (!enabled(level)) return;
  active_ = true;
  t_spans.emplace_back(name);
  detail::emit(level, target, "enter", std::move(fields));
}

Span::~Span() {
  if (active_) t_spans.pop_back();
}

const std::string* CaptureSink::Captured::field(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f.value;
  return nullptr;
}

struct CaptureSink::State {
  mutable std::mutex mutex;
  std::vector<CaptureSink::Captured> records;
  std::shared_ptr<const Sink> previous;
};

CaptureSink::CaptureSink(Level level) : state_(new State), previous_level_(max_level()) {
  {
    std::lock_guard lock(g_sink_mutex);
    state_->previous = g_sink;
  }
  State* st = state_;
  set_sink([st](const Record& r) {
    std::lock_guard lock(st->mutex);
    st->records.push_back(Captured{r.level, std::string(r.target), r.message, r.fields, r.spans});
  });
  set_max_level(level);
}

CaptureSink::~CaptureSink() {
  {
    std::lock_guard lock(g_sink_mutex);
    g_sink = state_->previous;
  }
  set_max_level(previous_level_);
  delete state_;
}

std::vector<CaptureSink::Captured> CaptureSink::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<std::string> CaptureSink::messages() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (const auto& r : state_->records) out.push_back(r.message);
  return out;
}

bool CaptureSink::contains(std::string_view needle) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& r : state_->records)
    if (r.message.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace platform::log
