#pragma once
// The object parser: bytes to one Object (a direct object, an indirect
// reference "N G R", or a dictionary with the stream that follows it),
// returned with the input that remains. Lenient about truncated containers
// at the end of input, bare-word dictionary values and bad stream lengths;
// stream irregularities are logged and pushed as structured warnings.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "pdf_kolim/lexer.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

struct Parsed {
  Object object;
  std::string_view rest;
};
using ParseResult = std::expected<Parsed, ParseFailure>;

// Fails past limits::kMaxObjectNesting levels of arrays and dictionaries.
// Stream data that lies within `source` shares its buffer; any other is
// copied.
ParseResult parse_pdf_object(std::string_view input, const platform::SharedBytes* source = nullptr);

struct StreamData {
  std::string_view rest;  // after "endstream"
  platform::SharedBytes data;
};
// `input` starts right after the "stream" keyword.
std::expected<StreamData, ParseFailure> parse_stream_object(std::string_view input, const Dictionary& dict,
                                                            const platform::SharedBytes* source = nullptr);

// Escape processing of a literal string's raw content.
std::string unescape_literal_string(std::string_view raw);
// Hex string content to bytes (white space ignored, other non-hex digits
// count as 0, an odd last digit is a high nibble). Never fails.
std::string decode_hex_string(std::string_view raw);
// A copy without ASCII white space (HT LF FF CR SP).
std::string strip_whitespace_bytes(std::string_view bytes);

}  // namespace pdf_kolim
