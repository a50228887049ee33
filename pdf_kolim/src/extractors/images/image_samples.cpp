/*
 * Converts raw image samples to 8-bit values and gathers small pieces of data from PDF arrays and
 * character runs. Decode ranges are first turned into one lookup table per component, and those
 * tables are then applied to interleaved samples, so the floating-point work is done once per
 * level and not once per sample. The functions share no state and return new containers, leaving
 * their inputs as they were.
 */
#include "pdf_kolim/extractors/image_samples.h"

#include <algorithm>
#include <cmath>

#include "pdf_kolim/text_string.h"

namespace pdf_kolim {
namespace {

// Of two values the one that is not NaN; the smaller / larger otherwise.
float nan_min(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float nan_max(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

}  // namespace

std::vector<DecodeTable> build_decode_tables(std::size_t start, std::size_t end,
                                             const std::vector<std::pair<float, float>>* ranges, std::uint32_t levels,
                                             float max_value) {
  std::vector<DecodeTable> tables;
  // A table is indexed by a byte, so levels above 256 would write past its end. With fewer levels
  // the remaining entries stay zero.
  const std::uint32_t filled = std::min<std::uint32_t>(levels, 256);
  for (std::size_t i = start; i < end; ++i) {
    std::pair<float, float> range{0.0f, 1.0f};
    if (ranges && i < ranges->size()) range = (*ranges)[i];
    DecodeTable table{};
    for (std::uint32_t j = 0; j < filled; ++j) {
      // Maps level j linearly onto the range. With range {0, 1} and max_value 15, level 5 gives
      // 0.333 and is stored as 85; with {1, 0} and max_value 255, level 0 gives 255 and level 255
      // gives 0.
      float v = static_cast<float>(j) * (range.second - range.first) / max_value + range.first;
      // NaN, as from 0/0 when max_value is 0, must be replaced first: clamp would pass it on, and
      // casting it to an integer is undefined.
      v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
      table[j] = static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
    }
    tables.push_back(table);
  }
  return tables;
}

std::vector<std::uint8_t> apply_decode_tables(std::span<const std::uint8_t> samples, std::size_t first,
                                              const std::vector<DecodeTable>& tables, std::size_t components) {
  std::vector<std::uint8_t> out(samples.size());
  if (components == 0 || tables.empty()) return out;
  // first is the index of the first sample in the whole interleaved sequence, so a chunk may begin
  // inside a pixel: first 4 with 3 components starts at component 1. The zero test above also
  // guards this modulo.
  std::size_t c = first % components;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    out[i] = c < tables.size() ? tables[c][samples[i]] : 0;
    if (++c == components) c = 0;
  }
  return out;
}

std::vector<std::uint8_t> samples16_to_8(std::span<const std::uint8_t> samples) {
  std::vector<std::uint8_t> out(samples.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t v = (std::uint32_t{samples[2 * i]} << 8) | samples[2 * i + 1];
    // Adding 32767 rounds to nearest: 0x8000 gives 8388607 / 65535 = 128. The largest sum,
    // 16744192, fits in 32 bits.
    out[i] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
  }
  return out;
}

std::vector<std::uint8_t> gray_to_rgb_bytes(std::span<const std::uint8_t> gray) {
  std::vector<std::uint8_t> out(gray.size() * 3);
  for (std::size_t i = 0; i < gray.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = gray[i];
  return out;
}

std::vector<ExtractedImage> clone_images_placed(const std::vector<ExtractedImage>& images, const Matrix& m) {
  std::vector<ExtractedImage> out;
  out.reserve(images.size());
  for (const ExtractedImage& image : images) {
    ExtractedImage copy = image;
    if (image.bbox) {
      const Rect& b = *image.bbox;
      const float xs[4] = {b.x, b.x + b.width, b.x, b.x + b.width};
      const float ys[4] = {b.y, b.y, b.y + b.height, b.y + b.height};
      // NaN marks "no value yet", since nan_min and nan_max return the other operand. All four
      // corners are needed because rotation moves the extremes: a 10 by 20 box at the origin,
      // turned by {0, 1, -1, 0, 0, 0}, becomes x -20, y 0, width 20, height 10.
      float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
      for (int i = 0; i < 4; ++i) {
        const float x = m.a * xs[i] + m.c * ys[i] + m.e;
        const float y = m.b * xs[i] + m.d * ys[i] + m.f;
        min_x = nan_min(min_x, x);
        max_x = nan_max(max_x, x);
        min_y = nan_min(min_y, y);
        max_y = nan_max(max_y, y);
      }
      copy.bbox = Rect{min_x, min_y, max_x - min_x, max_y - min_y};
    }
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<std::string> collect_array_texts(const std::vector<Object>& elements) {
  std::vector<std::string> out;
  for (const Object& o : elements) {
    if (const std::string* s = o.as_string()) {
      // The bytes FE FF are the UTF-16BE byte order mark; strings without it are read as
      // PDFDocEncoding.
      const bool utf16 = s->size() >= 2 && static_cast<unsigned char>((*s)[0]) == 0xFE &&
                         static_cast<unsigned char>((*s)[1]) == 0xFF;
      out.push_back(utf16 ? decode_text_string(*s) : decode_pdf_doc_encoding(*s));
    } else if (const std::string* n = o.as_name()) {
      out.push_back(*n);
    }
  }
  return out;
}

std::vector<std::int32_t> collect_array_integers(const std::vector<Object>& elements) {
  std::vector<std::int32_t> out;
  for (const Object& o : elements) {
    // Going through uint32_t keeps the low 32 bits, so 4294967295 becomes -1. Elements that are
    // not integers are skipped, so output positions may differ from input positions.
    if (auto v = o.as_integer()) out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v)));
  }
  return out;
}

std::vector<std::size_t> at_sign_positions(std::span<const char32_t> chars, std::size_t start) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'@') out.push_back(start + i);
  }
  return out;
}

std::vector<std::optional<std::string>> copy_optional_texts(const std::vector<std::optional<std::string>>& texts) {
  return texts;
}

}  // namespace pdf_kolim
