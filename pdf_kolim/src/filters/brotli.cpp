// BrotliDecode, streamed through the same output cap as Flate.
#include <brotli/decode.h>

#include <memory>

#include "filters/decoders.h"

namespace pdf_kolim::filters {

// Decodes one Brotli stream into a byte vector and fails once the output would pass the cap. Each
// pass lets the decoder run, empties its internal buffer through CappedOutput and only then acts
// on the result code, so the last piece is stored before success returns. All input is handed over
// at once, so a request for more means the data ended early.
Decoded<Bytes> brotli_decode(ByteView data, std::uint64_t cap) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("BrotliDecode: unable to create decoder");
  Bytes bytes;
  CappedOutput out(bytes, cap);
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  for (;;) {
    const std::uint8_t* chunk = nullptr;
    std::size_t produced = 0;
    // With no output space offered, the decoder keeps what it produces until
    // BrotliDecoderTakeOutput collects it.
    std::size_t avail_out = 0;
    std::uint8_t* next_out = nullptr;
    BrotliDecoderResult rc =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Drain whatever the decoder holds, a piece at a time, through the cap.
    while (BrotliDecoderHasMoreOutput(state.get())) {
      // Going in, this is the most to take; coming back, the size of the piece.
      produced = 64 * 1024;
      chunk = BrotliDecoderTakeOutput(state.get(), &produced);
      if (!out.append(ByteView(chunk, produced))) return fail(output_limit_message("BrotliDecode", cap));
    }
    switch (rc) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return bytes;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return fail("BrotliDecode: unexpected end of input");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return fail(std::string("BrotliDecode: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace pdf_kolim::filters
