#pragma once
// Reading ZIP archives held in memory (libzip underneath). The archive reads
// the caller's bytes in place; they must outlive the reader. Size policy is
// the caller's: the reader reports declared sizes and inflates no more than
// it is asked to.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::zip {

struct ZipError {
  std::string text;  // libzip's message, e.g. "Not a zip archive"
};

struct EntryStat {
  std::string_view name;                         // as listed; lives as long as the reader
  std::optional<std::uint64_t> size;             // declared uncompressed size
  std::optional<std::uint64_t> compressed_size;  // declared stored size
};

class ZipReader {
 public:
  static std::expected<ZipReader, ZipError> open(std::string_view bytes);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  std::uint64_t entry_count() const;
  // The index of the entry named exactly `name` (the first one when the
  // directory lists the name twice); nullopt when there is none.
  std::expected<std::optional<std::uint64_t>, ZipError> locate(std::string_view name);
  std::expected<EntryStat, ZipError> stat(std::uint64_t index);
  // The entry's inflated bytes from the start, stopping after `max_bytes`
  // (so a caller that wants to see an overrun asks for its cap plus one).
  // `size_hint` only sizes the first allocation.
  std::expected<std::string, ZipError> read(std::uint64_t index, std::uint64_t max_bytes, std::uint64_t size_hint = 0);

 private:
  struct Archive;
  explicit ZipReader(std::unique_ptr<Archive> archive);
  std::unique_ptr<Archive> archive_;
};

}  // namespace platform::zip
