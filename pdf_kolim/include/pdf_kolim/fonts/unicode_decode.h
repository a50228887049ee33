#pragma once
// String operands of text-showing operators to text: cutting the bytes
// into character codes by the font's encoding, mapping each code through
// the font (font_char_map) with the code itself as the fallback, and the
// process-wide switch that keeps unmappable glyphs as U+FFFD.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/font_info.h"

namespace pdf_kolim {

// How the bytes of one string split into codes.
enum class CodeWidthMode : std::uint8_t {
  OneByte,
  // Big-endian pairs; a lone last byte is a code of its own.
  TwoByte,
  // A lead byte 0x81-0x9F or 0xE0-0xFC with a byte after it starts a
  // two-byte code; every other byte is one code.
  ShiftJis,
};

// The splitting rule of a Type0 font.
CodeWidthMode composite_code_width_mode(const FontInfo& font);
// The splitting rule of `font` (OneByte without a font). In the header:
// every shown string asks, and a simple font answers without a call.
inline CodeWidthMode code_width_mode(const FontInfo* font) {
  if (!font || !font->is_type0()) return CodeWidthMode::OneByte;
  return composite_code_width_mode(*font);
}

struct CharCode {
  std::uint32_t code = 0;
  std::uint8_t length = 1;  // bytes the code took, 1 or 2
  friend bool operator==(const CharCode&, const CharCode&) = default;
};

// A first byte of a two-byte Shift-JIS code.
inline bool is_sjis_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Forward range over the codes of a string; borrows the bytes.

class CharCodes {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CharCode;
    using difference_type = std::ptrdiff_t;
    using reference = CharCode;
    using pointer = void;

    iterator() = default;
    CharCode operator*() const { return current_; }
    iterator& operator++() {
      pos_ += current_.length;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.pos_ == b.pos_; }

   private:
    friend class CharCodes;
    iterator(std::string_view bytes, CodeWidthMode mode, std::size_t pos) : bytes_(bytes), mode_(mode), pos_(pos) {
      load();
    }
    // In the header: every glyph of a shown string steps through here.
    void load() {
      if (pos_ >= bytes_.size()) {
        pos_ = bytes_.size();
        return;
      }
      const auto b = static_cast<std::uint8_t>(bytes_[pos_]);
      const bool has_next = pos_ + 1 < bytes_.size();
      const bool two = has_next && (mode_ == CodeWidthMode::TwoByte || (mode_ == CodeWidthMode::ShiftJis && is_sjis_lead(b)));
      if (two) {
        current_ = {static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint8_t>(bytes_[pos_ + 1]), 2};
      } else {
        current_ = {b, 1};
      }
    }
    std::string_view bytes_;
    CodeWidthMode mode_ = CodeWidthMode::OneByte;
    std::size_t pos_ = 0;
    CharCode current_;
  };

  CharCodes(std::string_view bytes, CodeWidthMode mode) : bytes_(bytes), mode_(mode) {}
  iterator begin() const { return iterator(bytes_, mode_, 0); }
  iterator end() const { return iterator(bytes_, mode_, bytes_.size()); }
  CodeWidthMode mode() const { return mode_; }

 private:
  std::string_view bytes_;
  CodeWidthMode mode_;
};

// The codes of `bytes` under `font`'s encoding; the mode is chosen once.
inline CharCodes char_codes(std::string_view bytes, const FontInfo* font) {
  return CharCodes(bytes, code_width_mode(font));
}

// The text of a string operand: each code through font_char_map, else the
// code read as a character; control characters other than tab, line feed
// and carriage return are dropped, and so is a U+FFFD answer unless
// `preserve_unmapped`. Without a font the bytes are Latin-1 (logged).
std::string decode_text_bytes(std::string_view bytes, const FontInfo* font, bool preserve_unmapped);

// The text one code of a two-byte composite font (not a UTF-8 CMap) adds,
// as decode_text_bytes gives it for that code alone; `mapped` tells
// whether font_char_map had text for it, asked once for both.
std::string decode_composite_code(const FontInfo& font, std::uint32_t code, bool preserve_unmapped, bool& mapped);

// A code no font maps, read as one character; "?" when it is no Unicode
// scalar value (logged).
std::string decode_unicode_code(std::uint32_t code);

// The single character a byte code of a simple font maps to (not U+FFFD,
// not a control), 0 where the slow path applies; kept in the font per code.
char32_t simple_font_char(const FontInfo& font, std::uint8_t code);

// Process-wide: keep U+FFFD for glyphs without a Unicode mapping (off by
// default). The setter exchanges atomically and returns the old value.
bool set_preserve_unmapped_glyphs(bool on);
bool preserve_unmapped_glyphs();

}  // namespace pdf_kolim
