/*
 * Turns a millisecond budget into whole seconds and nanoseconds and tests elapsed steady-clock
 * time against it. The expiry check and the absolute search deadline go through the same
 * conversion, so they agree on rounding and on which inputs mean no limit. The formatters word the
 * resulting timeout.
 */
#include "text/deadline.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace krel {

Budget deadline_from_ms(double deadline_ms) {
  const double s = deadline_ms / 1000.0;
  // The negated test also catches NaN, for which s >= 0.0 is false.
  if (!(s >= 0.0) || std::isinf(s) || s >= 18446744073709551616.0) return Budget::unbounded();
  if (s == 0.0) return {};
  // s = m * 2^e exactly; total nanoseconds = m * 1e9 * 2^e, rounded half to even.
  int e = 0;
  double frac = std::frexp(s, &e);  // s = frac * 2^e, frac in [0.5, 1)
  // For 1500 ms, s is 1.5, frac 0.75 and e 1; m becomes 0.75 * 2^53 and e -52, giving total
  // 1,500,000,000 and so 1 s and 500,000,000 ns.
  auto m = static_cast<unsigned __int128>(std::ldexp(frac, 53));
  e -= 53;
  unsigned __int128 num = m * 1'000'000'000u;  // < 2^83
  unsigned __int128 total;
  if (e >= 0) {
    total = num << e;  // s < 2^64, so this stays below 2^94
  } else {
    const int sh = -e;
    // Shifts of 128 or more would be undefined on this type, so tiny values leave before the
    // shift.
    if (sh >= 100) {
      total = 0;  // far below half a nanosecond
    } else {
      total = num >> sh;
      unsigned __int128 rem = num - (total << sh);
      unsigned __int128 half = static_cast<unsigned __int128>(1) << (sh - 1);
      if (rem > half || (rem == half && (total & 1))) ++total;
    }
  }
  unsigned __int128 secs = total / 1'000'000'000u;
  if (secs > UINT64_MAX) return Budget::unbounded();
  return {static_cast<std::uint64_t>(secs), static_cast<std::uint32_t>(total % 1'000'000'000u)};
}

std::optional<Expiry> Deadline::check_at(Clock::time_point now) const {
  if (!deadline_ms_) return std::nullopt;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (ns < 0) ns = 0;
  const std::uint64_t el_secs = static_cast<std::uint64_t>(ns) / 1'000'000'000u;
  const std::uint32_t el_nanos = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns) % 1'000'000'000u);
  const Budget b = deadline_from_ms(*deadline_ms_);
  // Strict at the nanosecond: elapsed time equal to the budget has not expired, so a zero budget
  // needs at least 1 ns to pass.
  const bool expired = el_secs > b.secs || (el_secs == b.secs && el_nanos > b.nanos);
  if (!expired) return std::nullopt;
  const double elapsed_ms = (static_cast<double>(el_nanos) / 1e9 + static_cast<double>(el_secs)) * 1000.0;
  return Expiry{*deadline_ms_, elapsed_ms};
}

std::optional<Deadline::Clock::time_point> Deadline::search_deadline() const {
  if (!deadline_ms_) return std::nullopt;
  const Budget b = deadline_from_ms(*deadline_ms_);
  using std::chrono::nanoseconds;
  const auto since = start_.time_since_epoch();
  const auto room = Clock::duration::max() - since;
  const auto room_ns = std::chrono::duration_cast<nanoseconds>(room).count();
  // Compare in 128 bits: the budget may exceed the clock's whole range.
  const __int128 want = static_cast<__int128>(b.secs) * 1'000'000'000 + b.nanos;
  // A deadline past the clock's range becomes none, as for an unlimited call; after this test want
  // fits the 64-bit cast below.
  if (want > room_ns) return std::nullopt;
  return start_ + std::chrono::duration_cast<Clock::duration>(nanoseconds(static_cast<std::int64_t>(want)));
}

std::string format_elapsed_over(double elapsed_ms, double deadline_ms) {
  // fmt's fixed precision is correctly rounded from the exact binary value.
  return fmt::format("elapsed {:.3f}ms > deadline_ms {:.3f}ms", elapsed_ms, deadline_ms);
}

std::string format_timeout(std::string_view scope, double elapsed_ms, double deadline_ms) {
  return fmt::format("{} deadline exceeded: {}", scope, format_elapsed_over(elapsed_ms, deadline_ms));
}

}  // namespace krel
