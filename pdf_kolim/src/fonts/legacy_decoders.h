#pragma once
// Legacy multi-byte charsets of CJK CMap names, decoded strictly: any
// malformed or incomplete input gives no answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim::fonts {

enum class LegacyCharset : std::uint8_t { Gbk, Big5, EucJp, EucKr, ShiftJis };

// UTF-8 text of `bytes`; a leading FE FF or FF FE selects UTF-16BE or
// UTF-16LE for the rest (the mark is dropped).
std::optional<std::string> decode_legacy(LegacyCharset charset, std::string_view bytes);

}  // namespace pdf_kolim::fonts
