// One character code to Unicode text: ToUnicode first, then what the
// encoding and CID system say, then the embedded program and the code
// itself. The first source that answers ends the walk.
#include <algorithm>
#include <cstring>

#include "fonts/legacy_decoders.h"
#include "fonts/symbol_font_chars.h"
#include "fonts/text_codes.h"
#include "pdf_kolim/fonts/encodings.h"
#include "pdf_kolim/fonts/font_dict.h"
#include "pdf_kolim/fonts/glyph_names.h"
#include "pdf_kolim/fonts/predefined_cid.h"
#include "platform/log.h"
#include "platform/overloaded.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// Turns one character code of a font into UTF-8 text by passing a single optional result, `out`,
// through a chain of sources. char_to_unicode_into drives the chain: from_to_unicode first, then
// type0_priority2 for Type0 fonts, from_symbol_tables and by_encoding, which picks between
// last_resort and identity_priority3. A stage that answers returns at once, so moving a stage
// changes the text of codes that several sources cover. An empty optional means no text was found,
// while U+FFFD is an answer in its own right and stops the chain. text_provenance judges the font
// as a whole and does not run the chain.
constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";

using fonts::is_scalar_value;

// Rejects surrogates, values above 0x10FFFF, C0 controls, DEL and C1 controls: 0x20 and 0xA0 pass,
// 0x1F, 0x7F and 0x9F do not.
bool is_printable(std::uint32_t c) { return is_scalar_value(c) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

std::string char_text(char32_t c) {
  std::string out;
  platform::utf8::append_code_point(out, c);
  return out;
}

// Spells out the Latin ligatures U+FB00 to U+FB06, the last two both as "st". by_encoding passes a
// mapped character, but last_resort passes the raw code.
std::optional<std::string> ligature_text(std::uint32_t c) {
  switch (c) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05:
    case 0xFB06: return "st";
    default: return std::nullopt;
  }
}

// Matches these four names exactly. "minus" gives U+2212, not the ASCII hyphen. The views point at
// literals, so they outlive `glyph`.
std::optional<std::string_view> punctuation_for(std::string_view glyph) {
  if (glyph == "comma") return ",";
  if (glyph == "minus") return "\u2212";
  if (glyph == "period") return ".";
  if (glyph == "hyphen") return "-";
  return std::nullopt;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

// A code past the end of an explicit map stands for itself: with 10 entries, code 12 gives GID 12.
// The result keeps 16 bits, so identity_priority3 checks the range before it calls this.
std::uint16_t gid_of(const FontInfo& font, std::uint32_t code) {
  if (const auto* map = std::get_if<cid_to_gid::Explicit>(&font.cid_to_gid_map)) {
    if (code < map->gids.size()) return map->gids[code];
  }
  return static_cast<std::uint16_t>(code);
}

std::string encoding_debug(const FontEncoding& encoding) {
  return std::visit(platform::overloaded{
                        [](const font_encoding::Standard& s) { return fmt::format("Standard(\"{}\")", s.name); },
                        [](const font_encoding::Custom& c) { return fmt::format("Custom({{{} entries}})", c.map.size()); },
                        [](const font_encoding::Identity&) { return std::string("Identity"); },
                    },
                    encoding);
}

// Null for Custom and Identity encodings. Otherwise the pointer refers into the font and is valid
// only as long as its encoding is.
const std::string* standard_name(const FontInfo& font) {
  if (const auto* s = std::get_if<font_encoding::Standard>(&font.encoding)) return &s->name;
  return nullptr;
}

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

// Equality with a literal, compared inline (string equality calls memcmp
// whenever the lengths agree, here on every code of a font).
template <std::size_t N>
bool equals(const std::string& s, const char (&literal)[N]) {
  // N counts the literal's terminating zero, hence N - 1. The length test must come first, as it
  // keeps memcmp from reading past the end of a shorter string.
  return s.size() == N - 1 && std::memcmp(s.data(), literal, N - 1) == 0;
}

// No text stays none, but text made up wholly of U+FFFD comes back as an empty string. Callers
// therefore test both the optional and empty().
std::optional<std::string> strip_replacement(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string out;
  std::size_t pos = 0;
  while (pos < text->size()) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(*text, pos);
    if (c != 0xFFFD) out.append(*text, start, pos - start);
  }
  return out;
}

// High byte first, as multi-byte character sets expect: 0x8140 becomes 81 40. Bits above the low
// 16 are dropped, and a code below 0x100 gets a leading zero byte.
std::string two_bytes(std::uint32_t code) {
  return std::string{static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
}

// Interception A: the glyph name of a code whose ToUnicode text is a stray
// symbol, when that name is plain punctuation.
std::optional<std::string> punctuation_by_glyph_name(const FontInfo& font, std::uint32_t code, std::string_view text) {
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  std::string_view glyph;
  // A /Differences name wins over the name in the font program, and is looked up by the low byte
  // of the code alone.
  if (auto it = font.differences_names.find(low); it != font.differences_names.end()) {
    glyph = it->second;
  } else {
    const std::uint16_t* cff = font.cff_code_to_gid ? font.cff_code_to_gid->find(low) : nullptr;
    // Without a CFF entry for the code, the code itself serves as the GID.
    const std::uint16_t gid = cff ? *cff : static_cast<std::uint16_t>(code);
    auto name = font.glyph_name_for_gid(gid);
    if (!name) return std::nullopt;
    glyph = *name;
  }
  auto replacement = punctuation_for(glyph);
  // None makes from_to_unicode keep the ToUnicode text it already has, so an unknown name never
  // loses text.
  if (!replacement) return std::nullopt;
  LOG_DEBUG(kTarget, "Interception A: code 0x{:04X} ToUnicode '{}' is a non-sensible symbol; glyph name '{}' → '{}' (font '{}')",
            code, text, glyph, *replacement, font.base_font);
  return std::string(*replacement);
}

// Priority2 sends the code on to the later sources. Simple fonts get it too, although they skip
// type0_priority2.
enum class Next { Answer, Priority2 };

// Priority 1. `Answer` with `out` set ends the walk (out may be none).
Next from_to_unicode(const FontInfo& font, std::uint32_t code, std::optional<std::string>& out) {
  if (!font.to_unicode) {
    if (font.is_type0()) {
      LOG_DEBUG(kTarget, "Type0 font '{}' missing ToUnicode CMap - will fall back to Priority 2", font.base_font);
    }
    return Next::Priority2;
  }
  const CMap* cmap = font.to_unicode->parsed();
  // A CMap that cannot be parsed is treated like a missing one, so the later sources still get
  // their turn, even for Type0 fonts.
  if (!cmap) {
    LOG_WARN(kTarget, "Failed to parse lazy CMap for font '{}' - will fall back to Priority 2", font.base_font);
    return Next::Priority2;
  }
  const bool identity = std::holds_alternative<font_encoding::Identity>(font.encoding);
  // The mapped text is written straight into the caller's result.
  std::string& text = out.emplace();
  // `out` already holds an empty string here, so the paths below that return Priority2 must reset
  // it first, or a miss would look like an empty answer.
  if (cmap->unicode_into(code, text)) {
    // One walk over the text's characters for the three tests below.
    std::size_t count = 0;
    char32_t first = 0;
    bool all_replacement = true;
    bool all_c0 = true;
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = platform::utf8::next_code_point(text, pos);
      if (count++ == 0) first = c;
      // Counts U+FFFE and U+FFFF as replacements as well as U+FFFD.
      all_replacement = all_replacement && c >= 0xFFFD && c <= 0xFFFF;
      // Tab, line feed and carriage return are spared, since they are real whitespace in text.
      all_c0 = all_c0 && c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
    }
    // Both flags start true, so an empty mapping also counts as a miss for an Identity font. With
    // other encodings an empty mapping is returned as the answer.
    if (identity && all_replacement) {
      LOG_DEBUG(kTarget, "Identity font '{}': notdefrange U+FFFD treated as miss for code 0x{:04X} — falling through to CID-as-Unicode",
                font.base_font, code);
      out.reset();
      return Next::Priority2;
    }
    // Reached only without the Identity encoding, since the test above has already taken that
    // case. Answering here keeps later sources from replacing the U+FFFD.
    if (count == 1 && first == 0xFFFD) {
      LOG_DEBUG(kTarget, "ToUnicode CMap has U+FFFD for code 0x{:02X} in font '{}' - returning U+FFFD", code, font.base_font);
      text = "\uFFFD";
      return Next::Answer;
    }
    // The count test keeps empty text out. Text of 01 02 becomes U+FFFD, but 01 41 stays as it is
    // because one character is not a control.
    if (count > 0 && all_c0) {
      LOG_DEBUG(kTarget, "ToUnicode CMap maps code 0x{:04X} to C0 control char(s) in font '{}' - returning U+FFFD", code,
                font.base_font);
      text = "\uFFFD";
      return Next::Answer;
    }
    if (is_non_sensible_symbol(text)) {
      if (auto punct = punctuation_by_glyph_name(font, code, text)) {
        out = std::move(punct);
        return Next::Answer;
      }
    }
    return Next::Answer;
  }
  out.reset();
  LOG_DEBUG(kTarget, "ToUnicode CMap MISS: font='{}' subtype='{}' code=0x{:04X} (cmap has {} entries)", font.base_font,
            font.subtype, code, cmap->mappings.size() + cmap->ranges.size());
  // A parsed ToUnicode that lacks the code is final for these fonts: type0_priority2 never sees
  // the code, even if a predefined CMap could map it. Identity and simple fonts go on instead.
  if (font.is_type0() && !identity) {
    LOG_DEBUG(kTarget, "Type0 font '{}': ToUnicode present but code 0x{:04X} not covered → U+FFFD (no Priority-3 fallback per §9.10.2)",
              font.base_font, code);
    out = "\uFFFD";
    return Next::Answer;
  }
  return Next::Priority2;
}

// EUC appears in the names of several character sets, so the ordering decides: "EUC-H" with Japan1
// gives EUC-JP, while "GB-EUC-H" is settled as GBK by its name. A KSC name counts only with the
// Korea1 ordering.
std::optional<fonts::LegacyCharset> legacy_charset(std::string_view name, std::string_view ordering) {
  const bool euc = contains(name, "EUC");
  if (contains(name, "GBK") || contains(name, "GB-") || contains(name, "GBpc") ||
      (euc && (ordering == "GB1" || name.starts_with("GB")))) {
    return fonts::LegacyCharset::Gbk;
  }
  if (contains(name, "B5") || contains(name, "CNS") || (euc && ordering == "CNS1")) return fonts::LegacyCharset::Big5;
  if (euc && ordering == "Japan1") return fonts::LegacyCharset::EucJp;
  if (contains(name, "KSC") && ordering == "Korea1") return fonts::LegacyCharset::EucKr;
  return std::nullopt;
}

// Priority 2 of Type0 fonts.
std::optional<std::string> type0_priority2(const FontInfo& font, std::uint32_t code) {
  const std::string* standard = standard_name(font);
  // Under these encodings the code is itself a UTF-16 value, so it can serve directly as the
  // character.
  if (standard && (contains(*standard, "UCS2") || contains(*standard, "UTF16"))) {
    if (!font.cid_system_info) {
      if (is_printable(code)) {
        LOG_DEBUG(kTarget, "Identity-H/V CID-as-Unicode fallback (no CIDSystemInfo): font='{}' CID=0x{:04X} → '{}' (U+{:04X})",
                  font.base_font, code, char_text(code), code);
        return char_text(code);
      }
      LOG_DEBUG(kTarget, "Type0 font '{}' with {} encoding: CID 0x{:04X} is not a valid Unicode code point", font.base_font,
                *standard, code);
    } else {
      // With the Identity ordering the embedded cmap is asked first, by glyph, and the code is
      // taken as a character only if that has no entry.
      if (font.cid_system_info->ordering == "Identity") {
        if (const auto& cmap = font.embedded_truetype_cmap()) {
          if (auto c = cmap->unicode_for_glyph(gid_of(font, code))) return char_text(*c);
        }
      }
      if (is_printable(code)) return char_text(code);
    }
  }
  if (standard && contains(*standard, "RKSJ")) {
    // A code up to 0xFF goes in as a single byte, because a leading zero byte would decode to an
    // extra character. 0x82A0 goes in as 82 A0 and gives U+3042.
    const std::string bytes = code <= 0xFF ? std::string(1, static_cast<char>(code)) : two_bytes(code);
    if (auto text = fonts::decode_legacy(fonts::LegacyCharset::ShiftJis, bytes)) {
      // Only a result of exactly one character is accepted; anything else falls through to the
      // tests below.
      if (code_points(*text).size() == 1) return text;
    }
  }
  // The Identity encoding carries no name, so it takes part in the lookups below as "Identity-H".
  // A Custom encoding gets an empty name.
  const std::string_view name = standard ? std::string_view(*standard)
                                : std::holds_alternative<font_encoding::Identity>(font.encoding) ? "Identity-H"
                                                                                                 : "";
  const std::string_view ordering = font.cid_system_info ? std::string_view(font.cid_system_info->ordering) : "";
  if ((name == "H" || name == "V") && (ordering.empty() || ordering == "Japan1")) {
    const std::uint32_t hi = (code >> 8) & 0xFF;
    const std::uint32_t lo = code & 0xFF;
    if (lo >= 0x21 && lo <= 0x7E && hi >= 0x21 && hi <= 0x7E) {
      // Setting the high bit of both bytes turns a 7-bit JIS pair into EUC-JP: 0x2422 becomes A4
      // A2, which decodes to U+3042.
      const std::string euc{static_cast<char>(hi | 0x80), static_cast<char>(lo | 0x80)};
      if (auto text = strip_replacement(fonts::decode_legacy(fonts::LegacyCharset::EucJp, euc)); text && !text->empty()) {
        return text;
      }
    }
    // Single-byte codes fail the pair test, as their high byte is 0, and are taken as ASCII here.
    if (code < 0x7F) return char_text(code);
  }
  if (auto charset = legacy_charset(name, ordering)) {
    if (auto text = strip_replacement(fonts::decode_legacy(*charset, two_bytes(code))); text && !text->empty()) {
      return text;
    }
  }
  // The scalar check keeps surrogates from being written out as UTF-8.
  if (auto c = predefined_cid_to_unicode(name, font.cid_system_info, static_cast<std::uint16_t>(code));
      c && is_scalar_value(*c)) {
    return char_text(*c);
  }
  return std::nullopt;
}

std::optional<std::string> from_symbol_tables(const FontInfo& font, std::uint32_t code) {
  // Most fonts name no symbol font: that settles it before the flags.
  const SymbolName kind = font.symbol_name();
  // Both the font's name and its symbolic flag are required, so a font that merely has the flag
  // goes on to by_encoding.
  if (kind == SymbolName::None || !font.is_symbolic()) return std::nullopt;
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  char32_t c = 0;
  std::string_view table;
  if (kind == SymbolName::Symbol) {
    c = fonts::kSymbolFontChars[low];
    table = "Symbol";
  } else if (kind == SymbolName::Dingbats) {
    c = fonts::kDingbatFontChars[low];
    table = "ZapfDingbats";
  }
  // Zero marks a code without a character, and `c` also stays zero for a kind neither branch
  // handles. Such codes go on to by_encoding.
  if (c == 0) return std::nullopt;
  LOG_DEBUG(kTarget, "Symbolic font '{}': code 0x{:02X} → '{}' (U+{:04X}) [using {} encoding]", font.base_font, low,
            char_text(c), static_cast<std::uint32_t>(c), table);
  return char_text(c);
}

// Goes from code to glyph through the symbol lookup, then back from glyph to character. If the
// first step finds nothing, the code itself is tried as the glyph number.
std::optional<std::string> glyph_of_symbol_code(const FontInfo& font, std::uint32_t code) {
  const auto& cmap = font.embedded_truetype_cmap();
  if (!cmap) return std::nullopt;
  const std::uint32_t glyph = cmap->glyph_for_symbol_code(static_cast<std::uint16_t>(code)).value_or(code);
  if (auto c = cmap->unicode_for_glyph(static_cast<std::uint16_t>(glyph))) return char_text(*c);
  return std::nullopt;
}

// Step5 leads to last_resort and Step6 to identity_priority3; in both cases `out` is left unset.
enum class Step4 { Answer, Step5, Step6 };

Step4 by_encoding(const FontInfo& font, std::uint32_t code, std::optional<std::string>& out) {
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  if (const auto* standard = std::get_if<font_encoding::Standard>(&font.encoding)) {
    // For these simple fonts the embedded cmap takes precedence over the StandardEncoding table,
    // which answers only when the cmap has nothing.
    if ((equals(font.subtype, "Type1") || equals(font.subtype, "TrueType")) &&
        equals(standard->name, "StandardEncoding")) {
      if (auto text = glyph_of_symbol_code(font, code)) {
        out = std::move(text);
        return Step4::Answer;
      }
    }
    if (auto text = base_encoding_text(standard->name, low)) {
      LOG_DEBUG(kTarget, "Standard encoding '{}': code 0x{:02X} → '{}'", standard->name, low, *text);
      out = std::move(text);
      return Step4::Answer;
    }
    return Step4::Step5;
  }
  if (const auto* custom = std::get_if<font_encoding::Custom>(&font.encoding)) {
    if (const char32_t* c = custom->map.find(low)) {
      LOG_DEBUG(kTarget, "Custom encoding: code 0x{:02X} → '{}' (U+{:04X})", low, char_text(*c),
                static_cast<std::uint32_t>(*c));
      const std::string text = char_text(*c);
      // The name in /Differences overrules a doubtful symbol: a code mapped to U+2212 but named
      // "hyphen" yields "-".
      if (is_non_sensible_symbol(text)) {
        if (auto it = font.differences_names.find(low); it != font.differences_names.end()) {
          if (auto punct = punctuation_for(it->second)) {
            LOG_DEBUG(kTarget, "Interception B: code 0x{:02X} resolved to non-sensible symbol '{}'; /Differences name '{}' → '{}' (font '{}')",
                      low, text, it->second, *punct, font.base_font);
            out = std::string(*punct);
            return Step4::Answer;
          }
        }
      }
      if (auto expansion = ligature_text(*c)) {
        out = std::move(expansion);
      } else {
        out = text;
      }
      return Step4::Answer;
    }
    // Consulted only when the single-character map lacks the code, so an entry in both maps takes
    // the single character.
    if (auto it = font.multi_char_map.find(low); it != font.multi_char_map.end()) {
      out = it->second;
      return Step4::Answer;
    }
    return Step4::Step5;
  }
  // Only the Identity encoding gets this far. In a simple font the code is then the character, so
  // 0x41 gives "A"; only surrogates and values above 0x10FFFF go on to Step5.
  if (font.is_type0()) return Step4::Step6;
  if (is_scalar_value(code)) {
    LOG_DEBUG(kTarget, " Identity encoding (simple font '{}'): code 0x{:02X} → '{}' (U+{:04X})", font.base_font, code,
              char_text(code), code);
    out = char_text(code);
    return Step4::Answer;
  }
  return Step4::Step5;
}

// Ends the chain for codes by_encoding could not place. Unlike identity_priority3 it never makes
// up a U+FFFD, so a code that is no ligature ends with no text.
std::optional<std::string> last_resort(const FontInfo& font, std::uint32_t code) {
  if (!font.is_type0()) {
    if (auto text = glyph_of_symbol_code(font, code)) return text;
  }
  LOG_DEBUG(kTarget, "No Unicode mapping for font '{}' code=0x{:02X} (symbolic={}, encoding={}) - likely control char",
            font.base_font, code, font.is_symbolic(), encoding_debug(font.encoding));
  return ligature_text(code);
}

// Priority 3 of Type0 fonts with the Identity encoding.
std::optional<std::string> identity_priority3(const FontInfo& font, std::uint32_t code) {
  if (const auto& cmap = font.embedded_truetype_cmap()) {
    // Returning none here is final: the caller does not go on to the CID-as-Unicode step below.
    if (code > 0xFFFF) {
      LOG_DEBUG(kTarget, "CID 0x{:X} in font '{}' is too large (> 0xFFFF) for CIDToGIDMap - skipping TrueType cmap", code,
                font.base_font);
      return std::nullopt;
    }
    const std::uint16_t gid = gid_of(font, code);
    if (auto c = cmap->unicode_for_glyph(gid)) {
      LOG_DEBUG(kTarget, "TrueType cmap fallback SUCCESS: font='{}' CID=0x{:04X} (GID={}) → '{}' (U+{:04X})",
                font.base_font, code, gid, char_text(*c), static_cast<std::uint32_t>(*c));
      return char_text(*c);
    }
    LOG_DEBUG(kTarget, "TrueType cmap: GID {} not found in font '{}' (CID 0x{:04X} mapped via {})", gid, font.base_font,
              code,
              std::holds_alternative<cid_to_gid::Explicit>(font.cid_to_gid_map) ? "explicit CIDToGIDMap"
                                                                               : "Identity mapping");
    // The glyph's own name is the next best source once the cmap has no character for the GID.
    if (auto name = font.glyph_name_for_gid(gid)) {
      if (auto text = map_glyph_to_unicode(*name)) {
        LOG_DEBUG(kTarget, "Priority 3c (embedded post glyph name): font='{}' CID=0x{:04X} (GID={}) → '{}' → '{}'",
                  font.base_font, code, gid, *name, *text);
        return text;
      }
      LOG_DEBUG(kTarget, "Priority 3c: font='{}' GID={} → name='{}' but AGL/synth lookup failed", font.base_font, gid,
                *name);
    }
  }
  bool has_tu = false;
  // ToUnicode mappings that exist have already missed this code, or from_to_unicode would have
  // answered.
  if (font.to_unicode) has_tu = cmap_has_mappings(font.to_unicode->get());
  const bool identity_ordering = font.cid_system_info && font.cid_system_info->ordering == "Identity";
  // A font without CIDSystemInfo counts as not having the Identity ordering, so it may take this
  // path.
  if (!has_tu && !identity_ordering && !std::holds_alternative<cid_to_gid::Identity>(font.cid_to_gid_map)) {
    if (code <= 0xFFFF) {
      const std::uint16_t gid = gid_of(font, code);
      if (auto name = code_glyph_name(gid)) {
        if (auto c = glyph_list_lookup(*name)) {
          LOG_DEBUG(kTarget, "Adobe Glyph List fallback SUCCESS: font='{}' CID=0x{:04X} (GID={}) → glyph '{}' → '{}' (U+{:04X})",
                    font.base_font, code, gid, *name, char_text(*c), static_cast<std::uint32_t>(*c));
          return char_text(*c);
        }
      }
    } else {
      LOG_DEBUG(kTarget, "CID 0x{:X} in font '{}' is too large (> 0xFFFF) for CIDToGIDMap AGL fallback - skipping", code,
                font.base_font);
    }
  }
  std::optional<std::uint32_t> candidate = code;
  // When ToUnicode has mappings, an uncovered code is not guessed at, except for a space under the
  // Identity ordering. Code 0x41 thus gives "A" in a font without mappings but U+FFFD in one with
  // them.
  if (has_tu) candidate = (identity_ordering && code == 0x20) ? std::optional<std::uint32_t>(code) : std::nullopt;
  if (candidate && is_printable(*candidate)) {
    LOG_DEBUG(kTarget, "Type0 font '{}' Identity encoding CID-as-Unicode fallback: CID 0x{:04X} → '{}' (U+{:04X})",
              font.base_font, code, char_text(*candidate), *candidate);
    return char_text(*candidate);
  }
  LOG_WARN(kTarget, "Type0 font '{}' using Identity encoding: CID 0x{:04X} could not be mapped to Unicode. Embedded font: {} bytes.",
           font.base_font, code, font.program() ? font.program()->size() : 0);
  return "\uFFFD";
}

}  // namespace

// True only for one lone character from the two symbol ranges that is not a letter. Letters inside
// them, such as U+00B5, answer false and keep their text.
bool is_non_sensible_symbol(std::string_view text) {
  std::size_t pos = 0;
  if (text.empty()) return false;
  // One ASCII byte, the usual text, lies in neither symbol range below.
  if (static_cast<unsigned char>(text[0]) < 0x80) return false;
  const char32_t c = platform::utf8::next_code_point(text, pos);
  // Text left over after the first character means a longer string, which is never treated as a
  // stray symbol.
  if (pos != text.size()) return false;
  // Only the two symbol ranges can answer yes (no digit or ASCII
  // punctuation lies in them), so the property lookup waits for them.
  if (!((c >= 0xA1 && c <= 0xBF) || (c >= 0x2190 && c <= 0x2BFF))) return false;
  return !platform::unicode::is_alphabetic(c);
}

// A null CMap and an empty one both count as having no mappings. Taking the pointer by value keeps
// the CMap alive during the test.
bool cmap_has_mappings(std::shared_ptr<const CMap> cmap) {
  const bool any = cmap && !cmap->empty();
  cmap.reset();
  return any;
}

std::optional<std::string> FontInfo::char_to_unicode(std::uint32_t code) const {
  std::optional<std::string> out;
  char_to_unicode_into(code, out);
  return out;
}

// `out` may hold an old result on entry, and from_to_unicode leaves it alone when the font has no
// ToUnicode. The assignment from from_symbol_tables clears it before by_encoding, which sets it
// only when it answers.
void FontInfo::char_to_unicode_into(std::uint32_t code, std::optional<std::string>& out) const {
  if (from_to_unicode(*this, code, out) == Next::Answer) return;
  if (is_type0()) {
    if ((out = type0_priority2(*this, code))) return;
  }
  if ((out = from_symbol_tables(*this, code))) return;
  switch (by_encoding(*this, code, out)) {
    case Step4::Answer: return;
    case Step4::Step6:
      out = identity_priority3(*this, code);
      return;
    case Step4::Step5: break;
  }
  out = last_resort(*this, code);
}

// Names the best source the font offers, in order of preference. A single code may still be
// answered by another source when that one lacks it.
TextProvenance FontInfo::text_provenance() const {
  if (to_unicode && cmap_has_mappings(to_unicode->get())) return TextProvenance::ToUnicode;
  // An empty or Identity ordering names no character collection, so it cannot count as a
  // predefined CMap.
  if (is_type0() && cid_system_info && !cid_system_info->ordering.empty() && cid_system_info->ordering != "Identity") {
    return TextProvenance::PredefinedCmap;
  }
  if (embedded_truetype_cmap()) return TextProvenance::EmbeddedCmap;
  return is_type0() ? TextProvenance::Fallback : TextProvenance::Encoding;
}

}  // namespace pdf_kolim
