#pragma once
// The two fast readers of streaming content. Outside text objects
// skip_graphics_operations walks the bytes without building operators and
// stops only where text extraction has work; inside text objects
// parse_text_object_operation reads the text, colour and common state
// operators with a fixed store of eight operands and answers "not handled"
// (nullopt) for everything else, which parse_operation then reads.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/operator.h"

namespace pdf_kolim {

// The answer of skip_graphics_operations. Positions are offsets into the
// scanned input.
struct ScanStep {
  enum class Kind : std::uint8_t {
    StreamEnd,         // input used up (an unclosed q block is dropped)
    TextObjectStart,   // BT; `rest` after it
    InlineImageStart,  // BI; `rest` after it
    Dispatch,          // `operation` (Q or cm) ready; `rest` after the keyword
    ParseAt,           // parse from `at` (to the end); on failure go on at `rest`
    ReparseBlock,      // re-read the skipped block from `at` up to `rest`, then go on at `rest`
    TooManyErrors,     // the failure counter passed 1,023; `rest` after the last byte looked at
    BudgetSpent,       // the look-ahead budget ran out; `rest` where the scan stopped
  };
  Kind kind = Kind::StreamEnd;
  std::size_t at = 0;
  std::size_t rest = 0;
  std::optional<Operator> operation;
};

// One step over `input` (outside a text object). `failures` is shared with
// the caller's count of consecutive failed parses.
ScanStep skip_graphics_operations(std::string_view input, std::size_t& failures, LookaheadBudget& budget);

// One operation inside a text object, or nullopt (not handled).
std::optional<ParsedOperation> parse_text_object_operation(std::string_view input);

// A literal string whose "(" is at `open`: its bytes (escapes resolved) and
// the position after its ")"; none when unterminated.
std::optional<std::pair<std::string, std::size_t>> read_literal_string(std::string_view input, std::size_t open);
// A hex string whose "<" is at `open`; none when no ">" follows.
std::optional<std::pair<std::string, std::size_t>> read_hex_string(std::string_view input, std::size_t open);

bool is_color_operator(std::string_view keyword);
bool is_skippable_graphics_operator(std::string_view keyword);

}  // namespace pdf_kolim
