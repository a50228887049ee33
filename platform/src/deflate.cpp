#include "platform/deflate.h"

#include <libdeflate.h>

#include <memory>

namespace platform {

libdeflate_decompressor* thread_deflate_decompressor() {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  return d.get();
}

}  // namespace platform
