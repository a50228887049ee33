// The font loader: one pass over a font dictionary and its descriptor,
// program, encoding, ToUnicode stream, widths and descendant CIDFont.
#include "pdf_kolim/fonts/font_dict.h"

#include <cmath>

#include "fonts/font_dict_steps.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/cff_encoding.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "pdf_kolim/fonts/predefined_cidfont.h"
#include "pdf_kolim/fonts/type1_encoding.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = fonts::kFontDictTarget;

// A missing key and a value that is not a name both give "Unknown", so the loader always has text
// for its messages and comparisons.
std::string name_or_unknown(const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  const std::string* name = v ? v->as_name() : nullptr;
  return name ? *name : std::string("Unknown");
}

std::string optional_text(const std::optional<std::uint32_t>& v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

std::string_view collection_name(std::uint8_t c) {
  switch (c) {
    case 0: return "Japan1";
    case 1: return "GB1";
    case 2: return "CNS1";
    case 3: return "Korea1";
    default: return "None";
  }
}

// The reverse of collection_name for the numbers 0 to 3. The match is exact, and any other
// ordering, such as "Identity", gives nullopt.
std::optional<std::uint8_t> collection_of_ordering(std::string_view ordering) {
  if (ordering == "Japan1") return 0;
  if (ordering == "GB1") return 1;
  if (ordering == "CNS1") return 2;
  if (ordering == "Korea1") return 3;
  return std::nullopt;
}

// Descriptor values that cannot go into the FontInfo yet, because a descendant font may still fill
// the gaps. Ascent and descent are kept as written in the file, in thousandths.
struct Descriptor {
  std::optional<float> ascent;
  std::optional<float> descent;
  // Says only that a font file key is present. It stays true when the program then fails to load,
  // which is how flag_cjk_substitution tells a broken program from one that was never embedded.
  bool font_file_named = false;
};

// Step 5: the first of FontFile2, FontFile3 and FontFile present.
void load_font_program(FontInfo& font, const Dictionary& descriptor, PdfDocument& doc) {
  static constexpr std::array<std::string_view, 3> kKeys = {"FontFile2", "FontFile3", "FontFile"};
  // The first key present decides alone. If its value is not a reference, or its stream fails to
  // load or decode, the function returns without trying the remaining keys and font_program stays
  // unset.
  for (std::string_view key : kKeys) {
    const Object* entry = descriptor.get(key);
    if (!entry) continue;
    if (key == "FontFile2") {
      LOG_INFO(kTarget, "Font '{}' has FontFile2 entry (TrueType)", font.base_font);
      // Set before the stream is read, so it remains true when loading the program fails.
      font.has_truetype_program = true;
    } else if (key == "FontFile3") {
      LOG_INFO(kTarget, "Font '{}' has FontFile3 entry (CFF/OpenType - no TrueType cmap)", font.base_font);
    } else {
      LOG_INFO(kTarget, "Font '{}' has FontFile entry (Type 1)", font.base_font);
    }
    auto ref = entry->as_reference();
    if (!ref) return;
    auto loaded = doc.load_object(*ref);
    if (!loaded) {
      LOG_WARN(kTarget, "Font '{}': failed to load {} object {}: {}", font.base_font, key, fonts::ref_text(*ref),
               loaded.error().display());
      return;
    }
    auto data = fonts::decode_font_file(doc, *loaded, *ref);
    if (!data) {
      LOG_WARN(kTarget, "Font '{}': failed to decode {} stream {}: {}", font.base_font, key, fonts::ref_text(*ref),
               data.error().display());
      return;
    }
    if (key == "FontFile2") {
      LOG_INFO(kTarget, "Font '{}' loaded embedded TrueType font ({} bytes)", font.base_font, data->size());
    } else if (key == "FontFile3") {
      // A bare CFF table starts with its major version, 1, while an OpenType file with CFF
      // outlines starts with "OTTO". The size test comes first so that the byte read is in range.
      if (data->size() > 4 && data->view()[0] == 1) {
        LOG_INFO(kTarget, "Font '{}': Wrapping raw CFF in OpenType ({} bytes)", font.base_font, data->size());
        font.font_program = platform::SharedBytes(wrap_raw_cff_in_opentype(data->view()));
        return;
      }
      LOG_INFO(kTarget, "Font '{}' loaded embedded CFF/OpenType font ({} bytes)", font.base_font, data->size());
    } else {
      LOG_INFO(kTarget, "Font '{}' loaded embedded Type 1 font ({} bytes)", font.base_font, data->size());
    }
    font.font_program = std::move(*data);
    return;
  }
  LOG_DEBUG(kTarget, "Font '{}' has no embedded font data", font.base_font);
}

// Step 4 (and 5): only an indirect descriptor is read.
Descriptor read_descriptor(FontInfo& font, const Dictionary& dict, PdfDocument& doc) {
  Descriptor out;
  const Object* entry = dict.get("FontDescriptor");
  auto ref = entry ? entry->as_reference() : std::nullopt;
  if (!ref) {
    LOG_DEBUG(kTarget, "Font '{}' has no embedded font data", font.base_font);
    return out;
  }
  auto loaded = doc.load_object(*ref);
  const Dictionary* d = loaded ? loaded->dict() : nullptr;
  if (!d) {
    LOG_DEBUG(kTarget, "Font '{}' has no embedded font data", font.base_font);
    return out;
  }
  if (const Object* v = d->get("FontWeight")) {
    if (auto n = v->as_integer()) font.font_weight = static_cast<std::int32_t>(*n);
  }
  if (const Object* v = d->get("Flags")) {
    // The cast keeps the low 32 bits, so flags written as a negative number keep their bit
    // pattern: -1 becomes 0xFFFFFFFF.
    if (auto n = v->as_integer()) font.flags = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n));
  }
  if (const Object* v = d->get("StemV")) {
    if (auto n = v->as_number()) font.stem_v = static_cast<float>(*n);
  }
  if (const Object* v = d->get("Ascent")) {
    if (auto n = v->as_number()) out.ascent = static_cast<float>(*n);
  }
  if (const Object* v = d->get("Descent")) {
    if (auto n = v->as_number()) out.descent = static_cast<float>(*n);
  }
  out.font_file_named = d->contains("FontFile2") || d->contains("FontFile3") || d->contains("FontFile");
  load_font_program(font, *d, doc);
  return out;
}

// Trouble with this stream is logged and leaves to_unicode unset; the font still loads. Only a
// Type0 font without a usable reference also adds an entry to the document's warning list.
void read_to_unicode(FontInfo& font, const Dictionary& dict, PdfDocument& doc) {
  const Object* entry = dict.get("ToUnicode");
  auto ref = entry ? entry->as_reference() : std::nullopt;
  if (!ref) {
    if (font.is_type0()) {
      std::string message = fmt::format("Type0 font '{}' has no ToUnicode entry!", font.base_font);
      LOG_WARN(kTarget, "{}", message);
      doc.warning_list().push({WarningCategory::ToUnicodeMissing, std::nullopt, std::move(message), "9.10.2"});
    }
    return;
  }
  auto loaded = doc.load_object(*ref);
  if (!loaded) {
    LOG_WARN(kTarget, "Font '{}': Failed to load ToUnicode CMap object {}: {}", font.base_font, fonts::ref_text(*ref),
             loaded.error().display());
    return;
  }
  // The object and generation numbers go along because decryption of a PDF stream can depend on
  // them.
  auto data = doc.decode_stream(*loaded, ref->id, ref->gen);
  if (!data) {
    LOG_WARN(kTarget, "Font '{}': Failed to decrypt/decode ToUnicode CMap stream {}: {}", font.base_font,
             fonts::ref_text(*ref), data.error().display());
    return;
  }
  LOG_INFO(kTarget, "ToUnicode CMap stream loaded for font '{}': {} bytes (lazy parsing enabled)", font.base_font,
           data->size());
  font.to_unicode.emplace(platform::SharedBytes(std::move(*data)));
}

void read_simple_widths(FontInfo& font, const Dictionary& dict, PdfDocument& doc) {
  if (const Object* entry = dict.get("Widths")) {
    Object value = *entry;
    if (auto ref = entry->as_reference()) {
      auto loaded = doc.load_object(*ref);
      // A reference that does not load becomes a default Object, which is no array, so widths stay
      // unset and the default width applies.
      value = loaded ? std::move(*loaded) : Object();
    }
    if (const Array* array = value.as_array()) font.widths = collect_numbers(array->items());
  }
  if (const Object* v = dict.get("FirstChar")) {
    if (auto n = v->as_integer()) font.first_char = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n));
  }
  if (const Object* v = dict.get("LastChar")) {
    if (auto n = v->as_integer()) font.last_char = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n));
  }
  if (font.widths) {
    LOG_DEBUG(kTarget, "Font '{}': parsed {} widths (FirstChar={}, LastChar={})", font.base_font, font.widths->size(),
              optional_text(font.first_char), optional_text(font.last_char));
  } else {
    LOG_DEBUG(kTarget, "Font '{}': no /Widths array found, will use default width", font.base_font);
  }
}

// Merges the descendant CIDFont into the Type0 record. `own` is both read and written: what the
// Type0 font's own descriptor gave is kept, and the descendant only fills the gaps.
void apply_descendant(FontInfo& font, const Dictionary& dict, PdfDocument& doc, Descriptor& own) {
  // Only when the Type0 dictionary's own descriptor gave no program is the
  // descendant's the record's program, and only then may it wait.
  auto descendant = fonts::load_descendant_font(dict, font.base_font, doc, !font.font_program);
  if (!descendant) {
    LOG_WARN(kTarget, "Font '{}': Failed to parse DescendantFonts: {}. Using Identity fallback.", font.base_font,
             descendant.error().display());
    // A broken descendant does not fail the font: glyph numbers are then taken to equal CIDs, and
    // the other CID fields are left as they were.
    font.cid_to_gid_map = cid_to_gid::Identity{};
    return;
  }
  fonts::DescendantFont& d = *descendant;
  font.cid_font_type = std::move(d.cid_font_type);
  font.cid_system_info = std::move(d.cid_system_info);
  font.cid_to_gid_map = std::move(d.cid_to_gid_map);
  font.cid_default_width = d.cid_default_width;
  font.has_explicit_dw = d.has_explicit_dw;
  font.cid_widths = std::move(d.cid_widths);
  font.vertical_metrics = std::move(d.vertical_metrics);
  font.default_vertical_metrics = d.default_vertical_metrics;
  if (d.truetype_cmap) font.truetype_cmap.set(std::move(d.truetype_cmap));
  if (!font.font_program && d.program) font.font_program = std::move(d.program);
  // Tested after the line above, so a deferred program is stored only when neither the Type0 font
  // nor the descendant supplied a loaded one.
  if (!font.font_program && d.deferred_program) font.deferred_program = std::move(d.deferred_program);
  own.font_file_named = own.font_file_named || d.font_file_named;
  if (!own.ascent) own.ascent = d.ascent;
  if (!own.descent) own.descent = d.descent;
}

// Chooses a CJK collection for a font that has a predefined name, names no font file, has no
// program and uses the Identity encoding. It depends on what apply_descendant stores, so it must
// run after that.
void flag_cjk_substitution(FontInfo& font, bool font_file_named) {
  const auto predefined = cjk_collection_from_name(font.base_font);
  // Only a predefined name needs to know whether the program decodes.
  if (!predefined) return;
  const bool identity = std::holds_alternative<font_encoding::Identity>(font.encoding);
  const bool has_program = font.program().has_value();
  if (!font_file_named && !has_program && identity) {
    std::uint8_t collection = static_cast<std::uint8_t>(*predefined);
    if (font.cid_system_info) {
      // The ordering outranks the name: if the name implies Japan1 (0) and the ordering is
      // "Korea1", the result is 3. An ordering outside the four known ones leaves the collection
      // from the name in place.
      if (auto by_ordering = collection_of_ordering(font.cid_system_info->ordering)) {
        if (*by_ordering != collection) {
          LOG_INFO(kTarget,
                   "Font '{}': base name implies collection {} but /CIDSystemInfo Ordering says {}; trusting CIDSystemInfo",
                   font.base_font, collection_name(collection), collection_name(*by_ordering));
        }
        collection = *by_ordering;
      }
    }
    LOG_INFO(kTarget,
             "Font '{}': flagged for CJK predefined-CIDFont substitution (collection {}); no embedded outlines, base "
             "name is an Adobe predefined CIDFont per ISO 32000-2 §9.7.5.2",
             font.base_font, collection_name(collection));
    font.cjk_collection = collection;
    return;
  }
  if (font_file_named && !has_program) {
    LOG_WARN(kTarget,
             "Font '{}': /FontFile{{,2,3}} present but the font program failed to load/decode (see warnings above); NOT "
             "substituting the bundled CJK fallback — glyphs for this font will not render",
             font.base_font);
  } else if (!font_file_named && !identity) {
    LOG_INFO(kTarget,
             "Font '{}': Adobe predefined CIDFont without embedded outlines, but /Encoding is a non-Identity CMap — "
             "charcodes are not CIDs, so CJK substitution is skipped",
             font.base_font);
  }
}

}  // namespace

// Gives ascent and descent as fractions of the em, with descent negative. A subset prefix is
// ignored, so "ABCDEF+Courier" gives 0.629 and -0.157. Any name not listed gets the generous pair
// 0.95 and -0.35.
std::pair<float, float> standard_font_ascent_descent(std::string_view base_font) {
  if (auto plus = base_font.find('+'); plus != std::string_view::npos) base_font.remove_prefix(plus + 1);
  if (base_font == "Courier" || base_font == "Courier-Bold" || base_font == "Courier-Oblique" ||
      base_font == "Courier-BoldOblique") {
    return {0.629f, -0.157f};
  }
  if (base_font == "Helvetica" || base_font == "Helvetica-Bold" || base_font == "Helvetica-Oblique" ||
      base_font == "Helvetica-BoldOblique") {
    return {0.718f, -0.207f};
  }
  if (base_font == "Times-Roman") return {0.683f, -0.217f};
  if (base_font == "Times-Bold") return {0.676f, -0.205f};
  if (base_font == "Times-Italic" || base_font == "Times-BoldItalic") return {0.683f, -0.205f};
  if (base_font == "Symbol") return {1.01f, -0.293f};
  if (base_font == "ZapfDingbats") return {0.82f, -0.143f};
  return {0.95f, -0.35f};
}

PdfResult<FontInfo> load_font_from_dict(const Object& object, PdfDocument& doc) {
  FontInfo font;
  if (auto loaded = load_font_into(font, object, doc); !loaded) return std::unexpected(std::move(loaded.error()));
  return font;
}

// Fills `font` step by step, and the order matters because later steps read what earlier ones
// stored. Only two things make it fail: an object that is not a dictionary and an encoding that
// cannot be resolved. On failure `font` may be partly filled, so the caller should drop it.
PdfResult<void> load_font_into(FontInfo& font, const Object& object, PdfDocument& doc) {
  const Dictionary* dict_ptr = object.dict();
  if (!dict_ptr) return std::unexpected(PdfError::parse(0, "Font object is not a dictionary"));
  const Dictionary& dict = *dict_ptr;

  font.base_font = name_or_unknown(dict, "BaseFont");
  font.subtype = name_or_unknown(dict, "Subtype");
  const bool type0 = font.is_type0();

  if (font.subtype == "Type3") {
    std::string message = fmt::format("Font '{}' is Type 3 - may require special glyph name mapping", font.base_font);
    LOG_WARN(kTarget, "{}", message);
    doc.warning_list().push({WarningCategory::Type3Font, std::nullopt, std::move(message), "9.6.4"});
    if (const Object* m = dict.get("FontMatrix")) {
      if (const Array* a = m->as_array(); a && !a->empty()) {
        if (auto n = (*a)[0].as_number()) {
          const float scale = static_cast<float>(*n);
          // The scale is used as a divisor for the default width below, so zero, tiny and
          // non-finite values are refused and the field keeps its earlier value.
          if (std::isfinite(scale) && std::fabs(scale) > 1e-6f) font.font_matrix_scale = scale;
        }
      }
    }
  }

  // Must come before the encoding is resolved, which needs both the flags and the built-in
  // encoding of the program loaded here.
  Descriptor own = read_descriptor(font, dict, doc);

  std::optional<ByteCodeMap<char32_t>> builtin;
  // For a Type0 font this sees only a program from its own descriptor, since the descendant's is
  // not loaded until apply_descendant.
  if (font.font_program) {
    if (font.subtype == "Type1" || font.subtype == "MMType1") {
      builtin = parse_type1_builtin_encoding(font.font_program->view());
    } else {
      builtin = parse_cff_encoding(font.font_program->view());
    }
  }

  auto encoding = fonts::resolve_font_encoding(dict, font.base_font, font.flags, builtin, doc);
  if (!encoding) return std::unexpected(encoding.error());
  font.encoding = std::move(encoding->encoding);
  font.multi_char_map = std::move(encoding->multi_char_map);
  font.differences_names = std::move(encoding->differences_names);
  font.vertical = encoding->vertical;

  read_to_unicode(font, dict, doc);

  if (type0) {
    LOG_DEBUG(kTarget, "Font '{}': Type0 font, widths parsed from CIDFont /W array", font.base_font);
  } else {
    read_simple_widths(font, dict, doc);
  }
  // The lowest flag bit marks a fixed-pitch font, which gets 600. Other fonts with flags get 500,
  // and a font without flags gets 550.
  font.default_width = font.flags ? ((*font.flags & 1u) != 0 ? 600.0f : 500.0f) : 550.0f;
  if (font.subtype == "Type3" && font.font_matrix_scale != 0.001f) {
    // Converts the width from thousandths to the font's own glyph units. With a scale of 0.01, 500
    // becomes 50, and 50 * 0.01 is the same 0.5 that 500 * 0.001 gives.
    font.default_width = font.default_width * 0.001f / font.font_matrix_scale;
  }

  if (type0) {
    apply_descendant(font, dict, doc, own);
  } else {
    font.cid_to_gid_map = cid_to_gid::None{};
  }

  // Needs the final encoding and the Differences names, so it follows resolve_font_encoding. Type0
  // fonts are left out because they reach their glyphs through cid_to_gid_map.
  if (font.font_program && !type0) {
    if (auto map = read_cff_code_to_gid(font.font_program->view(), font.encoding, font.differences_names);
        map && !map->empty()) {
      LOG_DEBUG(kTarget, "Font '{}': parsed CFF GID mapping via PDF /Encoding ({} entries)", font.base_font, map->size());
      font.cff_code_to_gid = std::make_shared<const ByteCodeMap<std::uint16_t>>(std::move(*map));
    }
  }

  const auto [std_ascent, std_descent] = standard_font_ascent_descent(font.base_font);
  // Read after apply_descendant, which may have supplied the value. The descriptor counts in
  // thousandths, so 750 becomes 0.75, the same unit as the standard table.
  font.ascent = own.ascent ? *own.ascent / 1000.0f : std_ascent;
  // Descent is forced to be negative because files write it with either sign: 250 and -250 both
  // give -0.25.
  font.descent = own.descent ? -std::fabs(*own.descent / 1000.0f) : std_descent;

  if (font.to_unicode) {
    auto cmap = font.to_unicode->get();
    // A ToUnicode stream that gives no map counts as horizontal. The comparison only feeds the log
    // message; font.vertical keeps the value from the encoding.
    const int wmode = cmap ? cmap->wmode : 0;
    if (wmode != static_cast<int>(font.vertical)) {
      LOG_DEBUG(kTarget,
                "Font '{}': ToUnicode CMap declares /WMode {} but /Encoding wmode is {}. Honoring /Encoding per ISO "
                "32000-1 §9.10.2.",
                font.base_font, wmode, static_cast<int>(font.vertical));
    }
  }

  if (type0) flag_cjk_substitution(font, own.font_file_named);
  return {};
}

}  // namespace pdf_kolim
