#pragma once
// The constant tables behind the TeX writer and both math converters:
// characters to TeX, function names, math fonts, the folding of styled
// Unicode letters into font commands, fences and accents. Every table is a
// sorted constexpr array searched by binary search.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dovrel::math {

// In the order of the TeX writer's font variants.
enum class MathFont : std::uint8_t { Italic, Bold, BoldItalic, Script, Fraktur, DoubleStruck, SansSerif, Monospace };

// "\mathit", "\mathbf", ... for the font.
std::string_view math_font_command(MathFont font);

struct SymbolEntry {
  char32_t ch;
  std::string_view tex;  // empty: the character vanishes
};
// Every character with a TeX text of its own (no ASCII among them).
std::span<const SymbolEntry> symbol_table();
// The TeX text of `c`, or none when it has no entry. An entry may be empty.
std::optional<std::string_view> math_symbol_command(char32_t c);

// The function names TeX has a command for ("sin", "lim", ...).
std::span<const std::string_view> operator_names();
// For a text of ASCII letters (surrounding white space ignored): "\sin" for
// a known function name, else "\operatorname{name}"; none for an empty text
// or one holding anything but ASCII letters.
std::optional<std::string> operator_name_command(std::string_view text);

struct MathvariantEntry {
  std::string_view value;
  MathFont font;
};
std::span<const MathvariantEntry> mathvariant_table();
// The font of a MathML "mathvariant" value; none for "normal", "italic"
// and the other values without a font command.
std::optional<MathFont> mathvariant_font(std::string_view value);

// The Mathematical Alphanumeric Symbols and the letterlike symbols seen as
// a plain character in a font.
struct StyledChar {
  enum class Kind : std::uint8_t { Ordinary, Styled, Plain };
  Kind kind = Kind::Ordinary;
  MathFont font = MathFont::Italic;  // Styled only
  char32_t base = 0;                 // Styled and Plain: the character to write
};
StyledChar classify_styled_char(char32_t c);

// The fonts of the 13 Latin blocks from U+1D400, the 5 Greek blocks from
// U+1D6A8 and the 5 digit blocks from U+1D7CE, in block order, and the 58
// base characters of a Greek block.
std::span<const MathFont> latin_block_fonts();
std::span<const MathFont> greek_block_fonts();
std::span<const char32_t> greek_block_letters();
std::span<const MathFont> digit_block_fonts();

struct LetterlikeEntry {
  char32_t ch;
  char32_t base;
  MathFont font;
};
// The styled letters among U+2102 to U+2134 (U+210E, a plain h, is not one).
std::span<const LetterlikeEntry> letterlike_table();

struct DelimiterEntry {
  char32_t ch;
  std::string_view tex;
};
// Fence characters after "\left", "\middle" and "\right".
std::span<const DelimiterEntry> delimiter_table();
// The fence TeX of `c`; "." (no fence) for none and for every character
// without an entry.
std::string_view delimiter_command(std::optional<char32_t> c);

// MathML under and over scripts read as accents: the command for a script
// character above and below the base.
struct UnderOverAccentEntry {
  char32_t ch;
  std::string_view over;
  std::string_view under;
};
std::span<const UnderOverAccentEntry> mathml_accent_table();
std::optional<std::string_view> mathml_accent_command(char32_t c, bool over);

// Office Math accent and group characters.
struct AccentEntry {
  char32_t ch;
  std::string_view command;
};
std::span<const AccentEntry> omml_accent_table();
std::optional<std::string_view> omml_accent_command(char32_t c);

}  // namespace dovrel::math
