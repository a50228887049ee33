#pragma once
// One libdeflate decompressor per thread, made on first use and freed with
// the thread: whole-buffer inflates reuse it instead of setting up a state
// per stream. Null when it could not be made; callers then take their
// incremental path.
struct libdeflate_decompressor;

namespace platform {

libdeflate_decompressor* thread_deflate_decompressor();

}  // namespace platform
