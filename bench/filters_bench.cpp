// Stream filter throughput. FlateDecode (with its recovery ladder around
// the inflater) is measured beside zlib's own one-shot `uncompress` on the
// same data, and the CCITT G4 decoder beside libtiff's decoder on the same
// page-sized image; each pair is printed as a ratio (ours / peer).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pdf_kolim/ccitt.h"
#include "pdf_kolim/filters.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One buffer in both forms. The benchmarks decode `packed` and use the length of `plain` as the
// expected result size and as the byte count for throughput.
struct FlateInput {
  Bytes plain;
  Bytes packed;
};

Bytes compress(const Bytes& plain) {
  // `size` goes in as the capacity of `out` and comes back as the bytes written. `compressBound`
  // gives the worst case for this length, so the buffer is large enough even for data that does
  // not shrink, and the resize below drops the unused tail.
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  compress2(out.data(), &size, plain.data(), plain.size(), 6);
  out.resize(size);
  return out;
}

// Page content streams: text operators and numbers, ~16 MiB.
const FlateInput& content_input() {
  // The static is built by the first call, which `main` makes while registering, so no timed loop
  // pays for generation. Both flate benchmarks hold a pointer to this one object, and it stays
  // valid until the program exits.
  static const FlateInput input = [] {
    std::mt19937 rng(3);
    std::string s;
    // The size is checked before each line is added, so the text ends at or just past 16,777,216
    // bytes and is not cut in the middle of a line.
    while (s.size() < (16u << 20)) {
      s += "BT /F" + std::to_string(rng() % 8) + " 12 Tf " + std::to_string(rng() % 600) + " " +
           std::to_string(rng() % 800) + " Td (Text run number " + std::to_string(rng()) + ") Tj ET\n";
    }
    FlateInput in;
    in.plain.assign(s.begin(), s.end());
    in.packed = compress(in.plain);
    return in;
  }();
  return input;
}

// Image samples: smooth gradients with noise, ~16 MiB.
const FlateInput& image_input() {
  static const FlateInput input = [] {
    std::mt19937 rng(5);
    FlateInput in;
    in.plain.resize(16u << 20);
    for (std::size_t i = 0; i < in.plain.size(); ++i) {
      // Three neighbouring bytes share one gradient value, each value lasts 24 bytes, and the ramp
      // restarts every 6,144. The noise adds 0 to 7 per byte, and the cast wraps modulo 256: at i
      // = 6141 the ramp gives 2047 / 8 = 255, and noise of 7 makes 262, stored as 6.
      in.plain[i] = static_cast<std::uint8_t>((i / 3 % 2048) / 8 + (rng() % 8));
    }
    in.packed = compress(in.plain);
    return in;
  }();
  return input;
}

void BM_FlateOurs(benchmark::State& state, const FlateInput* in) {
  for (auto _ : state) {
    auto r = pdf_kolim::decode_flate(pdf_kolim::kDefaultMaxDecompressBytes, in->packed);
    // The error test comes first, so the size is read only from a successful result.
    if (!r || r->size() != in->plain.size()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  // Counts decompressed bytes, as the zlib side does, so the two rates can be divided directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->plain.size()));
}

void BM_FlateZlib(benchmark::State& state, const FlateInput* in) {
  for (auto _ : state) {
    // The destination size is given to zlib up front (ours has to discover it).
    Bytes out(in->plain.size());
    // Set again in each iteration because `uncompress` overwrites it with the number of bytes it
    // produced.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, in->packed.data(), in->packed.size()) != Z_OK) state.SkipWithError("zlib");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->plain.size()));
}

// An A4 page at 300 dpi: lines of glyph-like blobs, G4 coded by libtiff.
struct G4Page {
  std::uint32_t width = 2480;
  std::uint32_t height = 3508;
  Bytes raw;
  std::string path;
};

// Draws the page, has libtiff code it to a temporary file, and reads the coded bytes back. `raw`
// feeds our decoder and `path` feeds libtiff's, so both work on the same G4 data. The file has to
// outlive the benchmarks; `main` deletes it.
const G4Page& g4_page() {
  static const G4Page page = [] {
    G4Page p;
    // Rows are padded to whole bytes; 2480 pixels take exactly 310.
    const std::uint32_t row_bytes = (p.width + 7) / 8;
    Bytes img(row_bytes * p.height, 0);
    std::mt19937 rng(9);
    for (std::uint32_t line = 200; line + 40 < p.height - 200; line += 50) {
      for (std::uint32_t x = 200; x + 30 < p.width - 200;) {
        // Blobs are 10 to 27 pixels wide and 20 to 35 high. That stays inside the 30 and 40 pixel
        // allowances of the loop conditions, and below the line step of 50, so lines do not
        // overlap.
        const std::uint32_t w = 10 + rng() % 18, h = 20 + rng() % 16;
        for (std::uint32_t y = line; y < line + h; ++y) {
          for (std::uint32_t xx = x; xx < x + w; ++xx) {
            // About one pixel in five is left white, which breaks up the runs. The leftmost pixel
            // is the high bit: xx = 10 sets 0x20 in byte 1.
            if ((rng() % 5) != 0) img[y * row_bytes + xx / 8] |= static_cast<std::uint8_t>(0x80 >> (xx % 8));
          }
        }
        x += w + 4 + (rng() % 6 == 0 ? 20 : 0);
      }
    }
    p.path = (std::filesystem::temp_directory_path() / ("filters_bench_" + std::to_string(getpid()) + ".tif")).string();
    TIFF* t = TIFFOpen(p.path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Zero bits are white, matching the zero-filled `img` in which set bits are ink.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Puts the whole page in strip 0. Both the raw read below and libtiff's benchmark read just
    // that strip, so a smaller value would give them only part of the page.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    for (std::uint32_t y = 0; y < p.height; ++y) TIFFWriteScanline(t, img.data() + y * row_bytes, y, 0);
    // Closing writes out the strip and the directory, so it must come before the file is opened
    // for reading.
    TIFFClose(t);
    t = TIFFOpen(p.path.c_str(), "r");
    p.raw.resize(TIFFRawStripSize(t, 0));
    // Reads the strip still coded, without decoding it, and trims the buffer to the count
    // returned.
    p.raw.resize(static_cast<std::size_t>(TIFFReadRawStrip(t, 0, p.raw.data(), static_cast<tmsize_t>(p.raw.size()))));
    TIFFClose(t);
    return p;
  }();
  return page;
}

void BM_CcittOurs(benchmark::State& state) {
  const G4Page& p = g4_page();
  pdf_kolim::CcittParams params;
  // In PDF's CCITT parameters a negative K means pure two-dimensional coding, which is Group 4.
  params.k = -1;
  params.columns = p.width;
  params.rows = p.height;
  for (auto _ : state) {
    auto r = pdf_kolim::decode_ccitt(p.raw, params);
    if (!r || r->rows != p.height) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r);
  }
  // One iteration is one page, so `items_per_second` reads as pages per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["coded_bytes"] = static_cast<double>(p.raw.size());
}

void BM_CcittLibtiff(benchmark::State& state) {
  const G4Page& p = g4_page();
  TIFF* t = TIFFOpen(p.path.c_str(), "r");
  // Room for the decoded strip, 310 * 3508 = 1,087,480 bytes, allocated once outside the timed
  // loop.
  Bytes out(TIFFStripSize(t));
  for (auto _ : state) {
    if (TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())) < 0) state.SkipWithError("libtiff");
    benchmark::DoNotOptimize(out);
  }
  TIFFClose(t);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // The flate benchmarks set only a byte rate and the CCITT ones only an item rate, so each
      // name ends up with a single figure.
      for (const char* key : {"bytes_per_second", "items_per_second"}) {
        auto it = run.counters.find(key);
        if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* input : {"content", "image"}) {
      // These keys must match the names registered in `main`. A benchmark that was filtered out
      // has no entry, `[]` then yields 0, and the test below skips its line. Since these are
      // rates, a ratio above 1 means ours is faster: 300 against 400 MB/s prints 0.750.
      double ours = rates_[std::string("flate_ours/") + input], zlib = rates_[std::string("flate_zlib/") + input];
      if (ours > 0 && zlib > 0)
        std::printf("flate %-8s ours %8.1f MB/s   zlib uncompress %8.1f MB/s   ratio %.3f\n", input, ours / 1e6,
                    zlib / 1e6, ours / zlib);
    }
    double ours = rates_["ccitt_g4_ours/a4_300dpi"], tiff = rates_["ccitt_g4_libtiff/a4_300dpi"];
    if (ours > 0 && tiff > 0)
      std::printf("ccitt g4 A4 page  ours %8.1f pages/s   libtiff %8.1f pages/s   ratio %.3f\n", ours, tiff,
                  ours / tiff);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("flate_ours/content", BM_FlateOurs, &content_input());
  benchmark::RegisterBenchmark("flate_zlib/content", BM_FlateZlib, &content_input());
  benchmark::RegisterBenchmark("flate_ours/image", BM_FlateOurs, &image_input());
  benchmark::RegisterBenchmark("flate_zlib/image", BM_FlateZlib, &image_input());
  benchmark::RegisterBenchmark("ccitt_g4_ours/a4_300dpi", BM_CcittOurs);
  benchmark::RegisterBenchmark("ccitt_g4_libtiff/a4_300dpi", BM_CcittLibtiff);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Runs after the last benchmark, because libtiff's side opens the file by path.
  std::filesystem::remove(g4_page().path);
  return 0;
}
