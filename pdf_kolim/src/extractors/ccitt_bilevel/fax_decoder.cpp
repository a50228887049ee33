/*
 * Decodes CCITT Group 3 and Group 4 data by building a small TIFF in memory and letting libtiff
 * read it row by row. decode_with_fax_decoder checks the sizes, wrap produces the file bytes, and
 * the mem_ callbacks serve them to libtiff from a MemoryFile. The same MemoryFile is the user
 * pointer of the message handlers, so on_warning can tell the row loop that the coded data ran
 * out.
 */
#include "fax_decoder.h"

#include <fmt/format.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "pdf_kolim/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::ccitt_bilevel";

// Borrows the bytes, so the buffer behind data has to outlive the TIFF handle.
struct MemoryFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  bool premature_end = false;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  // The position may lie past the end after a seek; without this test the subtraction below would
  // wrap to a huge count.
  if (n <= 0 || f->pos >= f->size) return 0;
  const std::size_t take = std::min(static_cast<std::size_t>(n), f->size - f->pos);
  std::memcpy(buf, f->data + f->pos, take);
  f->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  // Any other whence counts from the start. The result is not clamped, as mem_read answers a
  // position past the end with 0 bytes.
  std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  f->pos = static_cast<std::size_t>(base + off);
  return f->pos;
}
// Nothing to release: the MemoryFile belongs to decode_with_fax_decoder.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
// Zero reports that no mapping is available, so libtiff falls back on the read callback.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// Messages go to our log, never to stderr; a premature end of the strip
// marks where the rows stop when their number is unknown.
int on_error(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  LOG_DEBUG(kTarget, "fax decoder: {}: {}", module ? module : "", text);
  // A nonzero result tells libtiff that the message is handled, which keeps its global handler
  // from printing it.
  return 1;
}
int on_warning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (std::string_view(text).find("Premature EOF") != std::string_view::npos) {
    static_cast<MemoryFile*>(user)->premature_end = true;
  }
  return 1;
}

// Low byte first, as the "II" header announces: 259 is written as 03 01.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A little-endian TIFF: header, one IFD, then the coded strip.
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> data, std::uint32_t columns, std::uint32_t rows,
                               std::int64_t k) {
  // Each entry takes 12 bytes in the file: tag 2, type 2, count 4 and value 4.
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  // A negative k means Group 4. Otherwise the data is Group 3, where k > 0 sets the option bit for
  // two-dimensional coding and k = 0 leaves it clear.
  const bool g4 = k < 0;
  std::vector<Entry> entries = {
      {256, kLong, columns}, {257, kLong, rows}, {258, kShort, 1}, {259, kShort, g4 ? 4u : 3u},
      {262, kShort, 0},      {266, kShort, 1},   {273, kLong, 0},  {277, kShort, 1},
      {278, kLong, rows},    {279, kLong, static_cast<std::uint32_t>(data.size())},
      {static_cast<std::uint16_t>(g4 ? 293 : 292), kLong, g4 ? 0u : (k > 0 ? 1u : 0u)},
  };
  // Header, entry count, entries and the closing offset: 8 + 2 + 11 * 12 + 4 = 146. The sum
  // follows the number of entries, but the index 6 below does not: it has to stay the place of tag
  // 273. TIFF also wants the tags in ascending order.
  const std::uint32_t strip_offset = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
  entries[6].value = strip_offset;
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
  put32(b, 8);
  put16(b, static_cast<std::uint16_t>(entries.size()));
  for (const Entry& e : entries) {
    put16(b, e.tag);
    put16(b, e.type);
    put32(b, 1);
    // A short fills the first two bytes of the four-byte value field; the rest is padding.
    if (e.type == kShort) {
      put16(b, static_cast<std::uint16_t>(e.value));
      put16(b, 0);
    } else {
      put32(b, e.value);
    }
  }
  // A zero offset ends the chain of directories. The strip follows directly, at strip_offset.
  put32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const {
    if (o) TIFFOpenOptionsFree(o);
  }
};

}  // namespace

PdfResult<std::vector<std::uint8_t>> decode_with_fax_decoder(std::span<const std::uint8_t> data, std::uint32_t columns,
                                                             std::optional<std::uint32_t> rows, std::int64_t k) {
  const std::uint64_t stride = (std::uint64_t{columns} + 7) / 8;
  // Has to come before the division by stride, which is 0 for zero columns. The size limit keeps
  // the strip length within its 32-bit field.
  if (columns == 0 || data.empty() || data.size() > UINT32_MAX) return std::vector<std::uint8_t>();
  // Without /Rows: at most one row per coded bit, and never past the cap.
  const std::uint64_t cap_rows = limits::kMaxImageBufferBytes / stride;
  const std::uint64_t wanted = rows ? *rows : std::min<std::uint64_t>(std::uint64_t{data.size()} * 8, cap_rows);
  if (wanted == 0) return std::vector<std::uint8_t>();
  // Only a given row count can get here, since the estimate is already held to the cap.
  if (wanted > cap_rows) {
    return std::unexpected(
        PdfError::decode(fmt::format("Unable to allocate {} bytes for CCITT fax output", wanted * stride)));
  }
  if (k < 0) LOG_DEBUG(kTarget, "Using Group 4 (T.6) decoder");
  else LOG_DEBUG(kTarget, "Using Group 3 (T.4) decoder");
  const std::vector<std::uint8_t> file_bytes = wrap(data, columns, static_cast<std::uint32_t>(wanted), k);
  // file_bytes and file are declared before tif, so they are destroyed after TIFFClose has made
  // its last callback.
  MemoryFile file{file_bytes.data(), file_bytes.size()};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected(PdfError::decode("CCITT fax decoder failed"));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &file);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits::kMaxImageBufferBytes));
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("ccitt", "rm", &file, mem_read, mem_write, mem_seek,
                                                          mem_close, mem_size, mem_map, mem_unmap, options.get()));
  if (!tif) {
    LOG_WARN(kTarget, "CCITT fax decoder returned None");
    return std::unexpected(PdfError::decode("CCITT fax decoder failed"));
  }
  std::vector<std::uint8_t> out;
  // Without a row count, wanted is just a loose upper bound, far too large to reserve.
  if (rows) out.reserve(static_cast<std::size_t>(wanted * stride));
  // Large enough both for what libtiff writes and for the stride bytes copied from it.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tif.get()), stride)));
  for (std::uint64_t y = 0; y < wanted; ++y) {
    // A read error ends the loop but keeps the rows decoded so far, so the result may be shorter
    // than the requested height.
    if (TIFFReadScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) break;
    // Without /Rows the strip ends where the coded data runs out.
    if (!rows && file.premature_end) break;
    // Copying exactly stride bytes keeps the output a whole number of packed rows.
    out.insert(out.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(stride));
  }
  if (out.empty()) {
    LOG_DEBUG(kTarget, "CCITT decoder returned success but no rows produced");
  } else {
    LOG_DEBUG(kTarget, "CCITT decompression successful: {} bytes input -> {} bytes output ({} rows)", data.size(),
              out.size(), out.size() / stride);
  }
  return out;
}

}  // namespace pdf_kolim
