/*
 * Turns extracted PDF images into 8-bit gray or RGB pixels, PNG data, data URIs or PNG files.
 * decode_image_pixels picks the route by storage and colour space: JPEG through TurboJPEG, CMYK
 * through a conversion to RGB, fax data through decompress_ccitt_image and unpack_bilevel_to_gray,
 * other raw samples directly. to_png_bytes and image_data_uri build on it, while encode_image_png
 * has a route of its own that also applies ICC profiles to raw RGB and gray. PNG output ends in
 * encode_png, which collects what libpng writes in a PngSink.
 */
#include "pdf_kolim/extractors/image_decoding.h"

#include <fmt/format.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>

#include "../ccitt_bilevel/fax_decoder.h"
#include "pdf_kolim/ccitt.h"
#include "pdf_kolim/cmyk_color.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/warnings.h"
#include "platform/base64.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::images";
constexpr const char* kCcittTarget = "pdf_kolim::extractors::ccitt_bilevel";

PdfError decode_error(std::string text) { return PdfError::decode(std::move(text)); }
PdfError encode_error(std::string text) { return PdfError(PdfError::Encode{std::move(text)}); }
PdfError invalid_dimensions() { return decode_error("Invalid image dimensions"); }

// width x height x channels, or none on overflow or past the buffer cap.
std::optional<std::uint64_t> buffer_size(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
  std::uint64_t pixels = 0, size = 0;
  if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, channels, &size)) {
    return std::nullopt;
  }
  return size;
}

// Kept apart from buffer_size so that callers can also compare an uncapped size with data they
// already hold. A size that overflowed counts as too large.
bool within_cap(std::optional<std::uint64_t> size) { return size && *size <= limits::kMaxImageBufferBytes; }

struct TjCloser {
  void operator()(void* h) const {
    if (h) tjDestroy(h);
  }
};
using TjHandle = std::unique_ptr<void, TjCloser>;

// DeviceN counts as CMYK whatever its number of components, and ICCBased just with four. A JPEG in
// such a space goes to decode_cmyk_jpeg, which refuses one that has fewer than four components.
bool cmyk_like(const ImageColorSpace& cs) {
  using K = ImageColorSpace::Kind;
  return cs.kind == K::DeviceCMYK || cs.kind == K::DeviceN || (cs.kind == K::ICCBased && cs.icc_components == 4);
}

// Both component counts come from the profile, so they agree by construction. If the profile
// cannot be used, the result still exists but its inner transform is empty; no value at all means
// the image has no profile.
std::optional<IccColorTransform> transform_for(const ExtractedImage& image) {
  if (!image.icc_profile) return std::nullopt;
  IccColorTransform t;
  t.profile = image.icc_profile;
  t.requested_components = image.icc_profile->components;
  t.profile_components = image.icc_profile->components;
  t.transform = icc_transform_to_srgb(image.icc_profile->bytes, image.icc_profile->components,
                                      static_cast<std::uint8_t>(image.rendering_intent));
  return t;
}

std::string hex_head(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 16); ++i) {
    if (i) out += ", ";
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out + "]";
}

// The size and channel count come from the JPEG header, not from the PDF image dictionary. A CMYK
// or YCCK file found here is handed to decode_cmyk_jpeg without a profile and comes back as RGB.
PdfResult<DecodedImage> decode_plain_jpeg(std::span<const std::uint8_t> jpeg) {
  LOG_DEBUG(kTarget, "Decoding JPEG data ({} bytes), starts with: {}", jpeg.size(), hex_head(jpeg));
  TjHandle tj(tjInitDecompress());
  if (!tj) return std::unexpected(decode_error("Failed to decode JPEG: decoder unavailable"));
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  // unsigned long has 32 bits on some platforms, so the length is checked before it is narrowed.
  if (jpeg.size() > ULONG_MAX ||
      tjDecompressHeader3(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &subsampling,
                          &colorspace) != 0) {
    return std::unexpected(decode_error(fmt::format("Failed to decode JPEG: {}", tjGetErrorStr2(tj.get()))));
  }
  if (w <= 0 || h <= 0) return std::unexpected(decode_error("Failed to decode JPEG: no frame header"));
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    auto rgb = decode_cmyk_jpeg(jpeg, nullptr);
    if (!rgb) return std::unexpected(std::move(rgb.error()));
    return DecodedImage{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, std::move(*rgb)};
  }
  const bool gray = colorspace == TJCS_GRAY;
  const std::uint8_t channels = gray ? 1 : 3;
  const auto size = buffer_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), channels);
  // Checked before allocating, because a tiny file can declare 65535 x 65535 pixels, about 12.9
  // billion bytes in RGB.
  if (!within_cap(size)) return std::unexpected(invalid_dimensions());
  std::vector<std::uint8_t> pixels(*size);
  // TurboJPEG also returns nonzero for warnings, such as a truncated file, after writing what it
  // could. Only a fatal error discards the pixels.
  if (tjDecompress2(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h,
                    gray ? TJPF_GRAY : TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL) {
    return std::unexpected(decode_error(fmt::format("Failed to decode JPEG: {}", tjGetErrorStr2(tj.get()))));
  }
  return DecodedImage{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), channels, std::move(pixels)};
}

}  // namespace

// Walks the JPEG segments up to the scan data in search of the Adobe APP14 marker. Its transform
// byte decides; a file without the marker, or one whose segments break off, counts as inverted.
bool cmyk_jpeg_is_inverted(std::span<const std::uint8_t> d) {
  std::size_t i = 0;
  while (i < d.size()) {
    if (d[i] != 0xFF) {
      ++i;
      continue;
    }
    if (i + 1 >= d.size()) break;
    const std::uint8_t marker = d[i + 1];
    // Stand-alone markers such as the start of image (D8) carry no length field, so there is no
    // segment to jump over.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9) || marker == 0xFF) {
      i += 2;
      continue;
    }
    if (i + 4 > d.size()) break;
    // The length is big-endian and includes its own two bytes. A segment at 2 with length 16
    // therefore ends at 20, where the next marker starts.
    const std::size_t length = (std::size_t{d[i + 2]} << 8) | d[i + 3];
    if (length < 2 || i + 2 + length > d.size()) break;
    // The transform byte sits 15 bytes after the marker start: marker 2, length 2, "Adobe" 5, then
    // three 16-bit fields. A length of at least 14 ensures that this byte belongs to the segment,
    // whose end was checked above.
    if (marker == 0xEE && length > 13 && std::memcmp(d.data() + i + 4, "Adobe", 5) == 0) {
      const std::uint8_t transform = d[i + 15];
      // Adobe uses 0 for plain CMYK and 2 for YCCK.
      return transform == 0 || transform == 2;
    }
    // Entropy-coded data follows the start of scan, and its bytes cannot be read as segments.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return true;
}

std::vector<std::uint8_t> cmyk_bytes_to_rgb(std::span<const std::uint8_t> cmyk, const IccColorTransform* transform) {
  if (transform) return convert_cmyk_image_to_rgb(*transform, cmyk);
  return cmyk_samples_to_rgb(cmyk);
}

// Decodes to four components per pixel, flips the samples if the file stores them inverted, then
// converts to RGB. A null transform selects the conversion without a profile.
PdfResult<std::vector<std::uint8_t>> decode_cmyk_jpeg(std::span<const std::uint8_t> jpeg,
                                                      const IccColorTransform* transform) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return std::unexpected(decode_error("Failed to decode CMYK JPEG: decoder unavailable"));
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (jpeg.size() > ULONG_MAX ||
      tjDecompressHeader3(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &subsampling,
                          &colorspace) != 0) {
    return std::unexpected(decode_error(fmt::format("Failed to decode CMYK JPEG: {}", tjGetErrorStr2(tj.get()))));
  }
  if (w <= 0 || h <= 0) return std::unexpected(decode_error("JPEG info unavailable"));
  // Always four bytes per pixel, whatever the file holds; the comparison after decoding relies on
  // it.
  const auto expected = buffer_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 4);
  if (!within_cap(expected)) return std::unexpected(invalid_dimensions());
  // The components as stored: CMYK stays CMYK; other JPEGs give fewer bytes.
  const bool four = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int format = four ? TJPF_CMYK : colorspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
  const std::size_t channels = static_cast<std::size_t>(tjPixelSize[format]);
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels);
  if (tjDecompress2(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), samples.data(), w, 0, h, format,
                    0) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL) {
    return std::unexpected(decode_error(fmt::format("Failed to decode CMYK JPEG: {}", tjGetErrorStr2(tj.get()))));
  }
  // This is where gray and RGB files are refused: 100 x 100 pixels of RGB give 30000 bytes, but
  // 40000 are expected.
  if (samples.size() < *expected) {
    return std::unexpected(decode_error(fmt::format("CMYK JPEG decoded {} bytes, expected {}", samples.size(), *expected)));
  }
  samples.resize(*expected);
  // Decided from the file's own marker, as TurboJPEG returns the CMYK samples without undoing the
  // inversion. A stored 255 then becomes 0, no ink.
  if (cmyk_jpeg_is_inverted(jpeg)) {
    for (std::uint8_t& v : samples) v = static_cast<std::uint8_t>(255 - v);
  }
  return cmyk_bytes_to_rgb(samples, transform);
}

std::string hex_preview(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 32); ++i) {
    if (i) out += ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

// Set bits become black (0) and clear bits white (255), the highest bit first. With width 10 a row
// takes 2 bytes, and pixel 9 is read from byte 1 by a shift of 6. Pixels past the end of packed
// stay white, so short data gives a white lower part instead of an error.
std::vector<std::uint8_t> unpack_bilevel_to_gray(std::span<const std::uint8_t> packed, std::uint32_t width,
                                                 std::uint32_t height) {
  const std::uint64_t stride = (std::uint64_t{width} + 7) / 8;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 255);
  std::size_t o = 0;
  for (std::uint64_t j = 0; j < height; ++j) {
    for (std::uint64_t k = 0; k < width; ++k, ++o) {
      const std::uint64_t at = j * stride + k / 8;
      if (at < packed.size() && (packed[at] >> (7 - k % 8)) & 1) out[o] = 0;
    }
  }
  return out;
}

// Tries our own decoder, then the fax decoder, then the fax decoder without leading zero bytes,
// and at last substitutes a blank page. An error comes back only for zero columns or a blank page
// over the cap, so success does not prove that anything was decoded.
PdfResult<std::vector<std::uint8_t>> decompress_ccitt_image(std::span<const std::uint8_t> data,
                                                            const CcittParams& params) {
  if (params.columns == 0) return std::unexpected(decode_error("CCITT decompression requires /Columns parameter"));
  LOG_DEBUG(kCcittTarget, "CCITT decompression: {} bytes, {}x{} pixels, K={}, BlackIs1={}", data.size(),
            params.columns, params.rows.value_or(0), params.k, params.black_is_1);
  // unpack_bilevel_to_gray paints set bits black, but a DeviceGray sample of 1 is white. With
  // /BlackIs1 a coded black pixel is such a 1, so the bits are flipped to make it come out white:
  // F0 becomes 0F.
  auto finish = [&](std::vector<std::uint8_t> rows) {
    if (params.black_is_1) {
      for (std::uint8_t& b : rows) b = static_cast<std::uint8_t>(~b);
    }
    return rows;
  };
  auto decoded = decode_ccitt(ByteSpan(data.data(), data.size()), params, limits::kMaxImageBufferBytes);
  if (decoded) {
    // A damaged stream still counts as decoded; the loss shows up just in the log.
    if (decoded->partial) {
      LOG_WARN(kCcittTarget, "CCITT: recovered {} rows then padded white (truncated/damaged stream, {}x{}, {} bytes)",
               decoded->rows, params.columns, params.rows.value_or(0), data.size());
    }
    return finish(std::vector<std::uint8_t>(decoded->data.begin(), decoded->data.end()));
  }
  LOG_DEBUG(kCcittTarget, "Own CCITT decoder declined ({}); trying the fax decoder", decoded.error().display());
  auto first = decode_with_fax_decoder(data, params.columns, params.rows, params.k);
  // The fax decoder reports success even without a single row, so empty output has to be treated
  // as a failure here.
  if (first && !first->empty()) return finish(std::move(*first));
  if (first) LOG_DEBUG(kCcittTarget, "First attempt returned no data, trying with leading zeros stripped");
  else LOG_DEBUG(kCcittTarget, "First attempt failed: {}, trying with leading zeros stripped", first.error().display());
  const std::size_t skipped =
      static_cast<std::size_t>(std::find_if(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; }) -
                               data.begin());
  // With no leading zeros the same input would be tried again, and with nothing but zeros no data
  // would be left.
  if (skipped > 0 && skipped < data.size()) {
    LOG_DEBUG(kCcittTarget, "Stripped {} leading zero bytes ({} -> {}), attempting decompression", skipped,
              data.size(), data.size() - skipped);
    LOG_DEBUG(kCcittTarget, "Data after stripping zeros, first 32 bytes: {}", hex_preview(data.subspan(skipped)));
    auto second = decode_with_fax_decoder(data.subspan(skipped), params.columns, params.rows, params.k);
    if (second && !second->empty()) return finish(std::move(*second));
    if (second) LOG_DEBUG(kCcittTarget, "Strip attempt also returned no data");
    else LOG_DEBUG(kCcittTarget, "Strip attempt also failed: {}", second.error().display());
  }
  // An all-white page of the declared size, at least one row, within the cap.
  const std::uint64_t stride = (std::uint64_t{params.columns} + 7) / 8;
  // A missing or zero row count gives one row, so the result is never empty.
  const std::uint64_t rows = std::max<std::uint64_t>(params.rows.value_or(1), 1);
  const auto size = buffer_size(stride, rows, 1);
  if (!within_cap(size)) return std::unexpected(invalid_dimensions());
  const std::string message = fmt::format(
      "CCITT decompression failed ({}x{}, {} bytes, K={}, EncodedByteAlign={}): {} — substituting blank image (DECODE "
      "FAILED, not a blank scan)",
      params.columns, params.rows.value_or(0), data.size(), params.k, params.encoded_byte_align,
      PdfError::decode("CCITT decompression failed: fax decoder returned no output").display());
  LOG_WARN(kCcittTarget, "{}", message);
  // The caller gets an ordinary success, so this warning is what tells the substitute from a real
  // blank scan.
  push_thread_warning(StructuredWarning{WarningCategory::SpecViolation, std::nullopt, message});
  // Not passed through finish: zero bits unpack to white, and flipping them for /BlackIs1 would
  // turn the page black.
  return std::vector<std::uint8_t>(*size, 0);
}

PdfResult<DecodedImage> decode_image_pixels(const ExtractedImage& image) {
  const std::uint32_t w = image.width, h = image.height;
  if (const auto* jpeg = std::get_if<JpegImageData>(&image.data)) {
    // This result has the size found in the JPEG, which may differ from the declared width and
    // height.
    if (!cmyk_like(image.color_space)) return decode_plain_jpeg(jpeg->bytes);
    const auto transform = transform_for(image);
    auto rgb = decode_cmyk_jpeg(jpeg->bytes, transform ? &*transform : nullptr);
    if (!rgb) return std::unexpected(std::move(rgb.error()));
    const auto need = buffer_size(w, h, 3);
    // The buffer may be larger than declared but not smaller, as the result below claims w x h
    // pixels.
    if (!need || rgb->size() < *need) return std::unexpected(decode_error("Invalid CMYK image dimensions"));
    return DecodedImage{w, h, 3, std::move(*rgb)};
  }
  const auto& raw = std::get<RawImageData>(image.data);
  using K = ImageColorSpace::Kind;
  const auto rgb_size = buffer_size(w, h, 3);
  const auto gray_size = buffer_size(w, h, 1);
  // One-bit gray is handled ahead of the format switch, whose size checks count a whole byte per
  // sample.
  if (image.bits_per_component == 1 && image.color_space.kind == K::DeviceGray) {
    if (!within_cap(gray_size)) return std::unexpected(invalid_dimensions());
    if (!image.ccitt) {
      // Gray samples: a set bit (or one past the data) is white.
      const std::uint64_t stride = (std::uint64_t{w} + 7) / 8;
      std::vector<std::uint8_t> gray(*gray_size, 255);
      for (std::uint64_t j = 0, o = 0; j < h; ++j) {
        for (std::uint64_t k = 0; k < w; ++k, ++o) {
          const std::uint64_t at = j * stride + k / 8;
          // The opposite sense of unpack_bilevel_to_gray: here a clear bit is black. A byte of 80
          // at the start of a row gives one white pixel and seven black ones.
          if (at < raw.bytes.size() && !((raw.bytes[at] >> (7 - k % 8)) & 1)) gray[o] = 0;
        }
      }
      return DecodedImage{w, h, 1, std::move(gray)};
    }
    CcittParams params = *image.ccitt;
    auto rows = decompress_ccitt_image(raw.bytes, params);
    if (!rows) return std::unexpected(std::move(rows.error()));
    const std::uint32_t columns = params.columns;
    // Falls back on the image height where the blank page above uses a single row; the rows
    // lacking in such a short buffer unpack to white.
    const std::uint64_t row_count = std::max<std::uint64_t>(params.rows.value_or(h), 1);
    // Has to precede the unpacking, which allocates columns * row_count bytes without a check of
    // its own.
    if (!within_cap(buffer_size(columns, row_count, 1))) return std::unexpected(invalid_dimensions());
    auto gray = unpack_bilevel_to_gray(*rows, columns, static_cast<std::uint32_t>(row_count));
    // Fax parameters may describe more pixels than the image declares. The surplus stays in the
    // buffer, so a reader should go by width and height and not by its length.
    if (gray.size() < *gray_size) return std::unexpected(invalid_dimensions());
    return DecodedImage{w, h, 1, std::move(gray)};
  }
  switch (raw.format) {
    case PixelFormat::Rgb:
      if (!rgb_size || raw.bytes.size() < *rgb_size) return std::unexpected(invalid_dimensions());
      return DecodedImage{w, h, 3, raw.bytes};
    case PixelFormat::Gray:
      // Just DeviceGray stays at one channel. Gray samples under another colour space are tripled
      // to RGB, so 80 becomes 80 80 80.
      if (image.color_space.kind == K::DeviceGray) {
        if (!gray_size || raw.bytes.size() < *gray_size) return std::unexpected(invalid_dimensions());
        return DecodedImage{w, h, 1, raw.bytes};
      } else {
        if (!rgb_size || raw.bytes.size() * 3 < *rgb_size) return std::unexpected(invalid_dimensions());
        std::vector<std::uint8_t> rgb(raw.bytes.size() * 3);
        for (std::size_t i = 0; i < raw.bytes.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = raw.bytes[i];
        return DecodedImage{w, h, 3, std::move(rgb)};
      }
    case PixelFormat::Cmyk: {
      const auto transform = transform_for(image);
      auto rgb = cmyk_bytes_to_rgb(raw.bytes, transform ? &*transform : nullptr);
      if (!rgb_size || rgb.size() < *rgb_size) return std::unexpected(invalid_dimensions());
      return DecodedImage{w, h, 3, std::move(rgb)};
    }
  }
  // Reached if the format holds none of the listed values.
  return std::unexpected(invalid_dimensions());
}

namespace {

// Output of the PNG writer, grown with realloc: libpng reports errors by
// longjmp, so nothing between setjmp and the library may own C++ resources.
struct PngSink {
  // Allocated with realloc and released by encode_png, whether or not the writing succeeded.
  unsigned char* data;
  std::size_t size;
  std::size_t capacity;
  char message[256];
};

void png_sink_write(png_structp png, png_bytep bytes, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // The capacity doubles until the new bytes fit: with 4000 bytes stored and 10000 to come it goes
  // from 4096 to 16384. Doubling keeps the number of copies low when libpng writes many small
  // pieces.
  if (sink->size + length > sink->capacity) {
    std::size_t capacity = sink->capacity ? sink->capacity : 4096;
    while (capacity < sink->size + length) capacity *= 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(sink->data, capacity));
    // png_error does not return. The old block is still in sink->data, as a failed realloc leaves
    // it alone, and encode_png frees it.
    if (!grown) png_error(png, "out of memory");
    sink->data = grown;
    sink->capacity = capacity;
  }
  std::memcpy(sink->data + sink->size, bytes, length);
  sink->size += length;
}

void png_sink_flush(png_structp) {}

void png_sink_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  // Copied into the sink because the message has to outlive the jump and the PNG structure; longer
  // text is cut to fit.
  std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "unknown error");
  // libpng does not allow its error handler to return, so control jumps to the setjmp in
  // write_png_rows.
  png_longjmp(png, 1);
}

void png_sink_warning(png_structp, png_const_charp) {}

// Rows are filtered with Sub (cheap, and close to the adaptive choice on
// photographs) and deflated at a moderate level: the adaptive filter search
// and the default level cost three times as much for little size.
bool write_png_rows(PngSink* sink, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    int channels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, png_sink_error, png_sink_warning);
  if (!png) return false;
  // Created before setjmp, so info still has a definite value when a later error jumps back and
  // the cleanup reads it.
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, png_sink_write, png_sink_flush);
  png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // png_write_row takes a non-const pointer in some libpng versions but does not change the row.
  // pixels has to hold height * stride bytes, which encode_png has checked.
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Expects tightly packed 8-bit samples, with one channel for gray or three for RGB. Surplus bytes
// are ignored, while too few bytes or an empty image are an error.
PdfResult<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t channels) {
  const auto need = buffer_size(width, height, channels);
  // PNG sizes are limited to 31 bits. Dividing by the channel count also keeps the bytes of a row
  // within that range: at most 715827882 pixels for RGB.
  if (!need || pixels.size() < *need || width == 0 || height == 0 || width > 0x7FFFFFFFu / channels ||
      height > 0x7FFFFFFFu) {
    return std::unexpected(encode_error("Failed to encode PNG: invalid image size"));
  }
  PngSink sink{nullptr, 0, 0, {0}};
  const bool ok = write_png_rows(&sink, pixels.data(), width, height, channels);
  // Created after write_png_rows has returned, so no longjmp can skip its destructor.
  std::vector<std::uint8_t> out;
  if (ok) out.assign(sink.data, sink.data + sink.size);
  std::free(sink.data);
  if (!ok) return std::unexpected(encode_error(fmt::format("Failed to encode PNG: {}", sink.message)));
  return out;
}

// Raw samples of exactly the right size are encoded as they are. Everything else is decoded first
// and written as RGB, even when the decoded image is gray.
PdfResult<std::vector<std::uint8_t>> ExtractedImage::to_png_bytes() const {
  using K = ImageColorSpace::Kind;
  if (const auto* raw = std::get_if<RawImageData>(&data)) {
    const auto rgb = buffer_size(width, height, 3);
    const auto gray = buffer_size(width, height, 1);
    if (raw->format == PixelFormat::Rgb && rgb && raw->bytes.size() == *rgb) {
      return encode_png(raw->bytes, width, height, 3);
    }
    // CalGray is accepted here to keep one channel; decode_image_pixels would expand it to RGB.
    if (raw->format == PixelFormat::Gray && (color_space.kind == K::DeviceGray || color_space.kind == K::CalGray) &&
        gray && raw->bytes.size() == *gray) {
      return encode_png(raw->bytes, width, height, 1);
    }
  }
  auto decoded = decode_image_pixels(*this);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  std::vector<std::uint8_t> rgb;
  if (decoded->channels == 1) {
    // Gray converts pixel by pixel over the decoded image only.
    const std::size_t n = std::min<std::size_t>(decoded->pixels.size(),
                                                 std::size_t{decoded->width} * decoded->height);
    rgb.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = decoded->pixels[i];
  } else {
    rgb = std::move(decoded->pixels);
  }
  const std::uint64_t expected = std::uint64_t{width} * height * 3;
  // The sizes have to match exactly, with no trimming. A JPEG whose own size differs from the
  // declared one fails here: 100 x 50 needs 15000 bytes.
  if (rgb.size() != expected) {
    return std::unexpected(encode_error(fmt::format("image buffer length {} does not match {}x{} RGB image ({} expected)",
                                                    rgb.size(), width, height, expected)));
  }
  return encode_png(rgb, width, height, 3);
}

PdfResult<std::string> image_data_uri(const ExtractedImage& image) {
  // JPEG bytes are embedded unchanged, CMYK ones included, without a decode to show whether they
  // are readable.
  if (const auto* jpeg = std::get_if<JpegImageData>(&image.data)) {
    return "data:image/jpeg;base64," +
           platform::base64_encode(std::string_view(reinterpret_cast<const char*>(jpeg->bytes.data()), jpeg->bytes.size()));
  }
  auto png = image.to_png_bytes();
  if (!png) return std::unexpected(std::move(png.error()));
  return "data:image/png;base64," +
         platform::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// Most failures are reported as Image errors through fail, but an error from decode_cmyk_jpeg is
// passed on as it is. The file is opened only after the PNG is complete, so a failed decode or
// encode leaves an existing file untouched.
PdfResult<void> encode_image_png(const ExtractedImage& image, const std::string& path) {
  auto fail = [](std::string text) { return std::unexpected(PdfError(PdfError::Image{std::move(text)})); };
  const std::uint32_t w = image.width, h = image.height;
  const auto rgb_need = buffer_size(w, h, 3);
  const auto gray_need = buffer_size(w, h, 1);
  std::optional<IccColorTransform> transform;
  if (image.icc_profile) {
    // For DeviceN the count comes from the image's own field, for other spaces from the colour
    // space.
    const std::uint8_t components = static_cast<std::uint8_t>(
        image.color_space.kind == ImageColorSpace::Kind::DeviceN ? image.devicen_components
                                                                 : image.color_space.components());
    transform = IccColorTransform::create(image.icc_profile, components);
  }
  // Raw samples go through the profile only if it suits their channel count; otherwise they are
  // stored or converted without it.
  auto fits = [&](std::uint8_t channels) { return transform && transform->usable_for(channels); };
  std::vector<std::uint8_t> pixels;
  std::uint8_t channels = 3;
  std::uint32_t out_w = w, out_h = h;  // a plain JPEG keeps the decoder's size
  if (const auto* jpeg = std::get_if<JpegImageData>(&image.data)) {
    if (cmyk_like(image.color_space)) {
      // A profile without a working transform is dropped here in favour of the conversion without
      // one.
      auto rgb = decode_cmyk_jpeg(jpeg->bytes, transform && transform->transform ? &*transform : nullptr);
      if (!rgb) return std::unexpected(std::move(rgb.error()));
      if (!rgb_need || rgb->size() < *rgb_need) return fail("Invalid CMYK image dimensions");
      // Surplus samples are cut off so that the buffer matches the declared size.
      rgb->resize(*rgb_need);
      pixels = std::move(*rgb);
    } else {
      auto decoded = decode_plain_jpeg(jpeg->bytes);
      if (!decoded) {
        // A Decode error gives its bare text, and other kinds their display form, as the message
        // is wrapped again in an Image error.
        const auto* d = decoded.error().get_if<PdfError::Decode>();
        return fail(d ? d->text : decoded.error().display());
      }
      out_w = decoded->width;
      out_h = decoded->height;
      channels = decoded->channels;
      pixels = std::move(decoded->pixels);
    }
  } else {
    const auto& raw = std::get<RawImageData>(image.data);
    switch (raw.format) {
      case PixelFormat::Rgb:
        if (!rgb_need || raw.bytes.size() < *rgb_need) return fail("Invalid RGB image dimensions");
        pixels.assign(raw.bytes.begin(), raw.bytes.begin() + static_cast<std::ptrdiff_t>(*rgb_need));
        if (fits(3)) pixels = transform_rgb_samples(*transform, pixels);
        break;
      case PixelFormat::Gray:
        if (fits(1)) {
          if (!gray_need || raw.bytes.size() < *gray_need) return fail("Invalid grayscale image dimensions");
          // The profile turns gray into RGB, so channels keeps its initial 3; the branch without a
          // profile sets it to 1.
          pixels = gray_samples_to_rgb(*transform, std::span(raw.bytes).first(*gray_need));
        } else {
          if (!gray_need || raw.bytes.size() < *gray_need) return fail("Invalid grayscale image dimensions");
          pixels.assign(raw.bytes.begin(), raw.bytes.begin() + static_cast<std::ptrdiff_t>(*gray_need));
          channels = 1;
        }
        break;
      case PixelFormat::Cmyk: {
        auto rgb = cmyk_samples_to_rgb(raw.bytes, fits(4) ? &*transform : nullptr);
        if (!rgb_need || rgb.size() < *rgb_need) return fail("Invalid CMYK image dimensions");
        rgb.resize(*rgb_need);
        pixels = std::move(rgb);
        break;
      }
    }
  }
  auto png = encode_png(pixels, out_w, out_h, channels);
  if (!png) return fail(fmt::format("Failed to save PNG: {}", png.error().display()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // A failed open leaves the stream in a failed state and the write does nothing, so this test
  // reports that case too.
  if (!out) return fail(fmt::format("Failed to save PNG: cannot write {}", path));
  return {};
}

}  // namespace pdf_kolim
