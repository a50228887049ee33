#pragma once
// The byte-level decoders: bytes in, bytes out, failures as plain texts.
#include <cstdint>
#include <optional>

#include "filters/decode_core.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim::filters {

// Flate.
std::uint64_t parse_max_decompress_mb(const char* value);
std::uint64_t max_decompress_bytes();
Decoded<void> check_decompressed_size(std::uint64_t length, std::uint64_t cap);
bool looks_like_pdf_content(ByteView bytes);
bool contains_text_operator(ByteView bytes);
Decoded<Bytes> flate_decode(ByteView data, std::uint64_t cap);
// The same for a stream whose dictionary declares its decoded size: a clean
// stream of at most that size inflates straight into its output, without
// the work buffer and its copy.
Decoded<Bytes> flate_decode_declared(ByteView data, std::uint64_t cap, std::uint64_t declared);
// The same, into bytes that are never filled before the inflate writes them.
Decoded<platform::SharedBytes> flate_decode_declared_shared(ByteView data, std::uint64_t cap, std::uint64_t declared);

// LZW: `early_change` picks the code-width switch tried first (1 = one code
// early, as PDF defaults to; 0 = the late switch); the other is the fallback.
Decoded<Bytes> lzw_decode(ByteView data, std::uint64_t cap, int early_change = 1);
Decoded<Bytes> run_length_decode(ByteView data, std::uint64_t cap);
Decoded<Bytes> ascii85_decode(ByteView data);
Decoded<Bytes> ascii_hex_decode(ByteView data);
Decoded<Bytes> brotli_decode(ByteView data, std::uint64_t cap);

// Predictors, on plain parameter values.
struct PredictorParams {
  std::int64_t predictor = 1;
  std::int64_t columns = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
};
Decoded<Bytes> predictor_decode(ByteView data, const PredictorParams& params);

}  // namespace pdf_kolim::filters
