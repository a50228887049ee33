/*
 * Looks up, inflates and caches archive entries, and parses them as XML on request. Every read
 * goes through read_entry_capped, which keeps the cache and the running total of inflated bytes.
 * The lenient readers built on it turn damage into absence with a warning but pass resource limits
 * on, while the strict one reports both damage and absence as errors.
 */
#include "package/archive.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/log.h"

namespace dovrel {
namespace {

constexpr std::string_view kTarget = "dovrel::package::archive";

}  // namespace

DocResult<Package> Package::open(std::string_view bytes) {
  auto archive = platform::zip::ZipReader::open(bytes);
  if (!archive) return std::unexpected(DocError::malformed("not a readable zip archive: " + archive.error().text));
  const std::uint64_t count = archive->entry_count();
  if (count > limits::kMaxEntryCount.value)
    return std::unexpected(
        DocError::resource_limit(limits::kMaxEntryCount, fmt::format("archive contains {} entries", count)));
  return Package(std::move(*archive));
}

DocResult<std::optional<platform::SharedBytes>> Package::read_entry_capped(std::string_view requested) {
  // Only the view is shortened: "/a/b.xml" is looked up, and named in errors, as "a/b.xml".
  std::string_view name = requested;
  while (name.starts_with('/')) name.remove_prefix(1);
  auto index = archive_.locate(name);
  // Two layers: the outer result fails when the look-up itself fails, the inner optional is empty
  // when no entry has that name.
  if (!index)
    return std::unexpected(
        DocError::malformed_in(std::string(name), "unreadable archive entry: " + index.error().text));
  if (!*index) return std::nullopt;
  if (cache_.empty()) cache_.resize(static_cast<std::size_t>(archive_.entry_count()));
  // The directory's indices lie below its count; anything else goes uncached.
  std::optional<platform::SharedBytes>* const slot = **index < cache_.size() ? &cache_[**index] : nullptr;
  // A hit returns before the budget is touched, so reading an entry again adds nothing to
  // inflated_total_.
  if (slot && *slot) return **slot;
  auto stat = archive_.stat(**index);
  if (!stat)
    return std::unexpected(DocError::malformed_in(std::string(name), "unreadable archive entry: " + stat.error().text));
  // An entry without a declared size counts as 0 and passes this check; the bytes really inflated
  // are measured below in either case.
  const std::uint64_t declared = stat->size.value_or(0);
  if (declared > limits::kMaxEntryBytes.value)
    return std::unexpected(DocError::resource_limit(limits::kMaxEntryBytes,
                                                    fmt::format("{} declares {} decompressed bytes", name, declared)));

  const std::uint64_t total_cap = limits::kMaxTotalBytes.value;
  // The comparison keeps the unsigned subtraction from wrapping. With a total cap of 100, an entry
  // cap of 40 and 70 bytes already inflated, 30 remain, the allowance is 30 and the read may give
  // up to 31 bytes.
  const std::uint64_t remaining = inflated_total_ >= total_cap ? 0 : total_cap - inflated_total_;
  const std::uint64_t allowance = std::min(remaining, limits::kMaxEntryBytes.value);
  // One byte past the allowance tells an overrun from an exact fit; the
  // declared size only sizes the buffer.
  auto bytes = archive_.read(**index, allowance + 1, declared);
  if (!bytes)
    return std::unexpected(DocError::malformed_in(std::string(name), "corrupt archive entry: " + bytes.error().text));
  if (bytes->size() > allowance) {
    // Names the limit that set the allowance: with at least a full entry cap remaining it was the
    // entry's own, otherwise the archive's total.
    if (remaining >= limits::kMaxEntryBytes.value)
      return std::unexpected(
          DocError::resource_limit(limits::kMaxEntryBytes, fmt::format("{} exceeds the decompression cap", name)));
    return std::unexpected(DocError::resource_limit(
        limits::kMaxTotalBytes, fmt::format("{} exceeds the archive's remaining decompression budget", name)));
  }
  // Reached only on success: a failed read is neither charged nor cached, and the next call tries
  // it again.
  inflated_total_ += bytes->size();
  platform::SharedBytes shared(std::move(*bytes));
  if (slot) *slot = shared;
  return shared;
}

DocResult<std::optional<platform::SharedBytes>> Package::read_entry(std::string_view name) {
  auto read = read_entry_capped(name);
  // Success covers an absent entry too, so only errors other than a limit reach the warning.
  if (read || read.error().is<DocError::ResourceLimit>()) return read;
  LOG_WARN(kTarget, "skipping unreadable part {}: {}", name, read.error().display());
  return std::nullopt;
}

DocResult<std::optional<XmlElement>> Package::read_xml_part(std::string_view name) {
  static const XmlPruning kWhole;
  return read_xml_part(name, kWhole);
}

DocResult<std::optional<XmlElement>> Package::read_xml_part(std::string_view name, const XmlPruning& pruning) {
  auto bytes = read_entry(name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::nullopt;
  auto parsed = [&]() -> DocResult<XmlElement> {
    if (pruning.skip.empty()) return parse_xml(**bytes);
    auto pruned = parse_xml_pruned(**bytes, pruning);
    if (!pruned) return std::unexpected(std::move(pruned.error()));
    // The pruned parse can succeed without giving a tree; the part is then parsed whole.
    if (*pruned) return std::move(**pruned);
    return parse_xml(**bytes);
  }();
  if (parsed) return std::optional<XmlElement>(std::move(*parsed));
  if (parsed.error().is<DocError::ResourceLimit>()) return std::unexpected(std::move(parsed.error()));
  LOG_WARN(kTarget, "skipping corrupt part {}: {}", name, parsed.error().display());
  return std::nullopt;
}

DocResult<XmlElement> Package::read_xml_part_strict(std::string_view name) {
  // Skips read_entry, which would turn a damaged main part into a missing one.
  auto bytes = read_entry_capped(name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::unexpected(DocError::missing_part(std::string(name)));
  return parse_xml(**bytes);
}

bool Package::has_entry(std::string_view name) {
  auto index = archive_.locate(name);
  // A failed look-up also gives false. The name is used as it stands, leading "/" included.
  return index && index->has_value();
}

std::vector<std::string> Package::entry_names() {
  std::vector<std::string> names;
  const std::uint64_t count = archive_.entry_count();
  names.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto stat = archive_.stat(i);
    // Entries whose stat fails are left out, so the result can be shorter than entry_count() and a
    // position in it need not be an entry index.
    if (stat) names.emplace_back(stat->name);
  }
  return names;
}

}  // namespace dovrel
