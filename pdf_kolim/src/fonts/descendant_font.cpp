// The descendant CIDFont of a Type0 font: collection, CID-to-GID map,
// widths, vertical metrics and the embedded program of its descriptor.
#include "fonts/font_dict_steps.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/deferred_program.h"
#include "pdf_kolim/fonts/font_dict.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = fonts::kFontDictTarget;

PdfError fail(std::string reason) { return PdfError::parse(0, std::move(reason)); }

// The view borrows the vector's bytes, so the vector must outlive it and everything read through
// it.
std::string_view bytes_view(const std::vector<std::uint8_t>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// The /FontDescriptor of a font dictionary: a reference is loaded (a
// failure gives none), a direct value used as it is.
std::optional<Object> descriptor_of(const Dictionary& font, PdfDocument& doc) {
  const Object* entry = font.get("FontDescriptor");
  if (!entry) return std::nullopt;
  // The value is copied or moved out, so the returned object owns its dictionary. Callers must
  // keep that object alive while they use the dictionary or its entries.
  Object value = *entry;
  if (auto ref = entry->as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::nullopt;
    value = std::move(*loaded);
  }
  if (!value.dict()) return std::nullopt;
  return value;
}

// An absent value and one that is not a string both become "Unknown", so a damaged collection name
// does not fail the font.
std::string string_text(const Object* value) {
  if (value) {
    if (const std::string* s = value->as_string()) return platform::utf8::decode_lossy(*s);
  }
  return "Unknown";
}

// Each failure on the way falls back to the identity mapping, where a CID is used as the GID, so a
// broken map does not stop the font from loading. The warnings tell the cases apart; the caller
// cannot.
CIDToGIDMap read_cid_to_gid_map(const Dictionary& cid_font, std::string_view font, PdfDocument& doc) {
  const Object* entry = cid_font.get("CIDToGIDMap");
  if (!entry) {
    LOG_DEBUG(kTarget, "Font '{}': CIDToGIDMap not specified, defaulting to Identity", font);
    return cid_to_gid::Identity{};
  }
  if (const std::string* name = entry->as_name()) {
    if (*name == "Identity") {
      LOG_DEBUG(kTarget, "Font '{}': CIDToGIDMap is Identity", font);
    } else {
      LOG_WARN(kTarget, "Font '{}': Invalid CIDToGIDMap name '{}' (only 'Identity' is valid as name)", font, *name);
    }
    return cid_to_gid::Identity{};
  }
  auto ref = entry->as_reference();
  if (!ref) {
    LOG_WARN(kTarget, "Font '{}': CIDToGIDMap is neither Name nor Stream reference. Using Identity fallback.", font);
    return cid_to_gid::Identity{};
  }
  auto loaded = doc.load_object(*ref);
  if (!loaded) {
    LOG_WARN(kTarget, "Font '{}': CIDToGIDMap stream object load failed: {}. Using Identity fallback.", font,
             loaded.error().display());
    return cid_to_gid::Identity{};
  }
  auto data = doc.decode_stream(*loaded, ref->id, ref->gen);
  if (!data) {
    LOG_WARN(kTarget, "Font '{}': CIDToGIDMap stream decode failed: {}. Using Identity fallback.", font,
             data.error().display());
    return cid_to_gid::Identity{};
  }
  // Entries are two bytes each, so an odd length means the stream is cut or is not a map at all.
  // The whole map is then dropped rather than read up to the last full pair.
  if (data->size() % 2 != 0) {
    LOG_WARN(kTarget, "Font '{}': CIDToGIDMap stream has odd length {} (must be even). Using Identity fallback.", font,
             data->size());
    return cid_to_gid::Identity{};
  }
  // Zero is an even length, so an empty stream passes the test above and needs its own check.
  if (data->empty()) {
    LOG_WARN(kTarget, "Font '{}': CIDToGIDMap stream is empty. Using Identity fallback.", font);
    return cid_to_gid::Identity{};
  }
  cid_to_gid::Explicit map;
  map.gids.reserve(data->size() / 2);
  for (std::size_t i = 0; i + 1 < data->size(); i += 2) {
    // Entries are big-endian and indexed by CID. The bytes 00 05 01 02 map CID 0 to GID 5 and CID
    // 1 to GID 258.
    map.gids.push_back(static_cast<std::uint16_t>(((*data)[i] << 8) | (*data)[i + 1]));
  }
  LOG_DEBUG(kTarget, "Font '{}': Loaded explicit CIDToGIDMap with {} entries", font, map.gids.size());
  return map;
}

// A copy of the CIDFont dictionary with /key's reference replaced by the
// loaded object.
void resolve_entry(Dictionary& dict, std::string_view key, std::string_view font, PdfDocument& doc) {
  // The entry points into the dictionary that is changed at the end, so it must not be used after
  // the set. When loading fails the reference stays in place, and the parser that follows has to
  // cope with it.
  const Object* entry = dict.get(key);
  if (!entry) return;
  auto ref = entry->as_reference();
  if (!ref) return;
  auto loaded = doc.load_object(*ref);
  if (!loaded) {
    LOG_WARN(kTarget, "Font '{}': Failed to resolve /{} reference: {}", font, key, loaded.error().display());
    return;
  }
  dict.set(std::string(key), std::move(*loaded));
}

}  // namespace

// Fails only when the entry is absent, cannot be loaded or is not a dictionary. Missing or
// mistyped members inside it are tolerated. load_descendant_font turns a failure here into a
// warning and goes on without a collection.
PdfResult<CIDSystemInfo> parse_cid_system_info(const Dictionary& cid_font, PdfDocument& doc) {
  const Object* entry = cid_font.get("CIDSystemInfo");
  if (!entry) return std::unexpected(fail("CIDFont missing required /CIDSystemInfo entry"));
  Object value = *entry;
  if (auto ref = entry->as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::unexpected(loaded.error());
    value = std::move(*loaded);
  }
  const Dictionary* dict = value.dict();
  if (!dict) return std::unexpected(fail("CIDSystemInfo is not a dictionary"));
  CIDSystemInfo info;
  info.registry = string_text(dict->get("Registry"));
  info.ordering = string_text(dict->get("Ordering"));
  if (const Object* s = dict->get("Supplement")) {
    // Without an integer here the supplement keeps the initial value of CIDSystemInfo.
    if (auto n = s->as_integer()) info.supplement = static_cast<std::int32_t>(*n);
  }
  LOG_DEBUG(kTarget, "CIDSystemInfo parsed: Registry={}, Ordering={}, Supplement={}", info.registry, info.ordering,
            info.supplement);
  return info;
}

// Ascent and descent are read independently, so one can be set while the other keeps its default.
// Without a usable descriptor both stay at their defaults.
DescriptorMetrics read_descriptor_metrics(const Dictionary& font, PdfDocument& doc) {
  DescriptorMetrics out;
  auto descriptor = descriptor_of(font, doc);
  if (!descriptor) return out;
  const Dictionary& d = *descriptor->dict();
  if (const Object* a = d.get("Ascent")) {
    if (auto n = a->as_number()) out.ascent = static_cast<float>(*n);
  }
  if (const Object* a = d.get("Descent")) {
    if (auto n = a->as_number()) out.descent = static_cast<float>(*n);
  }
  return out;
}

// Tries the three program keys in turn and returns the first that loads, decodes and is not empty.
// A failure is logged and the next key is tried; when all fail the result has no program but still
// tells whether one was named.
EmbeddedProgram load_embedded_font_program(const Dictionary& font_dict, std::string_view font_name,
                                           PdfDocument& doc) {
  EmbeddedProgram out;
  auto descriptor = descriptor_of(font_dict, doc);
  if (!descriptor) return out;
  const Dictionary& d = *descriptor->dict();
  // Set before any loading, so it stays true for a font whose program is named but unreadable.
  out.font_file_named = d.contains("FontFile2") || d.contains("FontFile3") || d.contains("FontFile");
  // FontFile2 must stay first: load_descendant_font relies on that order to reuse the decoded
  // bytes for the TrueType cmap.
  for (std::string_view key : {"FontFile2", "FontFile3", "FontFile"}) {
    const Object* entry = d.get(key);
    auto ref = entry ? entry->as_reference() : std::nullopt;
    // Only references are followed; an absent key and a direct value are both passed over without
    // a warning.
    if (!ref) continue;
    auto loaded = doc.load_object(*ref);
    if (!loaded) {
      LOG_WARN(kTarget, "Font '{}': Failed to load {} {}: {}", font_name, key, ref->debug(), loaded.error().display());
      continue;
    }
    auto data = doc.decode_stream(*loaded, ref->id, ref->gen);
    if (!data) {
      LOG_WARN(kTarget, "Font '{}': Failed to decode {} stream: {}", font_name, key, data.error().display());
      continue;
    }
    // An empty stream counts as no program, and the next key gets its chance.
    if (data->empty()) continue;
    // Bare CFF starts with major version 1, while a program already in an OpenType container
    // starts with another byte and is kept as it is. The size test comes first, so the byte read
    // stays within the data.
    if (key == "FontFile3" && data->size() >= 5 && (*data)[0] == 1) {
      LOG_INFO(kTarget, "Font '{}': Wrapping raw CFF in OpenType container ({} bytes)", font_name, data->size());
      out.program = platform::SharedBytes(wrap_raw_cff_in_opentype(bytes_view(*data)));
    } else {
      out.program = platform::SharedBytes(std::move(*data));
    }
    LOG_INFO(kTarget, "Font '{}': Extracted embedded font from {} ({} bytes)", font_name, key, out.program->size());
    out.from_font_file2 = key == "FontFile2";
    return out;
  }
  return out;
}

// Loads and decodes FontFile2 by itself, for the case where the program loader did not deliver
// those bytes. The result is none if any step fails or the stream is empty.
std::optional<TrueTypeCmap> extract_descendant_truetype_cmap(const Dictionary& font_dict, std::string_view font_name,
                                                             PdfDocument& doc) {
  auto descriptor = descriptor_of(font_dict, doc);
  if (!descriptor) return std::nullopt;
  const Object* entry = descriptor->dict()->get("FontFile2");
  auto ref = entry ? entry->as_reference() : std::nullopt;
  if (!ref) return std::nullopt;
  auto loaded = doc.load_object(*ref);
  if (!loaded) {
    LOG_WARN(kTarget, "Font '{}': Failed to load FontFile2 object {}: {}", font_name, ref->debug(),
             loaded.error().display());
    return std::nullopt;
  }
  auto data = doc.decode_stream(*loaded, ref->id, ref->gen);
  if (!data) {
    LOG_WARN(kTarget, "Font '{}': Failed to decrypt/decode FontFile2 stream {}: {}", font_name, ref->debug(),
             data.error().display());
    return std::nullopt;
  }
  if (data->empty()) return std::nullopt;
  return fonts::truetype_cmap_of_program(bytes_view(*data), font_name);
}

namespace fonts {

// Used for programs decoded at once and for deferred ones, so both follow the same rule: a cmap
// that parses but yields no glyph-to-Unicode pairs counts as none.
std::optional<TrueTypeCmap> truetype_cmap_of_program(std::string_view program, std::string_view font_name) {
  auto cmap = parse_truetype_cmap(program);
  if (!cmap || cmap->glyph_to_unicode.empty()) return std::nullopt;
  LOG_INFO(kTarget, "Font '{}': Extracted TrueType cmap from descendant CIDFont ({} mappings)", font_name,
           cmap->glyph_to_unicode.size());
  return std::move(*cmap);
}

// Structural faults end the load with an error: no DescendantFonts array, an empty one, a first
// element that is not a dictionary, or a missing or unknown Subtype. Everything after that is
// optional, so a bad collection, CID map, width or program leaves its field at a fallback and the
// font still loads.
PdfResult<DescendantFont> load_descendant_font(const Dictionary& type0, std::string_view base_font, PdfDocument& doc,
                                               bool defer_program) {
  const Object* entry = type0.get("DescendantFonts");
  if (!entry) return std::unexpected(fail(fmt::format("Type0 font '{}' missing required /DescendantFonts entry", base_font)));
  // Copied so that the array can come from the entry itself or from a loaded object, and lives as
  // long as the code below points into it.
  Object fonts = *entry;
  if (auto ref = entry->as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::unexpected(loaded.error());
    fonts = std::move(*loaded);
  }
  const Array* array = fonts.as_array();
  if (!array) return std::unexpected(fail(fmt::format("Type0 font '{}': DescendantFonts is not an array", base_font)));
  if (array->empty()) {
    return std::unexpected(
        fail(fmt::format("Type0 font '{}': DescendantFonts array is empty - must have at least 1 element", base_font)));
  }
  if (array->size() > 1) {
    LOG_WARN(kTarget, "Font '{}': DescendantFonts array has {} elements, using first", base_font, array->size());
  }
  const Object& first = (*array)[0];
  // Owns the CIDFont dictionary for the rest of the function; cid_font below is a reference into
  // it.
  Object cid_object;
  if (auto ref = first.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::unexpected(loaded.error());
    // Both accepted branches prove there is a dictionary before storing the object, which is what
    // allows the unchecked dereference after them.
    if (!loaded->dict()) return std::unexpected(fail(fmt::format("Type0 font '{}': CIDFont is not a dictionary", base_font)));
    cid_object = std::move(*loaded);
  } else if (first.dict()) {
    LOG_INFO(kTarget,
             "Type0 font '{}': DescendantFonts[0] is a direct dictionary (non-conformant per §9.7.6 but recoverable); "
             "parsing inline",
             base_font);
    cid_object = first;
  } else {
    return std::unexpected(
        fail(fmt::format("Type0 font '{}': DescendantFonts[0] is neither a reference nor a dictionary", base_font)));
  }
  const Dictionary& cid_font = *cid_object.dict();

  DescendantFont out;
  const Object* subtype = cid_font.get("Subtype");
  const std::string* subtype_name = subtype ? subtype->as_name() : nullptr;
  if (!subtype_name) return std::unexpected(fail(fmt::format("Type0 font '{}': CIDFont missing required /Subtype", base_font)));
  // The two names decide what follows: only CIDFontType2 reads a CID-to-GID map and looks for a
  // TrueType cmap.
  if (*subtype_name != "CIDFontType0" && *subtype_name != "CIDFontType2") {
    return std::unexpected(fail(fmt::format(
        "Type0 font '{}': Invalid CIDFontType '{}' (must be CIDFontType0 or CIDFontType2)", base_font, *subtype_name)));
  }
  out.cid_font_type = *subtype_name;
  const bool type2 = out.cid_font_type == "CIDFontType2";

  if (auto info = parse_cid_system_info(cid_font, doc)) {
    out.cid_system_info = std::move(*info);
  } else {
    LOG_WARN(kTarget, "Font '{}': Failed to parse CIDSystemInfo: {}. Continuing with None.", base_font,
             info.error().display());
  }

  if (type2) {
    out.cid_to_gid_map = read_cid_to_gid_map(cid_font, base_font, doc);
  } else {
    LOG_DEBUG(kTarget, "Font '{}': CIDFontType0 (CFF/OpenType) - no CIDToGIDMap needed", base_font);
    out.cid_to_gid_map = cid_to_gid::None{};
  }

  if (const Object* dw = cid_font.get("DW")) {
    // The flag is set only when a number was read. It lets later code tell a stated default width
    // from the initial one, even when the two are equal.
    if (auto n = read_number(*dw, doc)) {
      out.cid_default_width = *n;
      out.has_explicit_dw = true;
    }
  }

  // The width and metrics parsers are not given the document, so they cannot follow references
  // themselves. W and W2 are replaced by their loaded objects in this copy first, each before its
  // parser runs, and cid_font stays as it was.
  Dictionary resolved = cid_font;
  resolve_entry(resolved, "W", base_font, doc);
  out.cid_widths = parse_cid_widths(resolved, base_font);
  if (out.cid_widths) {
    LOG_DEBUG(kTarget, "Font '{}': Parsed CID widths - {} entries, default width {}", base_font, out.cid_widths->size(),
              out.cid_default_width);
  }
  resolve_entry(resolved, "W2", base_font, doc);
  out.vertical_metrics = parse_vertical_metrics(resolved, base_font);
  out.default_vertical_metrics = parse_default_vertical_metrics(resolved);
  if (!out.vertical_metrics.empty()) {
    const VerticalMetrics& d = out.default_vertical_metrics;
    LOG_DEBUG(kTarget, "Font '{}': Parsed /W2 vertical metrics - {} entries, /DW2 defaults w1y={} v_x={} v_y={}",
              base_font, out.vertical_metrics.size(), d.w1y, d.v_x, d.v_y);
  }

  std::optional<DeferredProgram> deferred;
  // Deferral is a request, not a promise: it is refused for secured documents, for several program
  // keys, for a direct value or when the object does not load. In those cases the program is
  // loaded at once below.
  if (defer_program) {
    if (auto descriptor = descriptor_of(cid_font, doc)) {
      deferred = defer_embedded_font_program(*descriptor->dict(), base_font, type2, doc);
    }
  }
  EmbeddedProgram program;
  if (deferred) {
    // A deferred record exists only if the descriptor had a program key, so this holds without
    // decoding anything.
    program.font_file_named = true;
    out.deferred_program = std::make_shared<const DeferredProgram>(std::move(*deferred));
  } else {
    program = load_embedded_font_program(cid_font, base_font, doc);
  }
  // With a deferred program the cmap is left out here, since reading it would force the decode
  // that was put off. deferred_truetype_cmap supplies it later, using the type2 flag stored in the
  // record.
  if (type2 && !out.deferred_program) {
    // The program loader tries FontFile2 first: when it delivered those
    // bytes, read the cmap from them rather than decoding the stream again.
    if (program.from_font_file2) {
      out.truetype_cmap = truetype_cmap_of_program(program.program->view(), base_font);
    } else {
      out.truetype_cmap = extract_descendant_truetype_cmap(cid_font, base_font, doc);
    }
  }
  // The program is moved out only now, because the cmap step above still reads its bytes through a
  // view.
  out.program = std::move(program.program);
  out.font_file_named = program.font_file_named;
  // Read from the descriptor again, so the metrics are filled in even when the program was
  // deferred or failed to load.
  auto metrics = read_descriptor_metrics(cid_font, doc);
  out.ascent = metrics.ascent;
  out.descent = metrics.descent;

  // The embedded value says that a program was named, not that it was decoded: a deferred or
  // unreadable program also logs true.
  LOG_INFO(kTarget, "Font '{}': Parsed DescendantFonts - CIDFontType={}, CIDSystemInfo={}-{}, widths={}, embedded={}",
           base_font, out.cid_font_type, out.cid_system_info ? out.cid_system_info->registry : "Unknown",
           out.cid_system_info ? out.cid_system_info->ordering : "Unknown",
           out.cid_widths ? out.cid_widths->size() : 0, out.font_file_named);
  return out;
}

}  // namespace fonts
}  // namespace pdf_kolim
