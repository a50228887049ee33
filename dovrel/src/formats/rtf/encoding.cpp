/*
 * Turns the numbers RTF uses for code pages and font charsets into an Encoding, and raw document
 * bytes into UTF-8. The header pass stores what the two lookups give in its tables, then hands an
 * encoding to decode_rtf_bytes for style names and label text. No state is kept between calls.
 */
#include "formats/rtf/state.h"
#include "platform/encoding/utf16.h"

namespace dovrel::rtf {

Encoding encoding_of_ansicpg(std::int32_t code_page) {
  switch (code_page) {
    case 874: return Encoding::Windows874;
    case 1250: return Encoding::Windows1250;
    case 1251: return Encoding::Windows1251;
    case 1253: return Encoding::Windows1253;
    case 1254: return Encoding::Windows1254;
    case 1255: return Encoding::Windows1255;
    case 1256: return Encoding::Windows1256;
    case 1257: return Encoding::Windows1257;
    case 1258: return Encoding::Windows1258;
    case 932: return Encoding::ShiftJis;
    case 936: return Encoding::Gbk;
    case 949: return Encoding::EucKr;
    case 950: return Encoding::Big5;
    // Code page 1252 itself lands here along with unlisted numbers, so the caller has an encoding
    // in every case.
    default: return Encoding::Windows1252;
  }
}

std::optional<Encoding> encoding_of_fcharset(std::int32_t charset) {
  switch (charset) {
    case 222: return Encoding::Windows874;
    case 238: return Encoding::Windows1250;
    case 204: return Encoding::Windows1251;
    case 161: return Encoding::Windows1253;
    case 162: return Encoding::Windows1254;
    case 177: return Encoding::Windows1255;
    case 178:
    case 179:
    case 180: return Encoding::Windows1256;
    case 186: return Encoding::Windows1257;
    case 163: return Encoding::Windows1258;
    case 128: return Encoding::ShiftJis;
    case 134: return Encoding::Gbk;
    case 129: return Encoding::EucKr;
    case 136: return Encoding::Big5;
    // Empty rather than a default: read_fonts then falls back to the document's own code page.
    default: return std::nullopt;
  }
}

std::string decode_rtf_bytes(std::string_view bytes, Encoding encoding) {
  using platform::encoding::Utf16ByteOrder;
  // A byte order mark outranks the encoding passed in and is cut from the result.
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF"))
    return platform::encoding::decode_to_utf8(Encoding::Utf8, bytes.substr(3));
  if (bytes.size() >= 2 && bytes.starts_with("\xFF\xFE"))
    return platform::encoding::decode_utf16_replace(bytes.substr(2), Utf16ByteOrder::little);
  if (bytes.size() >= 2 && bytes.starts_with("\xFE\xFF"))
    return platform::encoding::decode_utf16_replace(bytes.substr(2), Utf16ByteOrder::big);
  bool ascii = true;
  for (const char c : bytes) ascii &= static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII needs no conversion. UTF-16 is excluded because its bytes can all be below 0x80
  // too: 00 41 is one letter, not two.
  if (ascii && encoding != Encoding::Utf16Be && encoding != Encoding::Utf16Le) return std::string(bytes);
  return platform::encoding::decode_to_utf8(encoding, bytes);
}

}  // namespace dovrel::rtf
