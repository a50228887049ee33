/*
 * Supplies the colour data and sample unpacking that image extraction relies on: ICC profiles,
 * Indexed palettes, /Decode ranges, and bit-packed rows turned into bytes. An Indexed image takes
 * two steps: resolve_indexed_palette loads the lookup bytes and tells which pixel format they are
 * in, then expand_indexed_image uses them to turn indices into RGB. Plain samples go through
 * parse_decode_pairs and normalize_image_samples instead. An object and its loaded form are often
 * carried side by side, because loading loses the object id that decoding through the document
 * needs.
 */
#include "pdf_kolim/extractors/image_palette.h"
#include "pdf_kolim/extractors/image_samples.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "pdf_kolim/cmyk_color.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/filters.h"
#include "pdf_kolim/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::images";

PdfError image_error(std::string text) { return PdfError(PdfError::Image{std::move(text)}); }

// A reference loaded through the document (errors returned); anything
// else, or no document, as given.
PdfResult<Object> load_if_reference(const Object& o, PdfDocument* doc) {
  auto ref = o.as_reference();
  if (!ref || !doc) return o;
  return doc->load_object(*ref);
}

// A stream's bytes, decrypted when it was reached through a reference of
// the document.
PdfResult<std::vector<std::uint8_t>> stream_bytes(const Object& original, const Object& stream, PdfDocument* doc) {
  if (auto ref = original.as_reference(); ref && doc) return doc->decode_stream(stream, ref->id, ref->gen);
  return decode_stream(stream);
}

bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return __builtin_mul_overflow(a, b, &out); }

}  // namespace

// Null covers every case with no usable profile, from a different family to a failed load, so a
// caller can go on without one.
SharedIccProfile icc_profile_for_color_space(const Object& color_space, PdfDocument* document) {
  const Array* arr = color_space.as_array();
  if (!arr || arr->size() < 2) return nullptr;
  const std::string* family = (*arr)[0].as_name();
  if (!family || *family != "ICCBased") return nullptr;
  const Object& element = (*arr)[1];
  Object loaded = element;
  if (auto ref = element.as_reference()) {
    if (!document) return nullptr;
    auto r = document->load_object(*ref);
    if (!r) return nullptr;
    loaded = std::move(*r);
  }
  const Stream* stream = loaded.as_stream();
  if (!stream) return nullptr;
  const Object* n = stream->dict.get("N");
  const auto count = n ? n->as_integer() : std::nullopt;
  if (!count || (*count != 1 && *count != 3 && *count != 4)) return nullptr;
  auto bytes = stream_bytes(element, loaded, document);
  if (!bytes) return nullptr;
  // Yields the profile itself, not a yes or no as the name suggests; an empty result ends in null.
  auto profile = icc_profile_is_cmyk(std::move(*bytes), static_cast<std::uint8_t>(*count));
  if (!profile) return nullptr;
  return std::make_shared<const IccProfile>(std::move(*profile));
}

// Expects the array [/Indexed base hival lookup]. There are three outcomes: an error when a load,
// a decode or the base space fails, an empty optional when the array is too short or the lookup
// gives no bytes, and otherwise a palette whose base says how many bytes make one entry.
PdfResult<std::optional<IndexedPalette>> resolve_indexed_palette(const Object& color_space, PdfDocument* document) {
  const Array* arr = color_space.as_array();
  if (!arr || arr->size() < 4) return std::optional<IndexedPalette>();
  auto base = load_if_reference((*arr)[1], document);
  if (!base) return std::unexpected(std::move(base.error()));
  // The base as parsed: its referenced elements loaded in place.
  Object parsed_base = *base;
  if (const Array* base_arr = base->as_array(); base_arr && document) {
    Array::Items items = base_arr->items();
    for (Object& item : items) {
      if (auto ref = item.as_reference()) {
        if (auto loaded = document->load_object(*ref)) item = std::move(*loaded);
      }
    }
    parsed_base = Object(Array(std::move(items)));
  }
  auto cs = parse_image_color_space(parsed_base);
  if (!cs) return std::unexpected(std::move(cs.error()));
  using K = ImageColorSpace::Kind;
  std::uint32_t components = 3;
  PixelFormat format = PixelFormat::Rgb;
  switch (cs->kind) {
    case K::DeviceCMYK: case K::DeviceN: components = 4; format = PixelFormat::Cmyk; break;
    case K::DeviceGray: case K::CalGray: case K::Separation: components = 1; format = PixelFormat::Gray; break;
    case K::ICCBased:
      if (cs->icc_components == 1) components = 1, format = PixelFormat::Gray;
      else if (cs->icc_components == 4) components = 4, format = PixelFormat::Cmyk;
      break;
    default: break;
  }
  IndexedPalette palette;
  palette.base = format;
  // Given the base before its elements were loaded, so the profile stream
  // keeps its reference and is decrypted.
  if (cs->kind == K::ICCBased) palette.profile = icc_profile_for_color_space(*base, document);

  auto hival = load_if_reference((*arr)[2], document);
  if (!hival) return std::unexpected(std::move(hival.error()));
  const auto hival_value = hival->as_integer();
  // Only a hival below 256 can cut the lookup; a negative one expects nothing.
  std::uint64_t expected = 0;
  // hival is the highest index, so the entry count is one more: an RGB base with hival 1 expects 3
  // * 2 = 6 bytes. Where expected stays 0, the lookup keeps its full length.
  if (hival_value && *hival_value >= 0 && *hival_value < 256) {
    expected = components * static_cast<std::uint64_t>(*hival_value + 1);
  }

  const Object& lookup_element = (*arr)[3];
  auto lookup = load_if_reference(lookup_element, document);
  if (!lookup) return std::unexpected(std::move(lookup.error()));
  if (const std::string* s = lookup->as_string()) {
    palette.bytes.assign(s->begin(), s->end());
  } else if (lookup->as_stream()) {
    auto bytes = stream_bytes(lookup_element, *lookup, document);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    palette.bytes = std::move(*bytes);
  }
  if (palette.bytes.empty()) return std::optional<IndexedPalette>();
  // Surplus bytes are cut, so a 10-byte lookup with 6 expected keeps two RGB entries. A short
  // lookup is not padded; expand_indexed_image clamps indices to what is there.
  if (expected != 0 && expected < palette.bytes.size()) {
    palette.bytes.resize(expected);
  }
  // Lab entries are converted here, after the cut, so that expansion can copy them as RGB with no
  // profile. The white point comes from parsed_base, where a referenced dictionary has been
  // loaded.
  if (cs->kind == K::Lab) {
    palette.bytes = lab_palette_to_rgb(palette.bytes, lab_white_point(parsed_base));
    palette.base = PixelFormat::Rgb;
    palette.profile = nullptr;
  }
  return std::optional<IndexedPalette>(std::move(palette));
}

// All or nothing: a wrong length or a single element that is not a number discards the array. Gray
// needs 2 numbers and RGB 6; 2ull keeps the product from wrapping at 32 bits.
std::optional<DecodePairs> parse_decode_pairs(const Object* decode, std::uint32_t components) {
  const Array* arr = decode ? decode->as_array() : nullptr;
  if (!arr || arr->size() != 2ull * components) return std::nullopt;
  DecodePairs pairs;
  for (std::size_t i = 0; i < components; ++i) {
    auto lo = (*arr)[2 * i].as_number();
    auto hi = (*arr)[2 * i + 1].as_number();
    if (!lo || !hi) return std::nullopt;
    pairs.emplace_back(static_cast<float>(*lo), static_cast<float>(*hi));
  }
  return pairs;
}

// True for [1 0]; false for [0 1], for equal ends and for anything but an array of two numbers.
bool decode_is_inverted(const Object* decode) {
  const Array* arr = decode ? decode->as_array() : nullptr;
  if (!arr || arr->size() != 2) return false;
  auto a = (*arr)[0].as_number();
  auto b = (*arr)[1].as_number();
  return a && b && *a > *b;
}

// Gives one byte per sample, with /Decode applied through lookup tables. An empty result means the
// caller should carry on with its packed bytes; it covers an unsupported depth, zero components,
// overflow and an image over the size cap.
std::optional<std::vector<std::uint8_t>> normalize_image_samples(std::span<const std::uint8_t> data, std::uint32_t width,
                                                                 std::uint32_t height, std::uint32_t components,
                                                                 std::uint32_t bpc, const DecodePairs* decode) {
  if (components == 0 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8)) return std::nullopt;
  std::uint64_t per_row = 0, count = 0, row_bits = 0;
  if (mul_overflows(width, components, per_row) || mul_overflows(per_row, height, count) ||
      mul_overflows(per_row, bpc, row_bits)) {
    return std::nullopt;
  }
  if (count > limits::kMaxImageBufferBytes) {
    LOG_WARN(kTarget,
             "Refusing to unpack a {}-byte image buffer (cap {}); samples stay packed and any /Decode is left unapplied",
             count, limits::kMaxImageBufferBytes);
    return std::nullopt;
  }
  const std::uint32_t levels = 1u << bpc;
  // Tables are indexed by component, then by raw sample, so 4 bits need 16 levels with 15 as the
  // top value.
  const auto tables = build_decode_tables(0, components, decode, levels, static_cast<float>(levels - 1));
  if (bpc == 8) return apply_decode_tables(data, 0, tables, components);
  std::vector<std::uint8_t> out(count);
  // Rows start on a byte boundary: 3 RGB pixels at 1 bit take 9 bits, so a row occupies 2 bytes.
  const std::uint64_t stride = (row_bits + 7) / 8;
  const std::uint32_t mask = levels - 1;
  std::size_t o = 0;
  for (std::uint64_t r = 0; r < height; ++r) {
    const std::uint64_t row_start = r * stride;
    std::size_t c = 0;
    for (std::uint64_t j = 0; j < per_row; ++j) {
      const std::uint64_t bit = j * bpc;
      const std::uint64_t at = row_start + bit / 8;
      // Data that ends early reads as raw 0 and still passes through the table, so the output
      // keeps its full size.
      const std::uint8_t byte = at < data.size() ? data[at] : 0;
      // Samples are packed from the high bit down. At 2 bits, sample 1 starts at bit 2, giving a
      // shift of 8 - 2 - 2 = 4; in 0xB4 that picks 3. The allowed depths divide 8, so a sample
      // never spans two bytes.
      const std::uint32_t shift = 8 - bpc - static_cast<std::uint32_t>(bit % 8);
      out[o++] = tables[c][(byte >> shift) & mask];
      if (++c == components) c = 0;
    }
  }
  return out;
}

// Guards expand_indexed_image, and extraction without unpacking calls it alone to refuse an index
// stream on the same terms.
PdfResult<void> check_indexed_image(std::size_t index_bytes, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bpc) {
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) {
    return std::unexpected(image_error(
        fmt::format("Indexed image has invalid /BitsPerComponent {} (PDF spec requires 1, 2, 4, or 8)", bpc)));
  }
  std::uint64_t pixels = 0, size = 0;
  if (mul_overflows(width, height, pixels) || mul_overflows(pixels, 3, size)) {
    return std::unexpected(
        image_error(fmt::format("Indexed image output size overflow: {} × {} × 3 exceeds usize", width, height)));
  }
  if (size > limits::kMaxImageBufferBytes) {
    return std::unexpected(image_error(
        fmt::format("Indexed image decode would produce {} bytes, exceeds guard limit of {} bytes (width={}, height={})",
                    size, limits::kMaxImageBufferBytes, width, height)));
  }
  // Ten pixels at 4 bits take 40 bits, or 5 bytes, so two rows require 10 bytes. Missing index
  // data is an error here, while normalize_image_samples fills in zeros.
  const std::uint64_t stride = (std::uint64_t{width} * bpc + 7) / 8;
  std::uint64_t required = 0;
  if (mul_overflows(stride, height, required)) {
    return std::unexpected(
        image_error(fmt::format("Indexed image required-input size overflow: {} × {} exceeds usize", stride, height)));
  }
  if (index_bytes < required) {
    return std::unexpected(image_error(fmt::format(
        "Indexed image index stream truncated: {} bytes available, {} required ({} bytes/row × {} rows)",
        index_bytes, required, stride, height)));
  }
  return {};
}

PdfResult<std::vector<std::uint8_t>> expand_indexed_image(std::span<const std::uint8_t> indices,
                                                          std::span<const std::uint8_t> palette, PixelFormat base,
                                                          std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bpc, const IccColorTransform* transform) {
  if (auto ok = check_indexed_image(indices.size(), width, height, bpc); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::uint64_t size = std::uint64_t{width} * height * 3;
  const std::uint64_t stride = (std::uint64_t{width} * bpc + 7) / 8;
  const std::size_t n = pixel_format_components(base);
  // Rounds down, so a partial last entry is ignored: 8 bytes of RGB hold 2 entries. With no whole
  // entry, the image comes back all zero, which is black.
  const std::size_t entries = palette.size() / n;
  std::vector<std::uint8_t> out(size);
  if (entries == 0) return out;
  // Each entry converted once: at most 256 of them are addressable.
  const std::size_t usable = std::min<std::size_t>(entries, 256);
  std::vector<std::uint8_t> rgb(usable * 3);
  for (std::size_t e = 0; e < usable; ++e) {
    const std::uint8_t* p = palette.data() + e * n;
    std::array<std::uint8_t, 3> c{};
    // The profile transform is consulted for CMYK entries alone; RGB and Gray are copied without
    // it.
    if (base == PixelFormat::Rgb) c = {p[0], p[1], p[2]};
    else if (base == PixelFormat::Gray) c = {p[0], p[0], p[0]};
    else if (transform) c = cmyk_pixel_to_rgb(*transform, p[0], p[1], p[2], p[3]);
    else c = cmyk_bytes_to_rgb(p[0], p[1], p[2], p[3]);
    std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(e * 3));
  }
  const std::uint32_t mask = (1u << bpc) - 1;
  std::size_t o = 0;
  for (std::uint64_t r = 0; r < height; ++r) {
    // No bounds test is needed per pixel, since check_indexed_image has established that every row
    // is present in full.
    const std::uint8_t* row = indices.data() + r * stride;
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint64_t bit = x * bpc;
      const std::uint32_t shift = 8 - bpc - static_cast<std::uint32_t>(bit % 8);
      // An index past the palette takes the last entry: 7 with 4 usable entries becomes 3. usable
      // is at least 1 here because an empty palette returned earlier.
      const std::size_t index = std::min<std::size_t>((row[bit / 8] >> shift) & mask, usable - 1);
      std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(index * 3), 3, out.begin() + static_cast<std::ptrdiff_t>(o));
      o += 3;
    }
  }
  return out;
}

// Falls back to the default as a whole: if one of the three numbers is bad, none of them is used.
std::array<double, 3> lab_white_point(const Object& lab) {
  std::array<double, 3> white{0.9505, 1.0, 1.089};
  const Array* arr = lab.as_array();
  if (!arr || arr->size() < 2) return white;
  const Dictionary* d = (*arr)[1].as_dictionary();
  const Object* wp = d ? d->get("WhitePoint") : nullptr;
  const Array* w = wp ? wp->as_array() : nullptr;
  if (!w || w->size() < 3) return white;
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    auto v = (*w)[i].as_number();
    if (!v) return white;
    out[i] = *v;
  }
  return out;
}

// Goes from Lab bytes through XYZ to linear RGB and then sRGB. L is scaled from 0..255 to 0..100,
// and a and b are offset by 128, so 128 is neutral: 255, 128, 128 gives fx = fy = fz = 1 and lands
// on the white point.
std::vector<std::uint8_t> lab_palette_to_rgb(std::span<const std::uint8_t> lab, const std::array<double, 3>& white) {
  std::vector<std::uint8_t> out;
  out.reserve((lab.size() + 2) / 3 * 3);
  // Inverse of the CIE Lab curve: a cube above 6/29 and a straight line below, which meet at that
  // point.
  auto finv = [](double t) {
    return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
  };
  auto to_byte = [](double c) -> std::uint8_t {
    if (std::isnan(c)) return 0;
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    if (c > 1) return 255;
    // Adding 0.5 rounds to nearest, so 0.5 becomes 128. Colours outside sRGB can fall below 0 or
    // above 1, and both ends are clamped before the cast.
    const double v = std::max(c, 0.0) * 255 + 0.5;
    return static_cast<std::uint8_t>(std::min(v, 255.0));
  };
  std::size_t i = 0;
  for (; i + 3 <= lab.size(); i += 3) {
    const double L = lab[i] / 255.0 * 100, a = lab[i + 1] - 128.0, b = lab[i + 2] - 128.0;
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double X = white[0] * finv(fx), Y = white[1] * finv(fy), Z = white[2] * finv(fz);
    const double R = 3.2406254773 * X - 1.5372079722 * Y - 0.4986285987 * Z;
    const double G = -0.9689307147 * X + 1.8757560609 * Y + 0.041517558 * Z;
    const double B = 0.0557101204 * X - 0.2040210506 * Y + 1.0569959423 * Z;
    out.push_back(to_byte(R));
    out.push_back(to_byte(G));
    out.push_back(to_byte(B));
  }
  // One or two leftover bytes become a single black entry, so 7 bytes still give 3 entries.
  if (i < lab.size()) out.insert(out.end(), 3, 0);
  return out;
}

}  // namespace pdf_kolim
