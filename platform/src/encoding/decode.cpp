// Decoders to UTF-8. Single-byte encodings run through 128-entry tables
// (built once from ICU's converters, with the places where ICU and the
// Encoding Standard differ mended); multi-byte ones through ICU's
// converters with a callback that writes U+FFFD for every fault.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <memory>
#include <mutex>

#include "platform/encoding/encoding.h"
#include "platform/encoding/utf16.h"
#include "platform/utf8.h"

namespace platform::encoding {
namespace {

using E = Encoding;
using HighTable = std::array<char32_t, 128>;  // bytes 0x80..0xFF

constexpr char32_t kReplacement = 0xFFFD;

// ISO-8859-16 is missing from ICU's data: bytes 0xA0..0xFF (0x80..0x9F are
// the C1 controls).
constexpr char32_t kIso8859_16High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// The ICU converter behind each encoding that ICU decodes; nullptr for the
// ones decoded by our own code.
const char* icu_name(Encoding e) {
  switch (e) {
    case E::Ibm866: return "ibm-866";
    case E::Iso8859_2: return "iso-8859-2";
    case E::Iso8859_3: return "iso-8859-3";
    case E::Iso8859_4: return "iso-8859-4";
    case E::Iso8859_5: return "iso-8859-5";
    case E::Iso8859_6: return "iso-8859-6";
    case E::Iso8859_7: return "iso-8859-7";
    case E::Iso8859_8:
    case E::Iso8859_8I: return "iso-8859-8";
    case E::Iso8859_10: return "iso-8859-10";
    case E::Iso8859_13: return "iso-8859-13";
    case E::Iso8859_14: return "iso-8859-14";
    case E::Iso8859_15: return "iso-8859-15";
    case E::Koi8R: return "koi8-r";
    case E::Koi8U: return "koi8-u";
    case E::Macintosh: return "macintosh";
    case E::Windows874: return "windows-874";
    case E::Windows1250: return "windows-1250";
    case E::Windows1251: return "windows-1251";
    case E::Windows1252: return "windows-1252";
    case E::Windows1253: return "windows-1253";
    case E::Windows1254: return "windows-1254";
    case E::Windows1255: return "windows-1255";
    case E::Windows1256: return "windows-1256";
    case E::Windows1257: return "windows-1257";
    case E::Windows1258: return "windows-1258";
    case E::XMacCyrillic: return "x-mac-cyrillic";
    // ICU's euc-kr lacks the extended Hangul the standard's EUC-KR carries,
    // and its gbk lacks the four-byte sequences.
    case E::Gbk:
    case E::Gb18030: return "gb18030";
    case E::Big5: return "big5-hkscs";
    case E::EucJp: return "euc-jp";
    case E::Iso2022Jp: return "iso-2022-jp";
    case E::ShiftJis: return "windows-31j";
    case E::EucKr: return "windows-949";
    default: return nullptr;
  }
}

bool is_single_byte(Encoding e) {
  return (e >= E::Ibm866 && e <= E::Windows1258) || e == E::XMacCyrillic;
}

struct CallbackContext {
  bool shift_jis;
};

// Every unassigned or malformed sequence becomes one U+FFFD; Shift_JIS
// decodes a lone 0x80 as U+0080, as the standard does.
void replacement_callback(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                          UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  const auto* ctx = static_cast<const CallbackContext*>(context);
  UChar c = static_cast<UChar>(kReplacement);
  if (ctx && ctx->shift_jis && length == 1 && static_cast<unsigned char>(units[0]) == 0x80) c = 0x80;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &c, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr open_converter(Encoding e, const CallbackContext* ctx) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(icu_name(e), &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(conv.get(), replacement_callback, ctx, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return conv;
}

HighTable build_table(Encoding e) {
  HighTable table;
  table.fill(kReplacement);
  if (e == E::Iso8859_16) {
    for (std::size_t i = 0; i < 32; ++i) table[i] = static_cast<char32_t>(0x80 + i);
    for (std::size_t i = 0; i < 96; ++i) table[32 + i] = kIso8859_16High[i];
    return table;
  }
  CallbackContext ctx{false};
  ConverterPtr conv = open_converter(e, &ctx);
  if (!conv) return table;
  for (std::size_t i = 0; i < 128; ++i) {
    const char byte = static_cast<char>(0x80 + i);
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(conv.get());
    const int32_t n = ucnv_toUChars(conv.get(), out, 4, &byte, 1, &err);
    if (U_SUCCESS(err) && n == 1 && !(out[0] >= 0xD800 && out[0] <= 0xDFFF)) table[i] = out[0];
  }
  if (e == E::Windows874) {
    // ICU maps the standard's unassigned bytes into the private use area.
    for (char32_t& c : table)
      if (c >= 0xE000 && c <= 0xF8FF) c = kReplacement;
  }
  if (e == E::Koi8U) {
    // The standard's KOI8-U carries the Belarusian short u (KOI8-RU).
    table[0xAE - 0x80] = 0x045E;
    table[0xBE - 0x80] = 0x040E;
  }
  return table;
}

const HighTable& table_for(Encoding e) {
  static std::array<std::once_flag, kEncodingCount> once;
  static std::array<HighTable, kEncodingCount> tables;
  const auto i = static_cast<std::size_t>(e);
  std::call_once(once[i], [&] { tables[i] = build_table(e); });
  return tables[i];
}

std::string decode_single_byte(Encoding e, std::string_view bytes) {
  const HighTable& table = table_for(e);
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) out.push_back(ch);
    else utf8::append_code_point(out, table[b - 0x80]);
  }
  return out;
}

// Appends UTF-16 units to UTF-8 output; a lead surrogate at the end of one
// chunk waits in `lead` for the next.
void append_utf16(std::string& out, const UChar* units, std::size_t n, char16_t& lead) {
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (lead) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        utf8::append_code_point(out, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (u - 0xDC00));
        lead = 0;
        continue;
      }
      utf8::append_code_point(out, kReplacement);
      lead = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) lead = u;
    else utf8::append_code_point(out, u);  // a lone low surrogate becomes U+FFFD there
  }
}

std::string decode_icu(Encoding e, std::string_view bytes) {
  CallbackContext ctx{e == E::ShiftJis};
  ConverterPtr conv = open_converter(e, &ctx);
  if (!conv) return utf8::decode_lossy(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::array<UChar, 8192> buffer;
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  char16_t lead = 0;
  for (;;) {
    UChar* target = buffer.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true, &err);
    append_utf16(out, buffer.data(), static_cast<std::size_t>(target - buffer.data()), lead);
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    break;
  }
  // A failure the callback could not absorb leaves input unread: mark the cut.
  if (lead || source != source_end) utf8::append_code_point(out, kReplacement);
  return out;
}

}  // namespace

std::string decode_to_utf8(Encoding e, std::string_view bytes) {
  switch (e) {
    case E::Utf8: return utf8::decode_lossy(bytes);
    case E::Utf16Le: return decode_utf16_replace(bytes, Utf16ByteOrder::little);
    case E::Utf16Be: return decode_utf16_replace(bytes, Utf16ByteOrder::big);
    case E::Replacement: return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case E::XUserDefined: {
      std::string out;
      out.reserve(bytes.size() * 3);
      for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) out.push_back(ch);
        else utf8::append_code_point(out, 0xF780 + (b - 0x80));
      }
      return out;
    }
    default: break;
  }
  if (is_single_byte(e)) return decode_single_byte(e, bytes);
  return decode_icu(e, bytes);
}

}  // namespace platform::encoding
