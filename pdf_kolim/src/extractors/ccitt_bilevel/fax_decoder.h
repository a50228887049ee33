#pragma once
// The platform fax decoder (libtiff) behind our own CCITT decoder: the
// coded bytes wrapped as the one strip of an in-memory TIFF.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/error.h"

namespace pdf_kolim {

// Packed rows (1 = black), possibly empty; Decode errors for refused sizes
// or a decoder that gave up.
PdfResult<std::vector<std::uint8_t>> decode_with_fax_decoder(std::span<const std::uint8_t> data, std::uint32_t columns,
                                                             std::optional<std::uint32_t> rows, std::int64_t k);

}  // namespace pdf_kolim
