/*
 * Holds the constant tables that map characters, operator names and font variants to TeX, with the
 * lookups over them. Most tables are sorted and searched by halving, with the order checked at
 * compile time, while the mathematical alphabets are resolved by arithmetic on block offsets. A
 * lookup that finds nothing mostly returns an empty optional, which leaves the fallback to the
 * caller; delimiters and font commands have a built-in one. The results point into static data,
 * except for operator commands, which are built as new strings.
 */
#include "shared/math/tex_tables.h"

#include <algorithm>
#include <array>

#include "platform/unicode_props.h"

namespace dovrel::math {
namespace {

// Rows ascend by code point for find_char. A value is a command, plain text such as "-" or "A", or
// empty for a character that is to vanish. An empty value is not the same as a missing row: the
// first writes nothing, the second lets push_math_char go on to the escapes and the character
// itself.
constexpr auto kSymbols = std::to_array<SymbolEntry>({
    // Latin-1 signs.
    {0x00AC, "\\neg"},
    {0x00B0, "^{\\circ}"},
    {0x00B1, "\\pm"},
    {0x00B7, "\\cdot"},
    {0x00D7, "\\times"},
    {0x00F7, "\\div"},
    // Greek capitals: those that look Latin become the Latin letter.
    {0x0391, "A"},
    {0x0392, "B"},
    {0x0393, "\\Gamma"},
    {0x0394, "\\Delta"},
    {0x0395, "E"},
    {0x0396, "Z"},
    {0x0397, "H"},
    {0x0398, "\\Theta"},
    {0x0399, "I"},
    {0x039A, "K"},
    {0x039B, "\\Lambda"},
    {0x039C, "M"},
    {0x039D, "N"},
    {0x039E, "\\Xi"},
    {0x039F, "O"},
    {0x03A0, "\\Pi"},
    {0x03A1, "P"},
    {0x03A3, "\\Sigma"},
    {0x03A4, "T"},
    {0x03A5, "\\Upsilon"},
    {0x03A6, "\\Phi"},
    {0x03A7, "X"},
    {0x03A8, "\\Psi"},
    {0x03A9, "\\Omega"},
    // Greek small letters.
    {0x03B1, "\\alpha"},
    {0x03B2, "\\beta"},
    {0x03B3, "\\gamma"},
    {0x03B4, "\\delta"},
    {0x03B5, "\\varepsilon"},
    {0x03B6, "\\zeta"},
    {0x03B7, "\\eta"},
    {0x03B8, "\\theta"},
    {0x03B9, "\\iota"},
    {0x03BA, "\\kappa"},
    {0x03BB, "\\lambda"},
    {0x03BC, "\\mu"},
    {0x03BD, "\\nu"},
    {0x03BE, "\\xi"},
    {0x03BF, "o"},
    {0x03C0, "\\pi"},
    {0x03C1, "\\rho"},
    {0x03C2, "\\varsigma"},
    {0x03C3, "\\sigma"},
    {0x03C4, "\\tau"},
    {0x03C5, "\\upsilon"},
    {0x03C6, "\\varphi"},
    {0x03C7, "\\chi"},
    {0x03C8, "\\psi"},
    {0x03C9, "\\omega"},
    // Greek symbols.
    {0x03D1, "\\vartheta"},
    {0x03D5, "\\phi"},
    {0x03D6, "\\varpi"},
    {0x03F0, "\\varkappa"},
    {0x03F1, "\\varrho"},
    {0x03F4, "\\Theta"},
    {0x03F5, "\\epsilon"},
    // General punctuation.
    {0x2002, "\\;"},
    {0x2003, "\\;"},
    {0x2004, "\\:"},
    {0x2005, "\\:"},
    {0x2006, "\\,"},
    {0x2009, "\\,"},
    {0x200A, "\\,"},
    {0x200B, ""},
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2016, "\\Vert"},
    {0x2020, "\\dagger"},
    {0x2021, "\\ddagger"},
    {0x2026, "\\ldots"},
    {0x2032, "'"},
    {0x2033, "''"},
    {0x2034, "'''"},
    {0x2057, "''''"},
    {0x2061, ""},
    {0x2062, ""},
    {0x2063, ""},
    {0x2064, ""},
    // Letterlike symbols.
    {0x210F, "\\hbar"},
    {0x2113, "\\ell"},
    {0x2118, "\\wp"},
    {0x2127, "\\mho"},
    {0x2135, "\\aleph"},
    {0x2136, "\\beth"},
    // Arrows.
    {0x2190, "\\leftarrow"},
    {0x2191, "\\uparrow"},
    {0x2192, "\\to"},
    {0x2193, "\\downarrow"},
    {0x2194, "\\leftrightarrow"},
    {0x2195, "\\updownarrow"},
    {0x2196, "\\nwarrow"},
    {0x2197, "\\nearrow"},
    {0x2198, "\\searrow"},
    {0x2199, "\\swarrow"},
    {0x21A6, "\\mapsto"},
    {0x21A9, "\\hookleftarrow"},
    {0x21AA, "\\hookrightarrow"},
    {0x21B6, "\\curvearrowleft"},
    {0x21B7, "\\curvearrowright"},
    {0x21BC, "\\leftharpoonup"},
    {0x21C0, "\\rightharpoonup"},
    {0x21CC, "\\rightleftharpoons"},
    {0x21D0, "\\Leftarrow"},
    {0x21D1, "\\Uparrow"},
    {0x21D2, "\\Rightarrow"},
    {0x21D3, "\\Downarrow"},
    {0x21D4, "\\Leftrightarrow"},
    {0x21D5, "\\Updownarrow"},
    // Mathematical operators.
    {0x2200, "\\forall"},
    {0x2202, "\\partial"},
    {0x2203, "\\exists"},
    {0x2204, "\\nexists"},
    {0x2205, "\\emptyset"},
    {0x2207, "\\nabla"},
    {0x2208, "\\in"},
    {0x2209, "\\notin"},
    {0x220B, "\\ni"},
    {0x220C, "\\not\\ni"},
    {0x220F, "\\prod"},
    {0x2210, "\\coprod"},
    {0x2211, "\\sum"},
    {0x2212, "-"},
    {0x2213, "\\mp"},
    {0x2216, "\\setminus"},
    {0x2217, "\\ast"},
    {0x2218, "\\circ"},
    {0x2219, "\\cdot"},
    {0x221A, "\\surd"},
    {0x221D, "\\propto"},
    {0x221E, "\\infty"},
    {0x2220, "\\angle"},
    {0x2221, "\\measuredangle"},
    {0x2223, "\\mid"},
    {0x2224, "\\nmid"},
    {0x2225, "\\parallel"},
    {0x2226, "\\nparallel"},
    {0x2227, "\\wedge"},
    {0x2228, "\\vee"},
    {0x2229, "\\cap"},
    {0x222A, "\\cup"},
    {0x222B, "\\int"},
    {0x222C, "\\iint"},
    {0x222D, "\\iiint"},
    {0x222E, "\\oint"},
    {0x222F, "\\oiint"},
    {0x2230, "\\oiiint"},
    {0x2234, "\\therefore"},
    {0x2235, "\\because"},
    {0x223C, "\\sim"},
    {0x2240, "\\wr"},
    {0x2241, "\\nsim"},
    {0x2243, "\\simeq"},
    {0x2245, "\\cong"},
    {0x2248, "\\approx"},
    {0x224D, "\\asymp"},
    {0x2250, "\\doteq"},
    {0x2254, "\\coloneqq"},
    {0x225C, "\\triangleq"},
    {0x225D, "\\overset{\\mathrm{def}}{=}"},
    {0x2260, "\\ne"},
    {0x2261, "\\equiv"},
    {0x2262, "\\not\\equiv"},
    {0x2264, "\\le"},
    {0x2265, "\\ge"},
    {0x226A, "\\ll"},
    {0x226B, "\\gg"},
    {0x227A, "\\prec"},
    {0x227B, "\\succ"},
    {0x227C, "\\preceq"},
    {0x227D, "\\succeq"},
    {0x2282, "\\subset"},
    {0x2283, "\\supset"},
    {0x2284, "\\not\\subset"},
    {0x2286, "\\subseteq"},
    {0x2287, "\\supseteq"},
    {0x2288, "\\nsubseteq"},
    {0x228A, "\\subsetneq"},
    {0x228B, "\\supsetneq"},
    {0x228E, "\\uplus"},
    {0x228F, "\\sqsubset"},
    {0x2290, "\\sqsupset"},
    {0x2291, "\\sqsubseteq"},
    {0x2292, "\\sqsupseteq"},
    {0x2293, "\\sqcap"},
    {0x2294, "\\sqcup"},
    {0x2295, "\\oplus"},
    {0x2296, "\\ominus"},
    {0x2297, "\\otimes"},
    {0x2298, "\\oslash"},
    {0x2299, "\\odot"},
    {0x22A2, "\\vdash"},
    {0x22A3, "\\dashv"},
    {0x22A4, "\\top"},
    {0x22A5, "\\perp"},
    {0x22A8, "\\models"},
    {0x22C0, "\\bigwedge"},
    {0x22C1, "\\bigvee"},
    {0x22C2, "\\bigcap"},
    {0x22C3, "\\bigcup"},
    {0x22C5, "\\cdot"},
    {0x22C6, "\\star"},
    {0x22C8, "\\bowtie"},
    {0x22EE, "\\vdots"},
    {0x22EF, "\\cdots"},
    {0x22F0, "\\iddots"},
    {0x22F1, "\\ddots"},
    // Miscellaneous technical.
    {0x2300, "\\emptyset"},
    {0x2308, "\\lceil"},
    {0x2309, "\\rceil"},
    {0x230A, "\\lfloor"},
    {0x230B, "\\rfloor"},
    // Geometric shapes.
    {0x25A1, "\\square"},
    {0x25B3, "\\triangle"},
    {0x25CA, "\\lozenge"},
    {0x25FB, "\\square"},
    // Angle brackets and long arrows.
    {0x27E8, "\\langle"},
    {0x27E9, "\\rangle"},
    {0x27F5, "\\longleftarrow"},
    {0x27F6, "\\longrightarrow"},
    {0x27F7, "\\longleftrightarrow"},
    {0x27F8, "\\Longleftarrow"},
    {0x27F9, "\\Longrightarrow"},
    {0x27FA, "\\Longleftrightarrow"},
    {0x27FC, "\\longmapsto"},
    // Supplemental operators.
    {0x2A00, "\\bigodot"},
    {0x2A01, "\\bigoplus"},
    {0x2A02, "\\bigotimes"},
    {0x2A04, "\\biguplus"},
    {0x2A06, "\\bigsqcup"},
    {0x2A0C, "\\iiiint"},
    {0x2A7D, "\\le"},
    {0x2A7E, "\\ge"},
    {0x2AAF, "\\preceq"},
    {0x2AB0, "\\succeq"},
    // CJK angle brackets.
    {0x3008, "\\langle"},
    {0x3009, "\\rangle"},
    {0xFEFF, ""},
});
// The count is pinned, so adding or removing a row means changing this number as well; a row lost
// by accident stops the build.
static_assert(kSymbols.size() == 245);

// Names that have a TeX command of their own. The order is by byte, which puts the capital of "Pr"
// before all small letters, and the match is case-sensitive: "sin" is found, "Sin" is not and
// becomes \operatorname{Sin}.
constexpr auto kOperatorNames = std::to_array<std::string_view>({
    "Pr",  "arccos", "arcsin", "arctan", "arg", "cos",    "cosh",   "cot", "coth", "csc", "deg",
    "det", "dim",    "exp",    "gcd",    "hom", "inf",    "ker",    "lg",  "lim",  "liminf", "limsup",
    "ln",  "log",    "max",    "min",    "sec", "sin",    "sinh",   "sup", "tan",  "tanh",
});
static_assert(kOperatorNames.size() == 32);

// Several variants share one font because the commands in use have no separate bold or italic
// form: "bold-fraktur" and "fraktur" both end as \mathfrak. Values are matched exactly, and one
// without a row, such as "normal", gives no font.
constexpr auto kMathvariants = std::to_array<MathvariantEntry>({
    {"bold", MathFont::Bold},
    {"bold-fraktur", MathFont::Fraktur},
    {"bold-italic", MathFont::BoldItalic},
    {"bold-sans-serif", MathFont::SansSerif},
    {"bold-script", MathFont::Script},
    {"double-struck", MathFont::DoubleStruck},
    {"fraktur", MathFont::Fraktur},
    {"monospace", MathFont::Monospace},
    {"sans-serif", MathFont::SansSerif},
    {"sans-serif-bold-italic", MathFont::SansSerif},
    {"sans-serif-italic", MathFont::SansSerif},
    {"script", MathFont::Script},
});

// U+1D400 onwards: blocks of A-Z then a-z.
constexpr auto kLatinBlockFonts = std::to_array<MathFont>({
    MathFont::Bold,         // bold
    MathFont::Italic,       // italic
    MathFont::BoldItalic,   // bold italic
    MathFont::Script,       // script
    MathFont::Script,       // bold script
    MathFont::Fraktur,      // fraktur
    MathFont::DoubleStruck,  // double-struck
    MathFont::Fraktur,      // bold fraktur
    MathFont::SansSerif,    // sans-serif
    MathFont::SansSerif,    // sans-serif bold
    MathFont::SansSerif,    // sans-serif italic
    MathFont::SansSerif,    // sans-serif bold italic
    MathFont::Monospace,    // monospace
});
// With 13 fonts of 52 letters the range ends before U+1D6A4, below the start of the Greek blocks.
// Adding a font to the array above widens the range that classify_styled_char accepts.
constexpr char32_t kLatinFirst = 0x1D400;
// 26 capitals followed by 26 small letters.
constexpr char32_t kLatinBlockSize = 52;

// U+1D6A8 onwards.
constexpr auto kGreekBlockFonts = std::to_array<MathFont>({
    MathFont::Bold,
    MathFont::Italic,
    MathFont::BoldItalic,
    MathFont::SansSerif,  // sans-serif bold
    MathFont::SansSerif,  // sans-serif bold italic
});
// The letters of one Greek block in code point order, repeated for each font: capitals at 0 to 24,
// nabla at 25, small letters at 26 to 50, then seven symbol variants at 51 to 57. The position in
// this array is the offset inside the block, so no entry may be moved or left out.
constexpr auto kGreekBlockLetters = std::to_array<char32_t>({
    // Capitals, U+03F4 at 17.
    U'Α', U'Β', U'Γ', U'Δ', U'Ε', U'Ζ', U'Η', U'Θ', U'Ι', U'Κ', U'Λ', U'Μ', U'Ν', U'Ξ', U'Ο', U'Π', U'Ρ',
    U'ϴ', U'Σ', U'Τ', U'Υ', U'Φ', U'Χ', U'Ψ', U'Ω',
    U'∇',
    // Small letters, final sigma at 17.
    U'α', U'β', U'γ', U'δ', U'ε', U'ζ', U'η', U'θ', U'ι', U'κ', U'λ', U'μ', U'ν', U'ξ', U'ο', U'π', U'ρ',
    U'ς', U'σ', U'τ', U'υ', U'φ', U'χ', U'ψ', U'ω',
    U'∂', U'ϵ', U'ϑ', U'ϰ', U'ϕ', U'ϱ', U'ϖ',
});
// The size is also the divisor that separates font from letter, so a wrong count would shift every
// block after the first.
static_assert(kGreekBlockLetters.size() == 58);
// Five blocks of 58 end before U+1D7CA, short of the digits.
constexpr char32_t kGreekFirst = 0x1D6A8;

// U+1D7CE onwards: blocks of 0-9.
constexpr auto kDigitBlockFonts = std::to_array<MathFont>({
    MathFont::Bold,
    MathFont::DoubleStruck,
    MathFont::SansSerif,  // sans-serif
    MathFont::SansSerif,  // sans-serif bold
    MathFont::Monospace,
});
// Five blocks of ten digits end at U+1D7FF.
constexpr char32_t kDigitFirst = 0x1D7CE;

// Styled letters that Unicode encodes among the letterlike symbols and not in the alphabet blocks,
// where their places are left unassigned. Double-struck R, for instance, is U+211D, and the row
// gives back the plain R with its font.
constexpr auto kLetterlike = std::to_array<LetterlikeEntry>({
    {0x2102, U'C', MathFont::DoubleStruck},
    {0x210A, U'g', MathFont::Script},
    {0x210B, U'H', MathFont::Script},
    {0x210C, U'H', MathFont::Fraktur},
    {0x210D, U'H', MathFont::DoubleStruck},
    {0x2110, U'I', MathFont::Script},
    {0x2111, U'I', MathFont::Fraktur},
    {0x2112, U'L', MathFont::Script},
    {0x2115, U'N', MathFont::DoubleStruck},
    {0x2119, U'P', MathFont::DoubleStruck},
    {0x211A, U'Q', MathFont::DoubleStruck},
    {0x211B, U'R', MathFont::Script},
    {0x211C, U'R', MathFont::Fraktur},
    {0x211D, U'R', MathFont::DoubleStruck},
    {0x2124, U'Z', MathFont::DoubleStruck},
    {0x2128, U'Z', MathFont::Fraktur},
    {0x212C, U'B', MathFont::Script},
    {0x212D, U'C', MathFont::Fraktur},
    {0x212F, U'e', MathFont::Script},
    {0x2130, U'E', MathFont::Script},
    {0x2131, U'F', MathFont::Script},
    {0x2133, U'M', MathFont::Script},
    {0x2134, U'o', MathFont::Script},
});
static_assert(kLetterlike.size() == 23);
// Unicode uses this character as the italic small h, which has no place in the italic block. It
// stands apart from the table above because it is written as a bare h, not inside a font command.
constexpr char32_t kPlanckConstant = 0x210E;

// Characters that may follow \left, \middle or \right. The table is separate from kSymbols because
// some need another command here: U+2223 is the relation \mid in running math but "|" as a
// delimiter, and U+2225 is \parallel there but \Vert here.
constexpr auto kDelimiters = std::to_array<DelimiterEntry>({
    {U'(', "("},
    {U')', ")"},
    {U'/', "/"},
    {U'[', "["},
    {U'\\', "\\backslash"},
    {U']', "]"},
    {U'{', "\\{"},
    {U'|', "|"},
    {U'}', "\\}"},
    {0x2016, "\\Vert"},
    {0x2191, "\\uparrow"},
    {0x2193, "\\downarrow"},
    {0x2195, "\\updownarrow"},
    {0x21D1, "\\Uparrow"},
    {0x21D3, "\\Downarrow"},
    {0x21D5, "\\Updownarrow"},
    {0x2223, "|"},
    {0x2225, "\\Vert"},
    {0x2308, "\\lceil"},
    {0x2309, "\\rceil"},
    {0x230A, "\\lfloor"},
    {0x230B, "\\rfloor"},
    {0x27E8, "\\langle"},
    {0x27E9, "\\rangle"},
    {0x27EE, "("},
    {0x27EF, ")"},
    {0x3008, "\\langle"},
    {0x3009, "\\rangle"},
});

// Lines and braces follow the script's position, not the character's shape.
constexpr auto kMathmlAccents = std::to_array<UnderOverAccentEntry>({
    {U'^', "\\hat", "\\hat"},
    {U'_', "\\overline", "\\underline"},
    {U'`', "\\grave", "\\grave"},
    {U'~', "\\tilde", "\\tilde"},
    {0x00A8, "\\ddot", "\\ddot"},
    {0x00AF, "\\bar", "\\bar"},
    {0x00B4, "\\acute", "\\acute"},
    {0x02C6, "\\hat", "\\hat"},
    {0x02C7, "\\check", "\\check"},
    {0x02C9, "\\bar", "\\bar"},
    {0x02D8, "\\breve", "\\breve"},
    {0x02D9, "\\dot", "\\dot"},
    {0x02DA, "\\mathring", "\\mathring"},
    {0x02DC, "\\tilde", "\\tilde"},
    {0x0300, "\\grave", "\\grave"},
    {0x0301, "\\acute", "\\acute"},
    {0x0302, "\\hat", "\\hat"},
    {0x0303, "\\tilde", "\\tilde"},
    {0x0304, "\\bar", "\\bar"},
    {0x0305, "\\overline", "\\underline"},
    {0x0306, "\\breve", "\\breve"},
    {0x0307, "\\dot", "\\dot"},
    {0x0308, "\\ddot", "\\ddot"},
    {0x030A, "\\mathring", "\\mathring"},
    {0x030C, "\\check", "\\check"},
    {0x0332, "\\overline", "\\underline"},
    {0x203E, "\\overline", "\\underline"},
    {0x20D6, "\\overleftarrow", "\\overleftarrow"},
    {0x20D7, "\\vec", "\\vec"},
    {0x20DB, "\\dddot", "\\dddot"},
    {0x20DC, "\\ddddot", "\\ddddot"},
    {0x20E1, "\\overleftrightarrow", "\\overleftrightarrow"},
    {0x20EE, "\\underleftarrow", "\\underleftarrow"},
    {0x20EF, "\\underrightarrow", "\\underrightarrow"},
    {0x2190, "\\overleftarrow", "\\overleftarrow"},
    {0x2192, "\\vec", "\\vec"},
    {0x2194, "\\overleftrightarrow", "\\overleftrightarrow"},
    {0x23B4, "\\overline", "\\underline"},
    {0x23B5, "\\overline", "\\underline"},
    {0x23DE, "\\overbrace", "\\underbrace"},
    {0x23DF, "\\overbrace", "\\underbrace"},
    {0xFE37, "\\overbrace", "\\underbrace"},
    {0xFE38, "\\overbrace", "\\underbrace"},
});
static_assert(kMathmlAccents.size() == 43);

constexpr auto kOmmlAccents = std::to_array<AccentEntry>({
    {U'^', "\\hat"},
    {U'_', "\\underline"},
    {U'`', "\\grave"},
    {U'~', "\\tilde"},
    {0x00A8, "\\ddot"},
    {0x00AF, "\\bar"},
    {0x00B4, "\\acute"},
    {0x02C6, "\\hat"},
    {0x02C7, "\\check"},
    {0x02C9, "\\bar"},
    {0x02D8, "\\breve"},
    {0x02D9, "\\dot"},
    {0x02DA, "\\mathring"},
    {0x02DC, "\\tilde"},
    {0x0300, "\\grave"},
    {0x0301, "\\acute"},
    {0x0302, "\\hat"},
    {0x0303, "\\tilde"},
    {0x0304, "\\bar"},
    {0x0305, "\\overline"},
    {0x0306, "\\breve"},
    {0x0307, "\\dot"},
    {0x0308, "\\ddot"},
    {0x030A, "\\mathring"},
    {0x030C, "\\check"},
    {0x0332, "\\underline"},
    {0x203E, "\\overline"},
    {0x20D6, "\\overleftarrow"},
    {0x20D7, "\\vec"},
    {0x20DB, "\\dddot"},
    {0x20DC, "\\ddddot"},
    {0x20E1, "\\overleftrightarrow"},
    {0x20EE, "\\underleftarrow"},
    {0x20EF, "\\underrightarrow"},
    {0x2190, "\\overleftarrow"},
    {0x2192, "\\vec"},
    {0x2194, "\\overleftrightarrow"},
    {0x23B4, "\\overline"},
    {0x23B5, "\\underline"},
    {0x23DE, "\\overbrace"},
    {0x23DF, "\\underbrace"},
    {0xFE37, "\\overbrace"},
    {0xFE38, "\\underbrace"},
});
static_assert(kOmmlAccents.size() == 43);

// Generic over the entry type, so one comparison serves each table keyed by ch. The checks below
// name the types explicitly because a function template cannot be passed on without them.
constexpr bool by_char(const auto& a, const auto& b) { return a.ch < b.ch; }
constexpr bool by_value(const MathvariantEntry& a, const MathvariantEntry& b) { return a.value < b.value; }
// The lookups rely on these orders: in an unsorted table a binary search would miss rows that are
// present, without any error at run time.
static_assert(std::ranges::is_sorted(kSymbols, by_char<SymbolEntry, SymbolEntry>));
static_assert(std::ranges::is_sorted(kOperatorNames));
static_assert(std::ranges::is_sorted(kMathvariants, by_value));
static_assert(std::ranges::is_sorted(kLetterlike, by_char<LetterlikeEntry, LetterlikeEntry>));
static_assert(std::ranges::is_sorted(kDelimiters, by_char<DelimiterEntry, DelimiterEntry>));
static_assert(std::ranges::is_sorted(kMathmlAccents, by_char<UnderOverAccentEntry, UnderOverAccentEntry>));
static_assert(std::ranges::is_sorted(kOmmlAccents, by_char<AccentEntry, AccentEntry>));

// The entry for `c` in a table sorted by character, or null.
template <typename Entry, std::size_t N>
const Entry* find_char(const std::array<Entry, N>& table, char32_t c) {
  // lower_bound stops at the first row whose character is not less than c, which may be a later
  // character or the end. Both are ruled out before the address is taken; U+00AD, for example,
  // lands on the row of U+00B0 and gives null.
  const auto it = std::ranges::lower_bound(table, c, {}, &Entry::ch);
  return it != table.end() && it->ch == c ? &*it : nullptr;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string_view math_font_command(MathFont font) {
  // Bold italic uses \boldsymbol, which also works on Greek commands such as \alpha. The return
  // after the switch gives \mathit for a value that matches no case.
  switch (font) {
    case MathFont::Italic: return "\\mathit";
    case MathFont::Bold: return "\\mathbf";
    case MathFont::BoldItalic: return "\\boldsymbol";
    case MathFont::Script: return "\\mathcal";
    case MathFont::Fraktur: return "\\mathfrak";
    case MathFont::DoubleStruck: return "\\mathbb";
    case MathFont::SansSerif: return "\\mathsf";
    case MathFont::Monospace: return "\\mathtt";
  }
  return "\\mathit";
}

std::span<const SymbolEntry> symbol_table() { return kSymbols; }

std::optional<std::string_view> math_symbol_command(char32_t c) {
  // The view refers to a string literal, so it stays valid for the whole run of the program.
  // Callers must test the optional and then the text, because a found entry can be empty.
  if (const SymbolEntry* e = find_char(kSymbols, c)) return e->tex;
  return std::nullopt;
}

std::span<const std::string_view> operator_names() { return kOperatorNames; }

// Gives a command for a name made of ASCII letters, after trimming: " sin " gives \sin and "foo"
// gives \operatorname{foo}. Empty text and names with other characters, such as "log2", give none.
std::optional<std::string> operator_name_command(std::string_view text) {
  const std::string_view name = platform::unicode::trim_white_space(text);
  // The empty test is needed on its own, since all_of is true for an empty range and would let
  // through a command without a name.
  if (name.empty() || !std::ranges::all_of(name, is_ascii_letter)) return std::nullopt;
  std::string out;
  if (std::ranges::binary_search(kOperatorNames, name)) {
    out.reserve(name.size() + 1);
    out += '\\';
    out += name;
  } else {
    // The 15 extra bytes are the 14 of "\operatorname{" and the closing brace.
    out.reserve(name.size() + 15);
    out += "\\operatorname{";
    out += name;
    out += '}';
  }
  return out;
}

std::span<const MathvariantEntry> mathvariant_table() { return kMathvariants; }

std::optional<MathFont> mathvariant_font(std::string_view value) {
  // The equality test below is still needed, as lower_bound returns the next greater value when
  // there is no exact match.
  const auto it = std::ranges::lower_bound(kMathvariants, value, {}, &MathvariantEntry::value);
  if (it != kMathvariants.end() && it->value == value) return it->font;
  return std::nullopt;
}

// Splits a styled character into a font and a plain letter. The three block ranges do not overlap
// and are tested first, then the single characters. The base is still a character, not TeX: a bold
// alpha comes back as Bold and α, and push_math_char turns that into \alpha inside the font
// command.
StyledChar classify_styled_char(char32_t c) {
  using Kind = StyledChar::Kind;
  if (c >= kLatinFirst && c < kLatinFirst + kLatinBlockSize * kLatinBlockFonts.size()) {
    // The quotient by the block size picks the font and the remainder the letter. U+1D538 has
    // offset 312, so 312 / 52 = 6 is double-struck and the remainder 0 is A. The range test before
    // it keeps the subtraction from wrapping and the index inside the array.
    const char32_t offset = c - kLatinFirst, letter = offset % kLatinBlockSize;
    // Remainders from 26 on are small letters: U+1D41A has offset 26 and gives a.
    const char32_t base = letter < 26 ? U'A' + letter : U'a' + (letter - 26);
    return {Kind::Styled, kLatinBlockFonts[offset / kLatinBlockSize], base};
  }
  if (c >= kGreekFirst && c < kGreekFirst + kGreekBlockLetters.size() * kGreekBlockFonts.size()) {
    // U+1D6C2 has offset 26, which is block 0, bold, and letter 26, the small alpha.
    const char32_t offset = c - kGreekFirst;
    return {Kind::Styled, kGreekBlockFonts[offset / kGreekBlockLetters.size()],
            kGreekBlockLetters[offset % kGreekBlockLetters.size()]};
  }
  if (c >= kDigitFirst && c < kDigitFirst + 10 * kDigitBlockFonts.size()) {
    // U+1D7D9 has offset 11, which gives font 1, double-struck, and the digit 1.
    const char32_t offset = c - kDigitFirst;
    return {Kind::Styled, kDigitBlockFonts[offset / 10], U'0' + offset % 10};
  }
  // Plain makes push_math_text write the base without a font command; the font given here is not
  // read on that path.
  if (c == kPlanckConstant) return {Kind::Plain, MathFont::Italic, U'h'};
  if (const LetterlikeEntry* e = find_char(kLetterlike, c)) return {Kind::Styled, e->font, e->base};
  return {};
}

// The block tables are handed out as spans over static arrays, so they stay valid and copy
// nothing. In the first, second and fourth the index is the block number, in greek_block_letters
// it is the offset inside a block.
std::span<const MathFont> latin_block_fonts() { return kLatinBlockFonts; }
std::span<const MathFont> greek_block_fonts() { return kGreekBlockFonts; }
std::span<const char32_t> greek_block_letters() { return kGreekBlockLetters; }
std::span<const MathFont> digit_block_fonts() { return kDigitBlockFonts; }
std::span<const LetterlikeEntry> letterlike_table() { return kLetterlike; }

std::span<const DelimiterEntry> delimiter_table() { return kDelimiters; }

// Never fails: no character and a character outside the table both give ".", which TeX takes as an
// invisible delimiter. \left and \right thus always have something to act on.
std::string_view delimiter_command(std::optional<char32_t> c) {
  if (c)
    if (const DelimiterEntry* e = find_char(kDelimiters, *c)) return e->tex;
  return ".";
}

std::span<const UnderOverAccentEntry> mathml_accent_table() { return kMathmlAccents; }

std::optional<std::string_view> mathml_accent_command(char32_t c, bool over) {
  if (const UnderOverAccentEntry* e = find_char(kMathmlAccents, c)) return over ? e->over : e->under;
  return std::nullopt;
}

std::span<const AccentEntry> omml_accent_table() { return kOmmlAccents; }

// The caller decides what a missing command means: the accent rule falls back to \hat, while
// group_char stacks the character over or under its base.
std::optional<std::string_view> omml_accent_command(char32_t c) {
  if (const AccentEntry* e = find_char(kOmmlAccents, c)) return e->command;
  return std::nullopt;
}

}  // namespace dovrel::math
