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
    std::fprintf(stderr, "[%s %.*s] %s\n", level_name(r.level), static_cast<int>(r.target.size()), r.target.data(),
                 r.message.c_str());
  };
}

void detail::emit(Level level, std::string_view target, std::string message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (sink && *sink) (*sink)(Record{level, target, std::move(message)});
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
    st->records.push_back(Captured{r.level, std::string(r.target), r.message});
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
