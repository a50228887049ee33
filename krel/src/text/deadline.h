#pragma once
// Time budgets of the operations that take `deadline_ms`.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krel {

// Whole seconds and nanoseconds (below 1e9); the largest value never expires.
struct Budget {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  static constexpr Budget unbounded() { return {UINT64_MAX, 999'999'999}; }
  bool operator==(const Budget&) const = default;
};

// deadline_ms / 1000 seconds rounded to the nearest nanosecond (ties to
// even); negative, NaN, infinite or >= 2^64 s gives the unbounded budget.
Budget deadline_from_ms(double deadline_ms);

// What a core returns instead of its result once the budget is spent.
struct Expiry {
  double deadline_ms;
  double elapsed_ms;
};

// The deadline of one call: started when the work begins (lock released).
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline() = default;  // no deadline
  explicit Deadline(std::optional<double> deadline_ms)
      : deadline_ms_(deadline_ms), start_(deadline_ms ? Clock::now() : Clock::time_point{}) {}
  Deadline(std::optional<double> deadline_ms, Clock::time_point start) : deadline_ms_(deadline_ms), start_(start) {}

  bool limited() const { return deadline_ms_.has_value(); }
  std::optional<double> deadline_ms() const { return deadline_ms_; }
  Clock::time_point start() const { return start_; }
  // Expired exactly when the elapsed time exceeds the budget; no clock read
  // without a deadline.
  std::optional<Expiry> check() const { return deadline_ms_ ? check_at(Clock::now()) : std::nullopt; }
  std::optional<Expiry> check_at(Clock::time_point now) const;
  // start + budget, or nothing without a deadline or past the clock's range.
  std::optional<Clock::time_point> search_deadline() const;

 private:
  std::optional<double> deadline_ms_;
  Clock::time_point start_{};
};

// "elapsed E.EEEms > deadline_ms D.DDDms".
std::string format_elapsed_over(double elapsed_ms, double deadline_ms);
// "<scope> deadline exceeded: elapsed E.EEEms > deadline_ms D.DDDms".
std::string format_timeout(std::string_view scope, double elapsed_ms, double deadline_ms);
inline std::string format_timeout(std::string_view scope, const Expiry& e) {
  return format_timeout(scope, e.elapsed_ms, e.deadline_ms);
}

}  // namespace krel
