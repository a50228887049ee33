// A font's /Encoding (with the program's built-in encoding) to the record's
// encoding, /Differences names, multi-character texts and writing mode.
#include <array>

#include "fonts/font_dict_steps.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/filters.h"
#include "pdf_kolim/fonts/cmap.h"
#include "pdf_kolim/fonts/encodings.h"
#include "pdf_kolim/fonts/glyph_names.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim::fonts {
namespace {

constexpr std::string_view kTarget = kFontDictTarget;

// Spells out the Latin ligature characters. U+FB05, with its long s, is flattened to the same "st"
// as U+FB06.
std::optional<std::string_view> ligature_expansion(char32_t c) {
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

// Vertical CMap names end in "-V", as "Identity-V" does, or are just "V".
bool is_vertical_name(std::string_view name) {
  return name == "V" || (name.size() >= 2 && name.substr(name.size() - 2) == "-V");
}

// One indirect reference followed; a failed load keeps the reference.
Object follow_once(const Object& value, PdfDocument& doc) {
  if (auto ref = value.as_reference()) {
    if (auto loaded = doc.load_object(*ref)) return std::move(*loaded);
  }
  return value;
}

// A writing mode found in the decoded stream settles the matter, so a value of 0 means horizontal
// even if the name ends in "-V". CMapName is consulted only when the stream gives no mode, cannot
// be decoded, or the value is a plain dictionary.
bool encoding_stream_vertical(const Object& value) {
  std::string text;
  if (value.is_stream()) {
    if (auto decoded = pdf_kolim::decode_stream(value)) {
      text = platform::utf8::decode_lossy(
          std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
    }
  }
  if (!text.empty()) {
    if (auto wmode = parse_cmap_wmode(text)) return *wmode == 1;
  }
  const Dictionary* dict = value.dict();
  const Object* name = dict ? dict->get("CMapName") : nullptr;
  if (name && name->as_name()) return is_vertical_name(*name->as_name());
  return false;
}

ByteCodeMap<char32_t> named_base_map(std::string_view name) {
  std::array<char32_t, 256> values{};
  // The counter is an int because an 8-bit one would wrap at 255 and never reach the limit. Codes
  // without a character keep their zero in the array.
  for (int code = 0; code < 256; ++code) {
    if (auto c = base_encoding_char(name, static_cast<std::uint8_t>(code))) values[code] = *c;
  }
  return ByteCodeMap<char32_t>::from_values(values);
}

std::string text_of(char32_t c) {
  std::string out;
  platform::utf8::append_code_point(out, c);
  return out;
}

// Compound glyph names ("f_i", "uni0066_uni0069") piece by piece.
std::optional<std::string> compound_name_text(std::string_view name) {
  // Without an underscore there is nothing to split, and the whole name goes to
  // map_glyph_to_unicode.
  if (name.find('_') == std::string_view::npos) return map_glyph_to_unicode(name);
  std::string text;
  std::size_t start = 0;
  while (start <= name.size()) {
    // With no further underscore, find returns npos and the minimum turns it into the end of the
    // name. "f_i" yields "f" from 0 to 1, then "i" from 2 to 3, after which start is 4 and the
    // loop ends.
    const std::size_t end = std::min(name.find('_', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    auto c = lookup_glyph_name(part);
    // One unknown piece rejects the whole name, so no partial text is returned.
    if (!c) return std::nullopt;
    platform::utf8::append_code_point(text, *c);
    start = end + 1;
  }
  if (text.empty()) return map_glyph_to_unicode(name);
  return text;
}

// Applies the array to base and out. A number sets the current code, and each name takes that code
// and moves it on by one: [39 /quotesingle 96 /grave /a] assigns 39, 96 and 97.
void walk_differences(const Array& items, ByteCodeMap<char32_t>& base, ResolvedEncoding& out, PdfDocument& doc) {
  LOG_INFO(kTarget, "/Differences array has {} items", items.size());
  std::uint32_t code = 0;
  for (const Object& raw : items) {
    // Items may be indirect references. One that fails to load remains a reference and ends in the
    // warning below.
    const Object item = follow_once(raw, doc);
    if (auto n = item.as_integer()) {
      // A negative number turns into a huge code: -5 becomes 4294967291, which the 255 checks
      // below keep out of the byte maps.
      code = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n));
    } else if (const std::string* name = item.as_name()) {
      // The name is recorded before any lookup, so it is kept even when no Unicode text is found
      // for it.
      if (code <= 255) out.differences_names[static_cast<std::uint8_t>(code)] = *name;
      // The single-character lookup goes first. Only names it does not know are tried as
      // compounds, whose text goes into multi_char_map because base holds one character per code.
      if (auto c = lookup_glyph_name(*name)) {
        if (code <= 255) {
          base.set(static_cast<std::uint8_t>(code), *c);
          if (*c >= 0xFB00 && *c <= 0xFB06) {
            LOG_INFO(kTarget, "/Differences: code {} → /{} → '{}' (U+{:04X}, ligature)", code, *name, text_of(*c),
                     static_cast<std::uint32_t>(*c));
          }
        }
      } else if (auto text = compound_name_text(*name)) {
        if (code <= 255) {
          // The base character would otherwise shadow the compound text.
          base.erase(static_cast<std::uint8_t>(code));
          out.multi_char_map[static_cast<std::uint8_t>(code)] = *text;
          LOG_INFO(kTarget, "/Differences: code {} → /{} → {} (compound)", code, *name, *text);
        }
      } else {
        LOG_DEBUG(kTarget, "Unknown glyph name '{}' at code {} in /Differences array", *name, code);
      }
      // The code advances for unknown names too, otherwise every name after one would shift down
      // by one code.
      ++code;
    } else {
      LOG_WARN(kTarget, "Unexpected item in /Differences array: {}", item.debug());
    }
  }
  LOG_DEBUG(kTarget, "Parsed /Differences array with {} custom mappings", base.size());
}

// Chooses the starting map, then lets /Differences override it. An explicit BaseEncoding outranks
// the program's built-in encoding, and StandardEncoding serves when neither exists.
FontEncoding encoding_dictionary(const Dictionary& dict, const std::optional<ByteCodeMap<char32_t>>& builtin,
                                 ResolvedEncoding& out, PdfDocument& doc) {
  ByteCodeMap<char32_t> base;
  if (const Object* be = dict.get("BaseEncoding")) {
    const Object value = follow_once(*be, doc);
    if (const std::string* name = value.as_name()) base = named_base_map(*name);
  } else if (builtin) {
    base = *builtin;
  } else {
    base = named_base_map("StandardEncoding");
  }
  if (const Object* diff = dict.get("Differences")) {
    LOG_INFO(kTarget, "Found /Differences array in encoding dictionary");
    const Object value = follow_once(*diff, doc);
    if (const Array* items = value.as_array()) {
      walk_differences(*items, base, out, doc);
    } else {
      LOG_WARN(kTarget, "/Differences is not an array: {}", value.debug());
    }
  }
  // A Custom result also bypasses merge_builtin in resolve_font_encoding, which acts on Standard
  // alone. The built-in entries are therefore not laid over the /Differences.
  if (!base.empty() || !out.multi_char_map.empty()) return font_encoding::Custom{std::move(base)};
  return font_encoding::Standard{};
}

// The encoding itself keeps the ligature character. The spelled-out letters are stored beside it
// under the same code.
void add_ligature_expansions(const ByteCodeMap<char32_t>& map, ResolvedEncoding& out) {
  for (const auto& [code, c] : map) {
    if (auto expansion = ligature_expansion(c)) out.multi_char_map[code] = std::string(*expansion);
  }
}

// Decides whether the program's own encoding can be trusted over the named one, by comparing the
// codes that both define. With 10 shared codes, 4 agreements give 0.4 and the named encoding
// stays, while 5 give 0.5 and the two are merged.
FontEncoding merge_builtin(std::string_view base_font, const std::string& name, const ByteCodeMap<char32_t>& builtin,
                           ResolvedEncoding& out) {
  std::size_t overlaps = 0;
  std::size_t agreements = 0;
  for (const auto& [code, c] : builtin) {
    if (auto named = base_encoding_char(name, code)) {
      ++overlaps;
      // The comparison adds 1 for a match and 0 otherwise.
      agreements += *named == c;
    }
  }
  // The first test prevents a division by zero. With no shared codes there is no disagreement, and
  // the merge goes ahead.
  if (overlaps > 0 && static_cast<double>(agreements) / static_cast<double>(overlaps) < 0.5) {
    LOG_DEBUG(kTarget,
              "Font '{}': built-in encoding disagrees with {} on most overlapping codes — treating as a subset cipher and "
              "keeping the named encoding",
              base_font, name);
    return font_encoding::Standard{name};
  }
  LOG_INFO(kTarget, "Font '{}': merging {} font program encoding entries with {}", base_font, builtin.size(), name);
  // The named encoding is laid down first so that built-in entries replace it where both define a
  // code, and it fills the codes they lack.
  ByteCodeMap<char32_t> map = named_base_map(name);
  for (const auto& [code, c] : builtin) {
    map.set(code, c);
    if (auto expansion = ligature_expansion(c)) out.multi_char_map[code] = std::string(*expansion);
  }
  return font_encoding::Custom{std::move(map)};
}

bool symbolic(std::optional<std::uint32_t> flags, std::string_view base_font) {
  return is_symbolic_font(flags, base_font);
}

}  // namespace

// Gives the PDF notation for an indirect reference, such as "12 0 R".
std::string ref_text(ObjectRef ref) { return fmt::format("{} {} R", ref.id, ref.gen); }

// Works in order: a missing /Encoding is settled at once, a reference is loaded, the writing mode
// is read, the encoding is classified, and a Standard result is finally merged with the built-in
// encoding if there is one.
PdfResult<ResolvedEncoding> resolve_font_encoding(const Dictionary& font, std::string_view base_font,
                                                  std::optional<std::uint32_t> flags,
                                                  const std::optional<ByteCodeMap<char32_t>>& builtin,
                                                  PdfDocument& doc) {
  ResolvedEncoding out;
  const Object* entry = font.get("Encoding");
  if (!entry) {
    if (builtin) {
      LOG_INFO(kTarget, "Font '{}' using built-in font program encoding ({} mappings)", base_font, builtin->size());
      add_ligature_expansions(*builtin, out);
      out.encoding = font_encoding::Custom{*builtin};
    } else if (symbolic(flags, base_font)) {
      LOG_DEBUG(kTarget, "Font '{}' is symbolic with no /Encoding - will use built-in encoding (Symbol/ZapfDingbats)",
                base_font);
      // A marker name that base_encoding_char does not compare against, unlike "StandardEncoding".
      out.encoding = font_encoding::Standard{"SymbolicBuiltIn"};
    } else {
      LOG_DEBUG(kTarget, "Font '{}' has no /Encoding entry - defaulting to StandardEncoding", base_font);
      out.encoding = font_encoding::Standard{};
    }
    return out;
  }

  Object value = *entry;
  if (auto ref = entry->as_reference()) {
    auto loaded = doc.load_object(*ref);
    // A reference that cannot be loaded here fails the whole call, whereas follow_once carries on
    // with the unresolved value.
    if (!loaded) return std::unexpected(loaded.error());
    value = std::move(*loaded);
  }

  // The mode has to be noted separately because Identity-H and Identity-V both become the same
  // Identity encoding below.
  if (const std::string* name = value.as_name()) {
    out.vertical = is_vertical_name(*name);
  } else if (value.dict()) {
    out.vertical = encoding_stream_vertical(value);
  }

  // Being symbolic changes only the log text at this point, and the entry is parsed either way.
  if (symbolic(flags, base_font)) {
    LOG_DEBUG(kTarget,
              "Font '{}' is symbolic (Flags={}) but has /Encoding — parsing it anyway (common in LaTeX/LibreOffice PDFs)",
              base_font, flags ? fmt::format("Some({})", *flags) : std::string("None"));
  } else {
    LOG_DEBUG(kTarget, "Font '{}' using /Encoding entry", base_font);
  }

  // Also the outcome for an /Encoding that is neither a name nor a dictionary.
  FontEncoding encoding = font_encoding::Standard{};
  if (const std::string* name = value.as_name()) {
    if (*name == "Identity-H" || *name == "Identity-V") {
      encoding = font_encoding::Identity{};
    } else {
      encoding = font_encoding::Standard{*name};
    }
  } else if (const Dictionary* dict = value.dict()) {
    const Object* cmap_name = dict->get("CMapName");
    const std::string* cname = cmap_name ? cmap_name->as_name() : nullptr;
    // A CMapName tells a CMap stream from an ordinary encoding dictionary, which is where
    // BaseEncoding and /Differences are handled.
    if (!dict->empty() && cname) {
      const std::string& n = *cname;
      // "Adobe-Japan1-2" passes both parts of the test and becomes Identity. "Adobe-Identity-UCS"
      // has the prefix but none of the four markers, so it ends up as Standard under its own name.
      const bool adobe_cjk = n.size() > 5 && n.starts_with("Adobe-") &&
                             (n.find("Japan") != std::string::npos || n.find("GB") != std::string::npos ||
                              n.find("CNS") != std::string::npos || n.find("Korea") != std::string::npos);
      if (adobe_cjk) {
        LOG_DEBUG(kTarget, "Encoding is Adobe CMap stream (CMapName={}), treating as Identity", n);
        encoding = font_encoding::Identity{};
      } else if (n == "Identity-H" || n == "Identity-V") {
        encoding = font_encoding::Identity{};
      } else {
        LOG_DEBUG(kTarget, "Encoding is custom CMap stream (CMapName={}), treating as Standard", n);
        encoding = font_encoding::Standard{n};
      }
    } else {
      encoding = encoding_dictionary(*dict, builtin, out, doc);
    }
  }

  // Identity and Custom encodings skip this step, so the built-in encoding cannot alter them.
  if (auto* standard = std::get_if<font_encoding::Standard>(&encoding); standard && builtin) {
    encoding = merge_builtin(base_font, standard->name, *builtin, out);
  }
  out.encoding = std::move(encoding);
  return out;
}

}  // namespace pdf_kolim::fonts
