// Undoing the TIFF (2) and PNG (10-15) predictors after the last filter.
#include <cstdlib>

#include <fmt/format.h>

#include "filters/decoders.h"

namespace pdf_kolim::filters {
namespace {

// Restores bytes that were stored as differences from their neighbours. predictor_decode picks the
// scheme, row_shape turns the parameters into a row size and a left distance, and undo_tiff or
// undo_png then rebuilds the data row by row. Both add to values already restored, so bytes must
// be processed left to right and, for PNG, rows from top to bottom. Input that is not a whole
// number of rows is refused.
struct RowShape {
  std::uint64_t row_length = 0;  // data bytes of one row
  std::uint64_t colors = 0;      // left distance in bytes
};

// Negative values and products beyond 64 bits are refused rather than
// wrapped: a wrapped size would give a meaningless row length or distance.
Decoded<RowShape> row_shape(const PredictorParams& p) {
  if (p.colors < 0 || p.columns < 0 || p.bits_per_component < 0) {
    return fail(fmt::format("Invalid predictor parameters: Colors {}, Columns {}, BitsPerComponent {}", p.colors,
                            p.columns, p.bits_per_component));
  }
  std::uint64_t bits = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(p.colors), static_cast<std::uint64_t>(p.columns), &bits) ||
      __builtin_mul_overflow(bits, static_cast<std::uint64_t>(p.bits_per_component), &bits)) {
    return fail(fmt::format("Invalid predictor parameters: row of Colors {} x Columns {} x BitsPerComponent {} "
                            "overflows 64 bits",
                            p.colors, p.columns, p.bits_per_component));
  }
  RowShape shape;
  // Rounds up to whole bytes without adding to bits first, which could wrap. Three colors, 5
  // columns and 1 bit make 15 bits, so 2 bytes.
  shape.row_length = bits / 8 + (bits % 8 != 0 ? 1 : 0);
  shape.colors = static_cast<std::uint64_t>(p.colors);
  return shape;
}

std::string not_a_multiple(std::uint64_t length, std::uint64_t row) {
  return fmt::format("Data length {} is not a multiple of row size {}", length, row);
}

Decoded<Bytes> undo_tiff(ByteView data, const RowShape& shape) {
  if (data.empty()) return Bytes{};
  const std::uint64_t row = shape.row_length;
  // The zero test must come first, as it guards the modulo.
  if (row == 0 || data.size() % row != 0) return fail(not_a_multiple(data.size(), row));
  Bytes out(data.begin(), data.end());
  const std::size_t colors = static_cast<std::size_t>(std::min<std::uint64_t>(shape.colors, row));
  for (std::size_t start = 0; start < out.size(); start += row) {
    std::uint8_t* r = out.data() + start;
    // Works in place, each sum using the restored byte to its left and wrapping at 256. With
    // colors 3, the row 10 20 30 5 5 5 becomes 10 20 30 15 25 35.
    for (std::size_t j = colors; j < row; ++j) r[j] = static_cast<std::uint8_t>(r[j] + r[j - colors]);
  }
  return out;
}

std::uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a (left), then b (above), then c (upper left). For a=10, b=20, c=15 the estimate p
  // is 15, at distances 5, 5 and 0, so c is returned.
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

Decoded<Bytes> undo_png(ByteView data, const RowShape& shape) {
  const std::uint64_t row = shape.row_length;
  // Each stored row has a leading tag byte that is not copied to the output: with row 4, 10 input
  // bytes give 2 rows and 8 output bytes.
  const std::uint64_t png_row = row + 1;
  if (data.size() % png_row != 0) return fail(not_a_multiple(data.size(), png_row));
  const std::size_t rows = static_cast<std::size_t>(data.size() / png_row);
  Bytes out(rows * row);
  // Clamped to the row; bytes before this distance have no left neighbour and use 0.
  const std::size_t dist = static_cast<std::size_t>(std::min<std::uint64_t>(shape.colors, row));
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = data.data() + r * png_row;
    const std::uint8_t tag = in[0];
    ++in;
    std::uint8_t* cur = out.data() + r * row;
    // Points at the restored row in out, not at the stored input. The first row has none, so the
    // filters below take the row above as zeros.
    const std::uint8_t* prev = r > 0 ? cur - row : nullptr;
    switch (tag) {
      case 0:
        std::copy(in, in + row, cur);
        break;
      case 1:
        for (std::size_t j = 0; j < row; ++j) cur[j] = static_cast<std::uint8_t>(in[j] + (j >= dist ? cur[j - dist] : 0));
        break;
      case 2:
        for (std::size_t j = 0; j < row; ++j) cur[j] = static_cast<std::uint8_t>(in[j] + (prev ? prev[j] : 0));
        break;
      case 3:
        for (std::size_t j = 0; j < row; ++j) {
          int a = j >= dist ? cur[j - dist] : 0;
          int b = prev ? prev[j] : 0;
          // The sum is taken in int so that it keeps its ninth bit: 200 and 100 average to 150.
          cur[j] = static_cast<std::uint8_t>(in[j] + (a + b) / 2);
        }
        break;
      case 4:
        for (std::size_t j = 0; j < row; ++j) {
          int a = j >= dist ? cur[j - dist] : 0;
          int b = prev ? prev[j] : 0;
          int c = (prev && j >= dist) ? prev[j - dist] : 0;
          cur[j] = static_cast<std::uint8_t>(in[j] + paeth(a, b, c));
        }
        break;
      default:
        // One unknown tag fails the whole decode, and rows already restored are discarded.
        return fail(fmt::format("Invalid PNG predictor tag: {}", tag));
    }
  }
  return out;
}

}  // namespace

Decoded<Bytes> predictor_decode(ByteView data, const PredictorParams& params) {
  // Returns a plain copy before row_shape runs, so the other parameters are not checked here.
  if (params.predictor == 1) return Bytes(data.begin(), data.end());
  const bool tiff = params.predictor == 2;
  // All six values decode alike, because each row's own tag selects its filter.
  const bool png = params.predictor >= 10 && params.predictor <= 15;
  if (!tiff && !png) return fail(fmt::format("Unsupported predictor: {}", params.predictor));
  auto shape = row_shape(params);
  if (!shape) return std::unexpected(shape.error());
  return tiff ? undo_tiff(data, *shape) : undo_png(data, *shape);
}

}  // namespace pdf_kolim::filters
