#pragma once
// The strict JSON reader: one value by the JSON grammar, plus the words
// NaN, Infinity and -Infinity; repeated object keys keep the first position
// and the last value; an unpaired surrogate escape reads as U+FFFD; nesting
// is limited. It fails silently: a value or nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace platform::json {

// Open arrays and objects a strict read accepts.
inline constexpr std::size_t kStrictMaxDepth = 200;

// `bytes` is UTF-8 (string content is copied as it stands, so only valid
// input gives valid String values).
struct StrictJsonReader {
  std::string_view bytes;
  std::size_t position = 0;  // byte index of the next byte to read
  std::size_t depth = 0;     // open arrays and objects; callers start at 0
  // Where the value's texts and blocks go, when given (it must outlive the
  // value); else the heap.
  JsonArena* arena = nullptr;
  // Set by a read that met NaN, an infinity (written or out of range) or an
  // integer beyond 64 bits; callers start at false.
  bool odd_numbers = false;
};

// JSON white space: space, tab, line feed, carriage return.
constexpr bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline std::size_t skip_json_whitespace(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_whitespace(text[pos])) ++pos;
  return pos;
}

// Reads one value starting exactly at the reader's position and leaves the
// position just after it (trailing white space is not skipped). On failure
// the position is unspecified.
std::optional<JsonValue> parse_strict_json(StrictJsonReader& reader);

// The body of a string after its opening quotation mark, through the
// closing one.
std::optional<std::string> parse_strict_string(StrictJsonReader& reader);

// Four hexadecimal digits (either case) of a \u escape.
std::optional<std::uint16_t> parse_strict_hex4(StrictJsonReader& reader);

struct StrictDecoded {
  JsonValue value;
  std::size_t characters;  // from the offset to the end of the value
};

// Skips `character_offset` characters (Unicode scalar values) of `text`,
// then JSON white space, and reads one value with a fresh reader. The count
// runs from the offset to the end of the value, white space included, in
// characters, not bytes.
std::optional<StrictDecoded> strict_decode_at(std::string_view text, std::size_t character_offset);

}  // namespace platform::json
