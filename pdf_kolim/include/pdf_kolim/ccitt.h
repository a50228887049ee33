#pragma once
// CCITT fax decoding (Group 3 one- and two-dimensional, Group 4) into packed
// one-bit rows, salvaging the rows before damaged data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/filters.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

struct CcittParams {
  std::optional<std::uint32_t> rows;
  std::int64_t k = 0;  // < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 mixed
  std::uint32_t columns = 0;  // 0: unknown, which decoding refuses
  bool black_is_1 = false;
  bool end_of_line = false;
  bool encoded_byte_align = false;
  bool end_of_block = true;
};

struct CcittDecodeResult {
  DecodedBytes data;       // packed rows, 1 = black, most significant bit first
  std::uint64_t rows = 0;  // rows decoded from the stream (padding not counted)
  bool partial = false;    // stopped at damaged data or ran out before /Rows
};

// /DecodeParms of a CCITT image: a dictionary, or the first dictionary (or
// stream dictionary) of an array. `width` is the image width used when
// /Columns is absent; with neither the columns stay unknown (0).
std::optional<CcittParams> read_ccitt_params(const Object* value, std::optional<std::uint32_t> width);

// Decodes with the output bounded by `cap` (the decoded image, /Rows
// padding included, must stay below it).
PdfResult<CcittDecodeResult> decode_ccitt(ByteSpan data, const CcittParams& params,
                                          std::uint64_t cap = max_decompress_bytes());

// Packs one row from its ascending changing positions: pixels of every second
// segment (and from an odd last change to the end) are black.
PdfResult<DecodedBytes> ccitt_bilevel_pack_rows(std::span<const std::uint16_t> changes, std::uint32_t width);

}  // namespace pdf_kolim
