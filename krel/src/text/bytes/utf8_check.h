#pragma once
// UTF-8 validity: the verdict with the error's place (for decode errors)
// and a fast yes/no check for long inputs.
#include <cstddef>
#include <string_view>

namespace krel {

struct Utf8Verdict {
  bool valid;
  std::size_t valid_up_to;  // length of the valid prefix
  bool truncated;           // the input ended inside a sequence
  std::size_t error_len;    // the maximal ill-formed subsequence otherwise
};

Utf8Verdict utf8_verdict(std::string_view bytes);

// Whether the whole input is well-formed UTF-8: vectorised from 64 bytes
// on, scalar below.
bool utf8_is_valid(std::string_view bytes);
bool utf8_is_valid_scalar(std::string_view bytes);
// The 64-byte ASCII lane with the scalar walker (processors without AVX2).
bool utf8_is_valid_without_vectors(std::string_view bytes);

}  // namespace krel
