#pragma once
// UTF-16 decoding (strict and replacing), validation, and the UTF-16 length
// of UTF-8 text: the answers of the host's utf-16 codecs without building
// Python objects. The decoder itself is the platform's.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/encoding/utf16.h"

namespace krel {

using platform::encoding::decode_utf16_core;
using platform::encoding::decode_utf16_replace;
using platform::encoding::Utf16ByteOrder;
using platform::encoding::Utf16DecodeError;
using platform::encoding::utf16_reason_text;
using platform::encoding::validate_utf16;

// 2 bytes per code point plus 2 per code point above U+FFFF; nothing when
// the unit count does not fit a signed 64-bit value.
std::optional<std::uint64_t> utf16_len_of_utf8(std::string_view utf8);

}  // namespace krel
