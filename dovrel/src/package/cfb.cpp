/*
 * Reads a named stream of a compound file under the per-entry byte limit, as an owned string or as
 * a view. The view form tries an in-place read first and falls back to the copying form, which
 * then decides on errors, limits and truncation.
 */
#include "package/cfb.h"

#include <fmt/format.h>

#include "platform/log.h"

namespace dovrel {
namespace {

constexpr std::string_view kTarget = "dovrel::package::cfb";

}  // namespace

DocResult<std::string> read_cfb_stream(const platform::cfb::CompoundFile& file, std::string_view name) {
  const platform::cfb::Entry* entry = file.find(name);
  if (!entry || entry->kind != platform::cfb::EntryKind::Stream)
    return std::unexpected(DocError::missing_part(std::string(name)));
  const std::uint64_t cap = limits::kMaxEntryBytes.value;
  // Asking for one byte past the cap tells a stream that exceeds it from one that fits exactly.
  platform::cfb::StreamData data = file.read(*entry, cap + 1);
  if (data.bytes.size() > cap)
    return std::unexpected(
        DocError::resource_limit(limits::kMaxEntryBytes, fmt::format("{} stream exceeds the read cap", name)));
  // Readers prefer a damaged stream's first bytes to nothing.
  if (data.bytes.size() < data.declared_size)
    LOG_WARN(kTarget, "compound-file stream {} is truncated: {} of {} bytes", name, data.bytes.size(),
             data.declared_size);
  return std::move(data.bytes);
}

// `storage` is written only on the fallback path; the returned view then points into it, so the
// caller must keep it alive and unchanged while using the view.
DocResult<std::string_view> read_cfb_stream_in_place(const platform::cfb::CompoundFile& file, std::string_view name,
                                                     std::string& storage) {
  const platform::cfb::Entry* entry = file.find(name);
  if (entry && entry->kind == platform::cfb::EntryKind::Stream && entry->size <= limits::kMaxEntryBytes.value) {
    if (auto bytes = file.read_in_place(*entry, entry->size)) return *bytes;
  }
  auto read = read_cfb_stream(file, name);
  if (!read) return std::unexpected(std::move(read.error()));
  storage = std::move(*read);
  return std::string_view(storage);
}

}  // namespace dovrel
