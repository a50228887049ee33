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

}  // namespace dovrel
