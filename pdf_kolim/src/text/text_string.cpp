/*
 * Decodes PDF text strings to UTF-8 and offers two helpers for names and words. The first two
 * bytes choose the path: a byte order mark leads to UTF-16, anything else to PDFDocEncoding. One
 * entry point tries UTF-8 before falling back to that choice.
 */
#include "pdf_kolim/text_string.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/utf8.h"
#include "text/pdf_doc_encoding_table.h"

namespace pdf_kolim {
namespace {

// The UTF-16 code units after the two marker bytes, or nothing when one is
// an unpaired surrogate.
std::optional<std::string> decode_utf16(std::string_view units, bool big_endian) {
  // A two-byte unit grows to at most three bytes of UTF-8, and a surrogate pair's four bytes stay
  // four, so this reserve is enough.
  std::string out;
  out.reserve(units.size() * 3 / 2);
  // The division drops an odd last byte, which cannot form a unit.
  const std::size_t count = units.size() / 2;
  auto unit = [&](std::size_t i) -> std::uint16_t {
    auto a = static_cast<unsigned char>(units[2 * i]);
    auto b = static_cast<unsigned char>(units[2 * i + 1]);
    return big_endian ? static_cast<std::uint16_t>(a << 8 | b) : static_cast<std::uint16_t>(b << 8 | a);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= count) return std::nullopt;
      std::uint16_t low = unit(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each surrogate carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      platform::utf8::append_code_point(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      platform::utf8::append_code_point(out, u);
    }
  }
  return out;
}

}  // namespace

std::string decode_pdf_doc_encoding(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
      continue;
    }
    // The one undefined code, 0x9F, adds nothing to the output.
    if (auto cp = text::pdf_doc_char(c)) platform::utf8::append_code_point(out, *cp);
  }
  return out;
}

std::string decode_text_string(std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    std::optional<bool> big_endian;
    if (b0 == 0xFE && b1 == 0xFF) big_endian = true;
    else if (b0 == 0xFF && b1 == 0xFE) big_endian = false;
    if (big_endian) {
      if (auto text = decode_utf16(bytes.substr(2), *big_endian)) return std::move(*text);
      // One unpaired surrogate gives up the whole UTF-16 reading; the lossy decoder then gets all
      // the bytes, marker included.
      return platform::utf8::decode_lossy(bytes);
    }
  }
  return decode_pdf_doc_encoding(bytes);
}

// Unmarked bytes that form valid UTF-8 are returned unchanged, so C3 A9 reads as one character and
// not as two PDFDocEncoding ones.
std::string decode_pdf_text_string(std::string_view bytes) {
  const bool bom = bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
  if (!bom && platform::utf8::is_valid(bytes)) return std::string(bytes);
  return decode_text_string(bytes);
}

// Needs six ASCII capitals, a '+' and at least one character after it: "ABCDEF+Arial" gives
// "Arial", while "ABCDEF+" stays whole. The result is a view into `name` and must not outlive its
// storage.
std::string_view strip_subset_prefix(std::string_view name) {
  if (name.size() <= 7 || name[6] != '+') return name;
  for (std::size_t i = 0; i < 6; ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return name;
  }
  return name.substr(7);
}

// Words are lowercased ASCII runs of two or more characters. Any other byte ends a word, those of
// accented letters included, so "A4 x café" gives "a4" and "caf".
std::vector<std::string> alphanumeric_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto end_word = [&] {
    if (word.size() >= 2) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    if (c >= '0' && c <= '9') word += c;
    else if (c >= 'a' && c <= 'z') word += c;
    else if (c >= 'A' && c <= 'Z') word += static_cast<char>(c - 'A' + 'a');
    else end_word();
  }
  end_word();
  return words;
}

}  // namespace pdf_kolim
