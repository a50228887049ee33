// String operands to text: code splitting, per-code decoding with the code
// itself as the fallback, and the final removal of control characters.
#include "pdf_kolim/fonts/unicode_decode.h"

#include <atomic>

#include "fonts/text_codes.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "platform/ascii.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::unicode_decode";

std::atomic<bool> g_preserve_unmapped{false};

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

// Despite the name, true for every character that drop_controls would leave in place, printable
// ones included.
bool kept_control(char32_t c) { return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Step 2.2 of a code: the font's text, else the code itself; a lone U+FFFD
// only when kept (else nothing). `mapped` tells whether the font had text.
std::string code_text(const FontInfo& font, std::uint32_t code, bool preserve_unmapped, bool& mapped) {
  std::optional<std::string> text = font_char_map(font, code);
  mapped = text.has_value();
  // Only a missing text falls back to the code; an empty text from the font stays empty.
  std::string t = text ? std::move(*text) : decode_unicode_code(code);
  if (!preserve_unmapped && t == "\uFFFD") t.clear();
  return t;
}

void append_code(std::string& out, const FontInfo& font, std::uint32_t code, bool preserve_unmapped) {
  bool mapped = false;
  out += code_text(font, code, preserve_unmapped, mapped);
}

// Drops characters below U+0020 other than tab, line feed and carriage return.
void drop_controls(std::string& text) {
  bool any = false;
  // Bytes can be tested one by one because every byte of a multi-byte UTF-8 sequence is 0x80 or
  // above. This first pass spares the usual text, which has no controls, a copy.
  for (char ch : text) any |= static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r';
  if (!any) return;
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') continue;
    out.push_back(ch);
  }
  text = std::move(out);
}

bool is_utf8_cmap(const FontInfo& font) {
  const auto* s = std::get_if<font_encoding::Standard>(&font.encoding);
  if (!s) return false;
  const std::string lower = platform::ascii::lowered(s->name);
  return contains(lower, "utf8") || contains(lower, "utf-8");
}

}  // namespace

CodeWidthMode composite_code_width_mode(const FontInfo& font) {
  // A parsed ToUnicode map with two-byte codes outranks whatever the encoding says; any other
  // width leaves the choice to the encoding.
  if (font.to_unicode) {
    // Asked per shown string: the published record is read without the slot's lock.
    if (const CMap* cmap = font.to_unicode->parsed(); cmap && cmap->code_width == 2) return CodeWidthMode::TwoByte;
  }
  if (std::holds_alternative<font_encoding::Identity>(font.encoding)) return CodeWidthMode::TwoByte;
  if (std::holds_alternative<font_encoding::Custom>(font.encoding)) return CodeWidthMode::OneByte;
  const std::string& n = std::get<font_encoding::Standard>(font.encoding).name;
  // OneByteIdentity contains "Identity" too and has to be kept out, or its codes would be read in
  // pairs.
  if ((contains(n, "Identity") && !contains(n, "OneByteIdentity")) || contains(n, "UCS2") || contains(n, "UTF16") ||
      n == "H" || n == "V") {
    return CodeWidthMode::TwoByte;
  }
  // Shift-JIS mixes one-byte and two-byte codes, so it has a mode of its own.
  if (contains(n, "RKSJ")) return CodeWidthMode::ShiftJis;
  for (std::string_view key : {"EUC", "GBK", "GBpc", "GB-", "CNS", "B5", "KSC", "KSCms"}) {
    if (contains(n, key)) return CodeWidthMode::TwoByte;
  }
  return CodeWidthMode::OneByte;
}


std::string decode_unicode_code(std::uint32_t code) {
  if (fonts::is_scalar_value(code)) {
    if (code >= 0xE000 && code <= 0xF8FF) LOG_DEBUG(kTarget, "Private Use Area character: U+{:04X}", code);
    std::string out;
    platform::utf8::append_code_point(out, static_cast<char32_t>(code));
    return out;
  }
  // Reached for surrogates such as 0xD800 and for values above 0x10FFFF.
  LOG_WARN(kTarget, "Character code 0x{:04X} is not a valid Unicode code point", code);
  return "?";
}

// Answers from the font's per-code table and fills it on first use. 0 means that the code has no
// single plain character, and the caller must then take the general path through append_code.
char32_t simple_font_char(const FontInfo& font, std::uint8_t code) {
  const char32_t known = font.single_chars.get(code);
  if (known != SingleCharTable::kUnknown) return known;
  char32_t single = 0;
  if (auto text = font_char_map(font, code); text && !text->empty()) {
    std::size_t pos = 0;
    const char32_t c = platform::utf8::next_code_point(*text, pos);
    // The position reaches the end only when the text is one character: for "fi" it stops at 1 of
    // 2. U+FFFD and dropped controls are refused too, since the cached value knows nothing of
    // preserve_unmapped.
    if (pos == text->size() && c != 0xFFFD && kept_control(c)) single = c;
  }
  // 0 is stored as well, so a code without a single character is not examined here again.
  font.single_chars.set(code, single);
  return single;
}

std::string decode_text_bytes(std::string_view bytes, const FontInfo* font, bool preserve_unmapped) {
  std::string out;
  if (!font) {
    LOG_WARN(kTarget, "⚠️  No font provided for {} bytes, using Latin-1 fallback (PDF spec compliant)", bytes.size());
    // Latin-1 bytes equal their code points: 0xE9 becomes U+00E9.
    for (char ch : bytes) platform::utf8::append_code_point(out, static_cast<unsigned char>(ch));
  } else if (!font->is_type0()) {
    for (char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (const char32_t single = simple_font_char(*font, b); single != 0) {
        platform::utf8::append_code_point(out, single);
      } else {
        append_code(out, *font, b, preserve_unmapped);
      }
    }
  } else if (is_utf8_cmap(*font)) {
    // Codes are one to four bytes long, as the lead byte tells; a stray continuation byte counts
    // as a code of one byte.
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const auto lead = static_cast<std::uint8_t>(bytes[pos]);
      std::size_t len = 1;
      if ((lead & 0xE0) == 0xC0) len = 2;
      else if ((lead & 0xF0) == 0xE0) len = 3;
      else if ((lead & 0xF8) == 0xF0) len = 4;
      // A sequence cut off by the end of the string uses the bytes that are left.
      len = std::min(len, bytes.size() - pos);
      std::uint32_t code = 0;
      // The raw bytes form the code, high byte first, without UTF-8 decoding: E2 82 AC becomes
      // 0xE282AC, and four bytes just fill 32 bits.
      for (std::size_t i = 0; i < len; ++i) code = code << 8 | static_cast<std::uint8_t>(bytes[pos + i]);
      append_code(out, *font, code, preserve_unmapped);
      pos += len;
    }
  } else {
    for (CharCode c : char_codes(bytes, font)) append_code(out, *font, c.code, preserve_unmapped);
  }
  // Runs once over the whole text, so it covers every branch above, the Latin-1 fallback included.
  drop_controls(out);
  return out;
}

// Decodes one code as the composite branches of decode_text_bytes do, and also reports through
// `mapped` whether the font had text for it, which can be true even when the result is empty.
std::string decode_composite_code(const FontInfo& font, std::uint32_t code, bool preserve_unmapped, bool& mapped) {
  std::string text = code_text(font, code, preserve_unmapped, mapped);
  drop_controls(text);
  return text;
}

// Returns the previous setting, so a caller can put it back. The decoders above take the choice as
// a parameter and do not read this flag.
bool set_preserve_unmapped_glyphs(bool on) { return g_preserve_unmapped.exchange(on); }
bool preserve_unmapped_glyphs() { return g_preserve_unmapped.load(); }

}  // namespace pdf_kolim
