/*
 * Translates one-byte character codes to Unicode under the named PDF base encodings, and
 * separately to glyph names. ASCII codes are mostly answered by range tests, and upper codes come
 * from tables indexed from the first code they cover. Gaps in the tables are turned into an empty
 * result before they reach a caller. base_encoding_text is a UTF-8 wrapper over
 * base_encoding_char, while code_glyph_name uses its own name tables and takes no encoding name.
 * Everything is constant data, so calls can be made in any order.
 */
#include "pdf_kolim/fonts/encodings.h"

#include <array>

#include "platform/utf8.h"
#include "text/pdf_doc_encoding_table.h"

namespace pdf_kolim {
namespace {

// Marks a hole in the code tables. Zero can serve because no table entry needs U+0000 as a real
// character.
constexpr char32_t kNone = 0;

#include "fonts/generated/encoding_names.inc"

// Mac OS Roman 0x80-0xFF, with 0xBD as the ohm sign, 0xDB as the euro sign
// and 0xF0 as the Apple logo's private-use code point.
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// Windows code page 1252 at 0x80-0x9F; kNone for its five undefined codes.
constexpr std::array<char32_t, 32> kWinAnsiHigh = {
    0x20AC, kNone,  0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kNone,  0x017D, kNone,   // 88
    kNone,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kNone,  0x017E, 0x0178,  // 98
};

// WinAnsiEncoding glyph names of 0x80-0xFF as code_glyph_name gives them.
constexpr std::array<std::string_view, 128> kWinAnsiNames = {
    "euro", {}, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",  // 80
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", {}, "Zcaron", {},             // 88
    {}, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",  // 90
    "tilde", "trademark", "scaron", "guilsinglright", "oe", {}, "zcaron", "Ydieresis",          // 98
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",       // A0
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "uni00AD", "registered",
    "macron",                                                                                     // A8
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "middot",  // B0
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",                                                                               // B8
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",        // C0
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",  // C8
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",      // D0
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",  // D8
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",        // E0
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",  // E8
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",        // F0
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",   // F8
};

// Turns a table hole into an empty optional, so that callers do not mistake it for the character
// U+0000.
std::optional<char32_t> some(char32_t cp) {
  if (cp == kNone) return std::nullopt;
  return cp;
}

}  // namespace

// The name must match exactly, including case. Any name not listed falls through to the plain
// ASCII rule at the end and does not fail.
std::optional<char32_t> base_encoding_char(std::string_view encoding_name, std::uint8_t code) {
  const bool printable_ascii = code >= 0x20 && code <= 0x7E;
  if (encoding_name == "StandardEncoding") {
    // StandardEncoding has the curly right quote at this code. The test must precede the ASCII
    // one, which would return the straight apostrophe.
    if (code == 0x27) return U'\u2019';
    if (printable_ascii) return char32_t(code);
    // The table begins at 0xA1, so code 0xAE reads index 13. The range test keeps the index within
    // 0 to 90.
    if (code >= 0xA1 && code <= 0xFB) return some(kStandardEncodingHigh[code - 0xA1]);
    return std::nullopt;
  }
  if (encoding_name == "MacRomanEncoding") {
    if (printable_ascii) return char32_t(code);
    // This half has no holes, so the value is returned without passing through some. Code 0xDB
    // reads index 91, the euro sign.
    if (code >= 0x80) return kMacRomanHigh[code - 0x80];
    return std::nullopt;
  }
  if (encoding_name == "WinAnsiEncoding") {
    // From 0xA0 up, Windows-1252 agrees with Latin-1 and the code is its own code point: 0xE9 is
    // U+00E9.
    if (printable_ascii || code >= 0xA0) return char32_t(code);
    // Only 0x80 to 0x9F reach the table. Code 0x80 gives U+20AC, while 0x81 is a hole and gives
    // none. Code 0x7F falls past both tests.
    if (code >= 0x80) return some(kWinAnsiHigh[code - 0x80]);
    return std::nullopt;
  }
  if (encoding_name == "PDFDocEncoding") return text::pdf_doc_char(code);
  // The fallback accepts 0x7F as well, which printable_ascii leaves out. Control codes and
  // everything from 0x80 up have no character here.
  if (code >= 0x20 && code <= 0x7F) return char32_t(code);
  return std::nullopt;
}

// One code can yield several bytes: WinAnsiEncoding 0x80 becomes the three bytes E2 82 AC. A code
// without a character gives none, not an empty string.
std::optional<std::string> base_encoding_text(std::string_view encoding_name, std::uint8_t code) {
  auto cp = base_encoding_char(encoding_name, code);
  if (!cp) return std::nullopt;
  std::string out;
  platform::utf8::append_code_point(out, *cp);
  return out;
}

// Names follow the standard table for ASCII and the WinAnsi table above it. The parameter is 16
// bits wide, so a code such as 0x141 is rejected instead of being cut down to 0x41.
std::optional<std::string_view> code_glyph_name(std::uint16_t code) {
  std::string_view name;
  // This table is indexed by the code itself, whereas kWinAnsiNames starts at 0x80. Codes outside
  // both ranges, 0x7F among them, leave the name empty.
  if (code >= 0x20 && code <= 0x7E) name = kStandardEncodingNames[code];
  else if (code >= 0x80 && code <= 0xFF) name = kWinAnsiNames[code - 0x80];
  // An empty name covers both codes out of range and gaps inside the WinAnsi table, such as 0x81.
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace pdf_kolim
