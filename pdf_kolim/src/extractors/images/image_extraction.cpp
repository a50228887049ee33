/*
 * Builds an ExtractedImage from a PDF image stream: dimensions, colour space, profile, rendering
 * intent and sample data. The dictionary is checked and the colour space resolved first, then
 * filters that cannot be decoded here are refused, then the stream is decoded and its bytes take
 * one of three paths: JPEG, palette expansion or plain samples. Extraction looks up full key names
 * and demands /Subtype, so an inline image's dictionary has to pass through
 * normalize_inline_image_dict beforehand.
 */
#include "pdf_kolim/extractors/image_extraction.h"

#include <fmt/format.h>

#include <algorithm>

#include "pdf_kolim/ccitt.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/image_palette.h"
#include "pdf_kolim/extractors/image_samples.h"
#include "pdf_kolim/filters.h"

namespace pdf_kolim {
namespace {

PdfError image_error(std::string text) { return PdfError(PdfError::Image{std::move(text)}); }

// Folds ASCII letters alone. The size test has to come first, because std::equal is given no end
// for b and would read past a shorter one.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A null pointer or an unexpected type gives an empty list. Array elements that are not names are
// dropped, so an index here need not match the index in the array.
std::vector<std::string> filter_names(const Object* filter) {
  std::vector<std::string> out;
  if (!filter) return out;
  if (const std::string* n = filter->as_name()) {
    out.push_back(*n);
  } else if (const Array* arr = filter->as_array()) {
    for (const Object& o : *arr) {
      if (const std::string* n = o.as_name()) out.push_back(*n);
    }
  }
  return out;
}

// Counts the colorant names in the second element: [/DeviceN [/Cyan /Gold] ...] gives 2. A space
// of any other shape gets 4.
std::uint32_t devicen_count(const Object& cs) {
  const Array* arr = cs.as_array();
  if (arr && arr->size() >= 2) {
    const std::string* family = (*arr)[0].as_name();
    const Array* names = (*arr)[1].as_array();
    if (family && *family == "DeviceN" && names) return static_cast<std::uint32_t>(names->size());
  }
  return 4;
}

// The parameters of a 1-bit gray CCITT image, rows defaulted to the height
// and /Decode folded into black_is_1; none without usable /DecodeParms.
std::optional<CcittParams> coded_ccitt_params(const Dictionary& dict, PdfDocument* document, std::uint32_t width,
                                              std::uint32_t height) {
  const Object* parms = dict.get("DecodeParms");
  std::optional<Object> loaded_parms;
  if (parms) {
    if (auto ref = parms->as_reference()) {
      if (document) {
        if (auto l = document->load_object(*ref)) loaded_parms = std::move(*l);
      }
    } else {
      loaded_parms = *parms;
    }
  }
  if (!loaded_parms) return std::nullopt;
  auto params = read_ccitt_params(&*loaded_parms, width);
  if (!params) return std::nullopt;
  CcittParams p = *params;
  if (!p.rows) p.rows = height;
  // Works as an exclusive or, so two inversions cancel: black_is_1 true with /Decode [1 0] ends as
  // false, while false with [1 0] ends as true.
  p.black_is_1 = p.black_is_1 != decode_is_inverted(dict.get("Decode"));
  return p;
}

}  // namespace

bool filter_list_contains(const std::vector<std::string>& filters, std::string_view name) {
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& f) { return iequals(f, name); });
}

// The entry may be direct or a reference. A reference that loads as something other than an
// integer ends in the same error as an absent key.
PdfResult<std::uint32_t> read_image_dimension(const Dictionary& dict, std::string_view key, PdfDocument* document) {
  const Object* entry = dict.get(key);
  std::optional<std::int64_t> value;
  if (entry) {
    value = entry->as_integer();
    if (auto ref = entry->as_reference(); ref && document) {
      if (auto loaded = document->load_object(*ref)) value = loaded->as_integer();
    }
  }
  if (!value) return std::unexpected(image_error(fmt::format("Image missing /{}", key)));
  // Checked in 64 bits before the cast below, which would otherwise turn 4294967296 into 0 and
  // wrap a negative value to a huge size.
  if (*value <= 0 || *value > 0xFFFFFFFFll) {
    return std::unexpected(image_error(fmt::format("Image /{} must be a positive integer", key)));
  }
  return static_cast<std::uint32_t>(*value);
}

Dictionary normalize_inline_image_dict(const Dictionary& dict) {
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"W", "Width"},      {"H", "Height"},       {"CS", "ColorSpace"}, {"BPC", "BitsPerComponent"},
      {"F", "Filter"},     {"DP", "DecodeParms"}, {"IM", "ImageMask"},  {"I", "Interpolate"},
      {"D", "Decode"}};
  static constexpr std::pair<const char*, const char*> kSpaces[] = {
      {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};
  static constexpr std::pair<const char*, const char*> kFilters[] = {
      {"Fl", "FlateDecode"},  {"RL", "RunLengthDecode"}, {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
      {"LZW", "LZWDecode"},   {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  Dictionary out = dict;
  for (const auto& [abbrev, full] : kKeys) {
    // Read from dict, not out, so the pointer stays valid while out is edited.
    if (const Object* v = dict.get(abbrev)) {
      Object value = *v;
      out.erase(abbrev);
      out.set(full, std::move(value));
    }
  }
  auto expand = [&](const char* key, std::span<const std::pair<const char*, const char*>> table) {
    const Object* v = out.get(key);
    if (!v) return;
    auto map_name = [&](const std::string& n) -> std::optional<std::string> {
      for (const auto& [abbrev, full] : table) {
        if (n == abbrev) return std::string(full);
      }
      return std::nullopt;
    };
    if (const std::string* n = v->as_name()) {
      if (auto full = map_name(*n)) out.set(key, Object::name(*full));
    } else if (const Array* arr = v->as_array()) {
      // Names at the top level of the array are mapped: [/I /RGB 255 ...] becomes [/Indexed
      // /DeviceRGB 255 ...]. A nested array is left as it stands.
      Array::Items items = arr->items();
      for (Object& item : items) {
        if (const std::string* n = item.as_name()) {
          if (auto full = map_name(*n)) item = Object::name(*full);
        }
      }
      out.set(key, Object(Array(std::move(items))));
    }
  };
  expand("ColorSpace", kSpaces);
  expand("Filter", kFilters);
  if (!out.contains("Subtype")) out.set("Subtype", Object::name("Image"));
  return out;
}

// Errors come out in a fixed order: dictionary and /Subtype, dimensions, colour space and palette,
// unsupported filter, decoding, samples. reference is the image's own object id, passed on when
// the document decodes the stream. samples decides whether bytes are returned or just the
// description; decoding runs in both cases, so its errors surface either way.
PdfResult<ExtractedImage> extract_image_xobject(const Object& image, PdfDocument* document,
                                                std::optional<ObjectRef> reference,
                                                const Dictionary* color_space_resources, ImageSamples samples) {
  const bool unpack = samples == ImageSamples::Unpacked;
  const Dictionary* dict = image.dict();
  if (!dict) return std::unexpected(image_error("XObject is not a stream"));
  const Object* subtype = dict->get("Subtype");
  const std::string* subtype_name = subtype ? subtype->as_name() : nullptr;
  if (!subtype_name) return std::unexpected(image_error("XObject missing /Subtype"));
  if (*subtype_name != "Image") {
    return std::unexpected(image_error(fmt::format("XObject subtype is not Image: {}", *subtype_name)));
  }
  auto width = read_image_dimension(*dict, "Width", document);
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = read_image_dimension(*dict, "Height", document);
  if (!height) return std::unexpected(std::move(height.error()));
  std::uint32_t bpc = 8;
  if (const Object* b = dict->get("BitsPerComponent")) {
    if (auto v = b->as_integer()) bpc = static_cast<std::uint32_t>(*v) & 0xFF;
  }
  const std::vector<std::string> filters = filter_names(dict->get("Filter"));
  Object cs_object;
  if (const Object* cs = dict->get("ColorSpace")) {
    cs_object = *cs;
  } else if (filter_list_contains(filters, "JPXDecode")) {
    cs_object = Object::name("DeviceRGB");
  } else {
    return std::unexpected(image_error("Image missing /ColorSpace"));
  }
  if (auto ref = cs_object.as_reference(); ref && document) {
    auto loaded = document->load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    cs_object = std::move(*loaded);
  }
  // Runs after the reference is loaded, so a name reached through one is looked up too. A resource
  // entry wins over a built-in space of the same name.
  if (const std::string* n = cs_object.as_name(); n && color_space_resources) {
    if (const Object* named = color_space_resources->get(*n)) cs_object = *named;
  }
  // The unloaded form keeps the profile's reference, so its stream is decrypted.
  const Object cs_unloaded = cs_object;
  // Puts the loaded second element in place, for example the profile stream of [/ICCBased 12 0 R],
  // so the parser sees the object itself. If the load fails, the reference stays and the parser
  // decides.
  if (const Array* arr = cs_object.as_array(); arr && arr->size() >= 2 && document) {
    if (auto ref = (*arr)[1].as_reference()) {
      if (auto loaded = document->load_object(*ref)) {
        Array::Items items = arr->items();
        items[1] = std::move(*loaded);
        cs_object = Object(Array(std::move(items)));
      }
    }
  }
  auto color_space = parse_image_color_space(cs_object);
  if (!color_space) return std::unexpected(std::move(color_space.error()));
  using K = ImageColorSpace::Kind;

  ExtractedImage out;
  out.color_space = *color_space;
  out.width = *width;
  out.height = *height;
  if (color_space->kind == K::DeviceN) out.devicen_components = devicen_count(cs_object);

  std::optional<IndexedPalette> palette;
  SharedIccProfile profile;
  if (color_space->kind == K::Indexed) {
    auto resolved = resolve_indexed_palette(cs_object, document);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // The outer result carries errors, while the inner optional says whether a palette was found.
    if (!*resolved) return std::unexpected(image_error("Unable to resolve Indexed color space palette"));
    palette = std::move(**resolved);
  } else if (color_space->kind == K::DeviceCMYK && document) {
    profile = document->output_intent_profile();
  } else if (color_space->kind == K::ICCBased) {
    profile = icc_profile_for_color_space(cs_unloaded, document);
  }
  if (const Object* intent = dict->get("Intent")) {
    if (const std::string* n = intent->as_name()) out.rendering_intent = rendering_intent_from_name(*n);
  }

  if (filter_list_contains(filters, "JBIG2Decode")) {
    return std::unexpected(PdfError(PdfError::UnsupportedFilter{"JBIG2Decode — rebuild with the `rendering` feature to decode"}));
  }
  if (filter_list_contains(filters, "JPXDecode")) {
    return std::unexpected(
        PdfError(PdfError::UnsupportedFilter{"JPXDecode (JPEG 2000) — rebuild with the `jpeg2000` feature to decode"}));
  }
  auto decoded = document && reference ? document->decode_stream(image, reference->id, reference->gen)
                                        : decode_stream(image);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  const bool ccitt = filter_list_contains(filters, "CCITTFaxDecode");
  const bool jpeg = std::find(filters.begin(), filters.end(), "DCTDecode") != filters.end();
  if (bpc == 1 && color_space->kind == K::DeviceGray && ccitt) {
    out.ccitt = coded_ccitt_params(*dict, document, out.width, out.height);
  }
  // An Indexed image leaves profile null, so it takes the profile of its base space.
  out.icc_profile = profile ? profile : palette ? palette->profile : nullptr;

  if (!unpack) {
    // Past decoding, only an index stream too short can still refuse an image.
    if (palette) {
      if (auto ok = check_indexed_image(decoded->size(), out.width, out.height, bpc); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
    // The caller gets the kind of data and its pixel format with an empty buffer. A palette image
    // is announced as Rgb because expansion produces three bytes per pixel.
    if (jpeg) out.data = JpegImageData{};
    else out.data = RawImageData{{}, palette ? PixelFormat::Rgb : color_space->pixel_format()};
    return out;
  }
  std::vector<std::uint8_t> bytes(decoded->begin(), decoded->end());
  if (jpeg) {
    out.data = JpegImageData{std::move(bytes)};
    out.bits_per_component = static_cast<std::uint8_t>(bpc == 16 ? 8 : bpc);
    out.samples_as_stored = bpc != 16;
  } else if (palette) {
    std::optional<IccColorTransform> transform;
    if (palette->profile) {
      transform = IccColorTransform::create(palette->profile, palette->profile->components);
      // Built with the image's intent, not the default.
      transform->transform = icc_transform_to_srgb(palette->profile->bytes, palette->profile->components,
                                                   static_cast<std::uint8_t>(out.rendering_intent));
    }
    auto rgb = expand_indexed_image(bytes, palette->bytes, palette->base, out.width, out.height, bpc,
                                    transform ? &*transform : nullptr);
    if (!rgb) return std::unexpected(std::move(rgb.error()));
    out.data = RawImageData{std::move(*rgb), PixelFormat::Rgb};
    out.samples_as_stored = false;
    out.bits_per_component = static_cast<std::uint8_t>(bpc == 16 ? 8 : bpc);
  } else {
    const PixelFormat format = color_space->pixel_format();
    std::uint32_t depth = bpc;
    bool reduced = false;
    // Has to come before unpacking, because normalize_image_samples refuses 16 bits. From here on
    // depth is 8 while bpc still holds the declared value.
    if (bpc == 16) {
      bytes = samples16_to_8(bytes);
      depth = 8;
      reduced = true;
    }
    const std::uint32_t components =
        color_space->kind == K::DeviceN ? out.devicen_components : color_space->components();
    // Samples stay as they are at this point, with /Decode unapplied, when they come from CCITT,
    // when the space and the pixel format differ in component count, or when they are Lab.
    const bool keep_raw =
        ccitt || components != pixel_format_components(format) || color_space->kind == K::Lab;
    const auto pairs = parse_decode_pairs(dict->get("Decode"), components);
    bool normalised = false, inverted = false;
    // Eight-bit samples without /Decode already hold one byte each, so they skip this.
    if (!keep_raw && !(depth == 8 && !pairs)) {
      if (auto unpacked = normalize_image_samples(bytes, out.width, out.height, components, depth,
                                                  pairs ? &*pairs : nullptr)) {
        bytes = std::move(*unpacked);
        normalised = true;
        out.decode_applied = pairs.has_value();
      }
    }
    // Reached when unpacking was refused, for instance over the size cap. Inverting packed bits
    // needs no larger buffer, so [1 0] can still be honoured: 0xA0 becomes 0x5F, with any row
    // padding flipped too.
    if (!normalised && !keep_raw && pairs && depth == 1 &&
        std::all_of(pairs->begin(), pairs->end(), [](const auto& p) { return p.first == 1 && p.second == 0; })) {
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(~b);
      inverted = true;
      out.decode_applied = true;
    }
    out.data = RawImageData{std::move(bytes), format};
    out.samples_as_stored = !(reduced || normalised || inverted);
    // An image inverted in place is still packed, so it keeps its depth of 1, while reduced or
    // unpacked samples take a whole byte.
    out.bits_per_component = static_cast<std::uint8_t>(reduced || normalised ? 8 : bpc);
  }
  return out;
}

}  // namespace pdf_kolim
