#pragma once
// The whole-stream reader's inner loop, beside parse_operation so that each
// record is read and built in the list without a call per operation.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf_kolim/content/parser.h"

namespace pdf_kolim::content_detail {

// Where a run of operations stopped: at the end of the stream; after the
// record that reached the operator cap (`cap`, the cap in force); or at the
// first byte of an operation that failed, whose attempt examined `examined`
// bytes.
struct OperationRun {
  enum class Stop : std::uint8_t { End, Cap, Failed };
  std::size_t at;
  Stop stop;
  std::size_t examined;
  std::uint64_t cap;
};

// Reads operation after operation from `stream` at `from` on, skipping the
// white space and comments between them, and appends each record to `out`.
OperationRun append_operations(std::string_view stream, std::size_t from, std::vector<Operator>& out);

}  // namespace pdf_kolim::content_detail
