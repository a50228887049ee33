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
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

}  // namespace krel::bindings
