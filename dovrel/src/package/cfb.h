#pragma once
// Whole streams of a compound file (Word, Excel and PowerPoint 97), read
// into memory under the per-stream cap.
#include <string>
#include <string_view>

#include "dovrel/error.h"
#include "platform/cfb/compound_file.h"

namespace dovrel {

// The stream at `name` (a "/"-separated path, e.g. "WordDocument" or
// "ObjectPool/_1/Workbook"). MissingPart when there is no such stream;
// max_entry_bytes past 128 MiB. A stream whose sector chain runs short
// yields the bytes found, with a warning.
DocResult<std::string> read_cfb_stream(const platform::cfb::CompoundFile& file, std::string_view name);

// The same bytes, in place in the file when its sectors lie in one piece
// (no copy of a large stream), else read into `storage`.
DocResult<std::string_view> read_cfb_stream_in_place(const platform::cfb::CompoundFile& file, std::string_view name,
                                                     std::string& storage);

}  // namespace dovrel
