#pragma once
// Bounded reading of a document from a path or from borrowed bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "documents/errors.h"
#include "documents/format.h"

namespace krel::documents {

struct PathSource {
  std::string path;  // UTF-8 text as given
};
struct DataSource {
  std::string_view data;  // borrowed from an immutable bytes object
};
using Source = std::variant<PathSource, DataSource>;

struct SourceBytes {
  std::string bytes;
  std::optional<std::string> path_text;
};

// "12 bytes" below 0.1 MiB, else "32.0 MiB" (one decimal, ties to even).
std::string size_text(std::uint64_t n);

// The refusal of input past the PDF lane's backstop when no max_bytes is
// given; data= input meets it as path reads do.
std::string pdf_backstop_message();

std::optional<std::string> check_max_bytes_ceiling(std::optional<std::uint64_t> budget, bool is_directory,
                                                   std::uint64_t size);

// Appends from `fd` until the buffer holds more than `limit` bytes (true:
// exceeded) or the file ends (false). The buffer never holds more than
// limit + 1 bytes: it is sized once from `size_hint` (the file's checked
// size) and grows in bounded steps only if the file turns out longer.
std::expected<bool, IoError> read_handle_bounded(int fd, std::string& buffer, std::uint64_t limit,
                                                 std::uint64_t size_hint);

std::expected<SourceBytes, SourceFailure> open_document_source(const Source& source,
                                                               std::optional<std::uint64_t> budget,
                                                               std::optional<std::string_view> format_name,
                                                               Backend backend);

}  // namespace krel::documents
