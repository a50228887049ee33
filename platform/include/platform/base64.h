#pragma once
// Standard padded Base64 (RFC 4648 section 4) encoding, shared by the data
// URIs of every converter and the toolkit's encoder.
#include <string>
#include <string_view>

namespace platform {

// Throws std::length_error when the output size would overflow.
std::string base64_encode(std::string_view bytes);

}  // namespace platform
