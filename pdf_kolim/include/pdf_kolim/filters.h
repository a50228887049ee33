#pragma once
// Stream filters: the decoders of the standard PDF filters, the filter chain
// and the object-level entry that reads /Filter and /DecodeParms.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

using DecodedBytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Default cap on the output of one decoding step (256 MiB).
inline constexpr std::uint64_t kDefaultMaxDecompressBytes = 268'435'456;

// Predictor parameters of a chain, from /DecodeParms (Integer values only).
// `early_change` (/EarlyChange) picks which LZW code-width switch is tried
// first; the other remains the fallback.
struct DecodeParams {
  std::int64_t predictor = 1;
  std::int64_t columns = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
  std::int64_t early_change = 1;
};

// One chain step; created, used once and dropped.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  virtual PdfResult<DecodedBytes> decode(ByteSpan data) const = 0;
  // The filter's full name, e.g. "FlateDecode".
  virtual std::string_view name() const = 0;
};

// Finds the decoder for a filter name (full names and abbreviations exactly,
// full names also case-folded); unknown names give UnsupportedFilter. The
// output cap is read from PDF_KOLIM_MAX_DECOMPRESS_MB at each creation.
PdfResult<std::unique_ptr<StreamDecoder>> create_decoder(std::string_view name,
                                                         const DecodeParams* params = nullptr);

// Runs the filters in order, then the predictor once when one is set.
PdfResult<DecodedBytes> apply_filter_chain(ByteSpan data, const std::vector<std::string>& filters,
                                           const std::optional<DecodeParams>& params);

using StreamDecryptor = std::function<PdfResult<DecodedBytes>(ByteSpan)>;

// Decodes a stream object (a bare dictionary counts as an empty stream),
// decrypting its stored bytes first when a decryptor is given. The object
// number and generation only serve the log lines.
PdfResult<DecodedBytes> decode_stream(const Object& object, const StreamDecryptor* decryptor = nullptr,
                                      std::uint32_t object_number = 0, std::uint16_t generation = 0);
// The same bytes in a shared buffer; a deflated stream of declared size
// inflates straight into it.
PdfResult<platform::SharedBytes> decode_stream_shared(const Object& object, const StreamDecryptor* decryptor = nullptr,
                                                      std::uint32_t object_number = 0, std::uint16_t generation = 0);

// The /Filter value as a list of names (Name elements of an array only;
// references are not resolved).
std::vector<std::string> read_filter_names(const Object& value);

// /DecodeParms: a dictionary, or the first dictionary (or stream dictionary)
// of an array.
std::optional<DecodeParams> read_decode_params(const Object* value);
// Cross-reference streams: a dictionary, or an array whose first element is one.
std::optional<DecodeParams> read_xref_decode_params(const Object& value);

PdfResult<DecodedBytes> apply_predictor(ByteSpan data, const DecodeParams& params);

// The step output cap in bytes from PDF_KOLIM_MAX_DECOMPRESS_MB (MiB; an
// optional "+" and decimal digits only), else the default.
std::uint64_t max_decompress_bytes();
PdfResult<void> check_decompressed_size(std::uint64_t length, std::uint64_t cap);
bool looks_like_pdf_content(ByteSpan bytes);
bool contains_text_operator(ByteSpan bytes);

// The decoders themselves. Those that can expand their input refuse output
// that reaches `cap`.
PdfResult<DecodedBytes> decode_flate(std::uint64_t cap, ByteSpan data);
PdfResult<DecodedBytes> decode_lzw(ByteSpan data, std::uint64_t cap = max_decompress_bytes(), int early_change = 1);
PdfResult<DecodedBytes> decode_run_length(ByteSpan data, std::uint64_t cap = max_decompress_bytes());
PdfResult<DecodedBytes> decode_ascii85(ByteSpan data);
PdfResult<DecodedBytes> decode_ascii_hex(ByteSpan data);
PdfResult<DecodedBytes> decode_brotli(ByteSpan data, std::uint64_t cap = max_decompress_bytes());

}  // namespace pdf_kolim
