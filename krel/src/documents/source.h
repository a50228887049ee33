#pragma once
// Bounded reading of a document from a path or from borrowed bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The document's bytes: a buffer of our own (a path read), or a view of the
// caller's immutable bytes object, which outlives the call. Lanes that only
// read take the view; a lane that keeps the bytes takes them as a string,
// which copies borrowed bytes only then.
class DocumentBytes {
 public:
  DocumentBytes() = default;
  DocumentBytes(std::string owned) : owned_(std::move(owned)) {}
  static DocumentBytes borrowed(std::string_view data) {
    DocumentBytes b;
    b.borrowed_ = data;
    b.is_borrowed_ = true;
    return b;
  }
  std::string_view view() const { return is_borrowed_ ? borrowed_ : std::string_view(owned_); }
  std::size_t size() const { return view().size(); }
  std::string take() && { return is_borrowed_ ? std::string(borrowed_) : std::move(owned_); }
  friend bool operator==(const DocumentBytes& a, std::string_view b) { return a.view() == b; }

 private:
  std::string owned_;
  std::string_view borrowed_;
  bool is_borrowed_ = false;
};

struct SourceBytes {
  DocumentBytes bytes;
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
