/*
 * Converts text in a CJK charset to UTF-8. Input that starts with a UTF-16 byte order mark goes to
 * a small decoder here, whatever charset was asked for; the rest goes through ICU converters that
 * are kept per thread. ICU output passes in rounds through a fixed buffer of UTF-16 units and is
 * appended as UTF-8. A failure at some point discards the text decoded so far.
 */
#include "fonts/legacy_decoders.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>

#include "platform/utf8.h"

namespace pdf_kolim::fonts {
namespace {

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Names the wider relatives of the charsets, so vendor extensions decode too: windows-949 extends
// EUC-KR, and windows-31j extends Shift_JIS.
const char* converter_name(LegacyCharset charset) {
  switch (charset) {
    case LegacyCharset::Gbk: return "gb18030";
    case LegacyCharset::Big5: return "Big5-HKSCS";
    case LegacyCharset::EucJp: return "EUC-JP";
    case LegacyCharset::EucKr: return "windows-949";
    case LegacyCharset::ShiftJis: return "windows-31j";
  }
  return "gb18030";
}

// One stopping converter per charset and thread, opened on first use.
UConverter* converter_for(LegacyCharset charset) {
  // An ICU converter carries state between calls, so threads must not use one at the same time.
  // The array is indexed by the enum value; a new LegacyCharset needs a larger size here.
  thread_local std::array<Converter, 5> converters;
  Converter& slot = converters[static_cast<std::size_t>(charset)];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(converter_name(charset), &status));
    if (U_FAILURE(status) || !c) return nullptr;
    // ICU's default callback replaces malformed input with a substitute character and carries on;
    // the stop callback turns it into an error status.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    slot = std::move(c);
  }
  // An earlier call that failed may have left the converter in the middle of a character, so it is
  // reset before each use.
  ucnv_reset(slot.get());
  return slot.get();
}

std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    auto unit = [&](std::size_t at) -> char32_t {
      const auto a = static_cast<unsigned char>(bytes[at]);
      const auto b = static_cast<unsigned char>(bytes[at + 1]);
      return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // i + 3 is the last byte of the low surrogate; without it the pair is cut off.
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i then
      // skips the low surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    platform::utf8::append_code_point(out, u);
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_legacy(LegacyCharset charset, std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFE && b1 == 0xFF) return decode_utf16(bytes.substr(2), true);
    if (b0 == 0xFF && b1 == 0xFE) return decode_utf16(bytes.substr(2), false);
  }
  UConverter* conv = converter_for(charset);
  if (!conv) return std::nullopt;
  std::array<UChar, 64> buffer{};
  std::string out;
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = buffer.data();
    UErrorCode status = U_ZERO_ERROR;
    // The flush argument is true because all input is present, so a truncated last character is
    // reported as an error. ICU advances source, and the next round resumes from there.
    ucnv_toUnicode(conv, &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true, &status);
    const std::size_t produced = static_cast<std::size_t>(target - buffer.data());
    for (std::size_t i = 0; i < produced; ++i) {
      char32_t u = buffer[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < produced && buffer[i + 1] >= 0xDC00 && buffer[i + 1] <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (buffer[i + 1] - 0xDC00);
        ++i;
      }
      platform::utf8::append_code_point(out, u);
    }
    // Overflow only means that the buffer is full. Its units were appended above, so the next
    // round can reuse it.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    return out;
  }
}

}  // namespace pdf_kolim::fonts
