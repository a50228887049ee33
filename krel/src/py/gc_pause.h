#pragma once
// Pauses the cyclic garbage collector while a result is built.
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

}  // namespace krel::bindings
