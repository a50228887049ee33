#pragma once
// Pauses the cyclic garbage collector while a result is built.
#include <cstdint>

#include "platform/py/glue.h"
#include "platform/py/python.h"

namespace krel::bindings {

// The new containers of a result form no cycles, and the collections their
// allocations would trigger only walk them again and again. Nested pauses
// leave the collector as the outermost one found it.
class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() != 0) {}
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;
  ~GcPause() { resume(); }

  // Gives the collector back as it was (before the lock is let go: other
  // threads never run with it paused by us), and takes it again.
  void resume() {
    if (was_enabled_) PyGC_Enable();
    was_enabled_ = false;
  }
  void pause_again() { was_enabled_ = PyGC_Disable() != 0; }

 private:
  bool was_enabled_;
};

// A result one call builds under the lock: the collector paused, and every
// so many values the lock let go for a moment (the objects being built are
// the call's alone, so nothing else can see them).
class PausedBuild {
 public:
  void value_made() {
    if (++values_ % kValuesPerTurn != 0) return;
    gc_.resume();
    { platform::py::GilRelease turn; }
    gc_.pause_again();
  }

 private:
  // Values between two chances for other threads to take the lock.
  static constexpr std::uint32_t kValuesPerTurn = 1u << 16;

  GcPause gc_;
  std::uint32_t values_ = 0;
};

}  // namespace krel::bindings
