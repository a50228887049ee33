// The memoised text of a code, and whole string operands of the text
// extractor.
#include "pdf_kolim/fonts/font_char_map.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "pdf_kolim/fonts/limits.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_radical(char32_t c) { return c >= 0x2E80 && c <= 0x2FDF; }

// CJK and Kangxi radicals to their compatibility decompositions.
std::string unify_radicals(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (!is_radical(c) || U_FAILURE(status)) {
      out.append(text, start, pos - start);
      continue;
    }
    UErrorCode s = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfkd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), s);
    if (U_FAILURE(s)) {
      out.append(text, start, pos - start);
      continue;
    }
    decomposed.toUTF8String(out);
  }
  return out;
}

bool has_radical(const std::string& text) {
  // Every radical is a three-byte sequence led by E2. Texts are a few
  // bytes, for which a plain loop beats a call to memchr.
  bool lead = false;
  for (const char ch : text) lead |= ch == '\xE2';
  if (!lead) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_radical(platform::utf8::next_code_point(text, pos))) return true;
  }
  return false;
}

void append_without_controls(std::string& out, std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') continue;
    out.push_back(ch);
  }
}

// A simple-font operand that is really UTF-8 text beyond Latin-1.
bool is_utf8_beyond_latin1(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  bool high = false;
  for (char ch : bytes) high |= static_cast<unsigned char>(ch) >= 0x80;
  if (!high || !platform::utf8::is_valid(bytes)) return false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (platform::utf8::next_code_point(bytes, pos) > 0xFF) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> font_char_map(const FontInfo& font, std::uint32_t code) {
  CodeMemo& memo = *font.char_cache;
  // One result object for both roads, returned in place.
  std::optional<std::string> text;
  if (memo.find_into(code, text)) return text;
  font.char_to_unicode_into(code, text);
  if (text && has_radical(*text)) text = unify_radicals(*text);
  memo.insert(code, text, limits::kMaxCharCacheEntries);
  return text;
}

PdfResult<void> decode_glyph_codes(std::string& out, const SharedFontInfo& font, std::string_view bytes) {
  const bool preserve = preserve_unmapped_glyphs();
  if (!font || font->is_type0()) {
    out += decode_text_bytes(bytes, font.get(), preserve);
    return {};
  }
  if (!font->to_unicode && is_utf8_beyond_latin1(bytes)) {
    out += bytes;
    return {};
  }
  for (char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (const char32_t single = simple_font_char(*font, b); single != 0) {
      platform::utf8::append_code_point(out, single);
      continue;
    }
    auto text = font_char_map(*font, b);
    const std::string t = text ? std::move(*text) : decode_unicode_code(b);
    if (t.empty() || (t == "\uFFFD" && !preserve)) continue;
    append_without_controls(out, t);
  }
  return {};
}

}  // namespace pdf_kolim
