#pragma once
// The character encodings of the WHATWG Encoding Standard, found by their
// labels, and their decoders to UTF-8 (malformed input becomes U+FFFD).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::encoding {

enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};
inline constexpr std::size_t kEncodingCount = 40;

// The encoding a label names: ASCII white space around it is ignored and
// letters compare without case ("  Latin1 " is windows-1252).
std::optional<Encoding> encoding_for_label(std::string_view label);

// The standard's name of the encoding ("windows-1252", "Shift_JIS").
std::string_view encoding_name(Encoding e);

// Decodes `bytes` to UTF-8. A byte-order mark is not looked for: callers
// that honour one strip it first.
std::string decode_to_utf8(Encoding e, std::string_view bytes);

}  // namespace platform::encoding
