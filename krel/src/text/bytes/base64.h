#pragma once
// Standard Base64 (RFC 4648 section 4): the padded encoder and the strict /
// lenient decoder whose failures carry the host's binascii messages.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace krel {

std::string b64_encode(std::string_view raw);

enum class B64Error {
  leading_padding,
  excess_padding,
  non_alphabet,
  discontinuous_padding,
  data_after_padding,
  invalid_length,
  incorrect_padding,
};

struct B64Failure {
  B64Error kind;
  std::size_t count = 0;  // data characters, for invalid_length
};

// `ascii` holds only bytes below 0x80 (the binding checks first).
std::expected<std::string, B64Failure> b64_decode_core(std::string_view ascii, bool strict);
std::string b64_error_message(const B64Failure& failure);

// Whether any byte is 0x80 or above (64 bytes per step).
bool has_non_ascii(std::string_view bytes);

}  // namespace krel
