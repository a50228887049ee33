#pragma once
// Content streams to Operator records: one operation at a time
// (parse_operation), a whole stream (parse_content_operations), the path
// scanner (parse_content_stream), the image reader (collect_image_operations)
// and inline images. Readers never fail as a whole: damaged bytes cost the
// operations they touch, and every reader stops with success at the
// operator cap, after 1,024 consecutive failures, or when the look-ahead
// budget of the stream is spent.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_kolim/object.h"
#include "pdf_kolim/operator.h"

namespace pdf_kolim {

inline constexpr std::uint64_t DEFAULT_MAX_OPS_PER_STREAM = 1'000'000;
inline constexpr std::size_t MAX_CONSECUTIVE_PARSE_ERRORS = 1024;

// Process-wide operator cap per content stream. A value below 1 stores 0
// (the default); returns the previous value, or -1 when it was 0.
std::int64_t set_max_ops_per_stream(std::int64_t value);
// The cap in force: the stored value, or DEFAULT_MAX_OPS_PER_STREAM for 0.
std::uint64_t max_ops_per_stream();

// Why one operation could not be read. `examined` is how many bytes from
// the operation's start the attempt looked at; attempts that ran to the end
// of the input (unterminated strings, operands without a keyword) examined
// all of it.
struct ContentParseError {
  std::size_t examined = 0;
};

struct ParsedOperation {
  std::string_view rest;
  Operator operation;
};
using OperationResult = std::expected<ParsedOperation, ContentParseError>;

// Reads exactly one operation (operands and keyword) from the front.
OperationResult parse_operation(std::string_view input);
// `input` starts right after "BI"; the rest starts after "EI".
OperationResult parse_inline_image(std::string_view input);
// The first i with white space at i, "EI" at i+1, and white space, a
// delimiter or the end at i+3.
std::optional<std::size_t> find_inline_image_end(std::string_view data);

// The bytes of operand `position` when it is a String.
std::optional<std::string_view> string_operand(std::span<const Object> operands, std::size_t position);
// A TJ array's strings and numbers; other elements are skipped.
std::vector<TextArrayElement> text_array_elements(std::span<const Object> elements);
// The Text pieces in order.
std::vector<std::string_view> text_array_strings(std::span<const TextArrayElement> elements);

// Bytes the failed look-aheads of one stream may examine in total:
// 8 times the stream's length plus 1 MiB. Unterminated strings, arrays,
// dictionaries and inline images make every reader retry one byte later and
// look to the end again, which would be quadratic.
class LookaheadBudget {
 public:
  explicit LookaheadBudget(std::size_t stream_length)
      : total_(8 * static_cast<std::uint64_t>(stream_length) + 1'048'576), left_(total_) {}
  // Charges a failed look-ahead; false once the budget is spent.
  bool charge(std::size_t bytes) {
    if (bytes >= left_) {
      left_ = 0;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  bool spent() const { return left_ == 0; }
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_;
  std::uint64_t left_;
};

// The whole stream, in order.
std::vector<Operator> parse_content_operations(std::string_view stream);
// Paths, colours and line styles for path extraction: text objects are
// skipped whole, text and colour-space operators ignored.
std::vector<Operator> parse_content_stream(std::string_view stream);
// The same operations handed over one by one as they are read.
void for_each_path_operation(std::string_view stream, const std::function<void(Operator&&)>& take);
// Operations for image collection: text objects skipped, inline images kept.
std::vector<Operator> collect_image_operations(std::string_view stream);

// Reader internals shared with dispatch and tests.
namespace content_detail {
inline constexpr std::string_view kParserTarget = "pdf_kolim::content::parser";
// NUL HT LF FF CR SP. Inline: the scanners ask for every byte.
inline bool is_white(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
// HT LF FF CR SP.
inline bool is_w(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
// NUL, W and the delimiters % ( ) / < > [ ] { }.
inline bool is_delimiter_or_white(unsigned char c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}': return true;
    default: return is_white(c);
  }
}
// The position after a literal string opened at `open` (nesting counted,
// a backslash taking the next byte), or npos when it is not closed.
std::size_t skip_literal_string(std::string_view s, std::size_t open);
// The rest after the ET of a text object (input starts after BT); none
// without one.
std::optional<std::string_view> skip_text_object(std::string_view input);
// The first `n` numbers of the operand text (split at W bytes).
bool parse_numbers(std::string_view text, std::size_t n, float* out);
// The log line and the structured warning of the operator cap.
void report_operator_cap(std::uint64_t cap);
void report_consecutive_errors(std::size_t remaining);
void report_budget_spent(const LookaheadBudget& budget, std::size_t remaining);
}  // namespace content_detail

}  // namespace pdf_kolim
