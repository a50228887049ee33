// Embedded font programs, timed in one run:
//
//   bench_pdf_font_programs cmap [rounds]
//     parse_truetype_cmap on DejaVuSans.ttf and every FontFile2 program of
//     the PDF fixtures, beside FreeType opening the same bytes and walking
//     its charmap (FT_Get_First_Char / FT_Get_Next_Char). Prints a table and
//     the ratio per program (above 1: we are faster).
//   bench_pdf_font_programs cff <rounds> <file>...
//     parse_cff_encoding plus read_cff_code_to_gid on each file; prints
//     "bytes", "seconds" (best round, per pass over all files) and "calls".
//     bench/pdf_font_programs.py drives it beside python3-fonttools.
//   bench_pdf_font_programs extract <pdf> <dir>
//     writes the decoded FontFile, FontFile2 and FontFile3 programs of a PDF
//     as <dir>/<object number>.bin, for the Python benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/cff_encoding.h"
#include "pdf_kolim/fonts/truetype_cmap.h"

namespace {

using pdf_kolim::Object;
using pdf_kolim::ObjectRef;
using pdf_kolim::PdfDocument;

struct Program {
  std::string label;
  std::string bytes;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Fn>
double best_seconds(int rounds, std::size_t repeat, Fn&& fn) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < repeat; ++k) fn();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, s / static_cast<double>(repeat));
  }
  return best;
}

// The decoded programs named by /FontFile, /FontFile2 or /FontFile3 of the
// font descriptors of one PDF, with their object numbers.
std::vector<std::pair<std::uint32_t, std::string>> pdf_font_programs(const std::filesystem::path& pdf,
                                                                      std::string_view only_key = {}) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  auto doc = PdfDocument::open(pdf);
  if (!doc) return out;
  std::vector<std::uint32_t> numbers;
  for (const auto& [number, entry] : (*doc)->xref()) numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  for (std::uint32_t number : numbers) {
    auto object = (*doc)->load_object(ObjectRef(number, 0));
    if (!object || !object->dict()) continue;
    for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
      if (!only_key.empty() && key != only_key) continue;
      const Object* value = object->dict()->get(key);
      if (!value || !value->as_reference()) continue;
      const ObjectRef ref = *value->as_reference();
      auto stream = (*doc)->load_object(ref);
      if (!stream) continue;
      auto bytes = (*doc)->decode_stream(*stream, ref.id, ref.gen);
      if (!bytes || bytes->empty()) continue;
      out.emplace_back(ref.id, std::string(bytes->begin(), bytes->end()));
    }
  }
  return out;
}

// FreeType's side: open the face and walk the selected charmap (the first
// one when FreeType selects none).
std::size_t freetype_walk(FT_Library library, const std::string& bytes) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         0, &face))
    return 0;
  if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  std::size_t n = 0;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) ++n;
  FT_Done_Face(face);
  return n;
}

int run_cmap(int rounds) {
  std::vector<Program> programs;
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (std::filesystem::exists(dejavu)) programs.push_back({"DejaVuSans.ttf", read_file(dejavu)});
  const std::filesystem::path fixtures = std::filesystem::path(KREL_SOURCE_DIR) / ".." / "shared" / "fixtures" / "pdf";
  std::vector<std::filesystem::path> pdfs;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures))
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  std::sort(pdfs.begin(), pdfs.end());
  for (const auto& pdf : pdfs) {
    for (auto& [number, bytes] : pdf_font_programs(pdf, "FontFile2"))
      programs.push_back({pdf.filename().string().substr(0, 3) + " obj " + std::to_string(number), std::move(bytes)});
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return 1;
  std::printf("%-16s %9s %8s %12s %12s %7s\n", "program", "bytes", "glyphs", "ours us", "FreeType us", "ratio");
  double ours_total = 0, peer_total = 0;
  for (const Program& p : programs) {
    // Each timing pass parses at least 4 MB so that scheduling noise stays small.
    const std::size_t repeat = std::max<std::size_t>(1, 4'000'000 / std::max<std::size_t>(p.bytes.size(), 1));
    std::size_t sink = 0;
    const double ours = best_seconds(rounds, repeat, [&] {
      auto cmap = pdf_kolim::parse_truetype_cmap(p.bytes);
      sink += cmap ? cmap->glyph_to_unicode.size() : 0;
    });
    const double peer = best_seconds(rounds, repeat, [&] { sink += freetype_walk(library, p.bytes); });
    auto cmap = pdf_kolim::parse_truetype_cmap(p.bytes);
    std::printf("%-16s %9zu %8zu %12.2f %12.2f %6.2fx%s\n", p.label.c_str(), p.bytes.size(),
                cmap ? cmap->glyph_to_unicode.size() : 0, ours * 1e6, peer * 1e6, peer / ours,
                cmap ? "" : "  (no cmap)");
    ours_total += ours;
    peer_total += peer;
    if (sink == 42) std::puts("");
  }
  std::printf("%-16s %9s %8s %12.2f %12.2f %6.2fx\n", "all", "", "", ours_total * 1e6, peer_total * 1e6,
              peer_total / ours_total);
  FT_Done_FreeType(library);
  return 0;
}

int run_cff(int rounds, int argc, char** argv) {
  std::vector<std::string> programs;
  std::size_t bytes = 0;
  for (int i = 0; i < argc; ++i) {
    programs.push_back(read_file(argv[i]));
    bytes += programs.back().size();
  }
  const pdf_kolim::FontEncoding win_ansi = pdf_kolim::font_encoding::Standard{"WinAnsiEncoding"};
  const std::unordered_map<std::uint8_t, std::string> differences = {{27, "ff"}, {28, "fi"}};
  // Each round reads at least 8 MB so that scheduling noise stays small.
  const std::size_t repeat = std::max<std::size_t>(1, 8'000'000 / std::max<std::size_t>(bytes, 1));
  std::size_t sink = 0;
  const double s = best_seconds(rounds, repeat, [&] {
    for (const std::string& p : programs) {
      auto encoding = pdf_kolim::parse_cff_encoding(p);
      auto gids = pdf_kolim::read_cff_code_to_gid(p, win_ansi, differences);
      sink += (encoding ? encoding->size() : 0) + (gids ? gids->size() : 0);
    }
  });
  std::printf("bytes %zu\nseconds %.9f\ncalls %zu\nentries %zu\n", bytes, s, programs.size(),
              sink / (static_cast<std::size_t>(rounds) * repeat));
  return 0;
}

int run_extract(const char* pdf, const char* dir) {
  std::filesystem::create_directories(dir);
  for (auto& [number, bytes] : pdf_font_programs(pdf)) {
    std::ofstream(std::filesystem::path(dir) / (std::to_string(number) + ".bin"), std::ios::binary) << bytes;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "cmap") return run_cmap(argc > 2 ? std::atoi(argv[2]) : 5);
  if (mode == "cff" && argc > 3) return run_cff(std::atoi(argv[2]), argc - 3, argv + 3);
  if (mode == "extract" && argc == 4) return run_extract(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s cmap [rounds] | cff <rounds> <file>... | extract <pdf> <dir>\n", argv[0]);
  return 2;
}
