// Timing half of bench/pdf_structure_tree.py: writes a large tagged file and
// reads its structure tree, content map and ActualText index.
//
//   bench_pdf_structure_tree write PATH
//     writes 1,000 pages under a tree of 200,001 elements naming 400,000
//     MCIDs (a Document, one Sect per page, an H1 and 198 P per Sect; every
//     tenth P carries an /ActualText);
//   bench_pdf_structure_tree time PATH ROUNDS
//     prints "<best open+read seconds> <best read seconds> <pairs>": the
//     read is parse_structure_tree, build_structure_content_map and
//     build_actual_text_index on a freshly opened document.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"

using namespace pdf_kolim;

namespace {

constexpr std::uint32_t kPages = 1000;
constexpr std::uint32_t kParagraphsPerPage = 198;

// Objects: 1 catalog, 2 pages, 3 tree root, 4 Document, then per page the
// page, its Sect, its H1 and its paragraphs.
std::string tagged_file() {
  std::vector<std::string> bodies(5);
  const std::uint32_t per_page = 3 + kParagraphsPerPage;
  auto page_id = [&](std::uint32_t p) { return 5 + p * per_page; };
  std::string page_kids, sect_kids;
  for (std::uint32_t p = 0; p < kPages; ++p) {
    const std::uint32_t page = page_id(p), sect = page + 1, h1 = page + 2;
    page_kids += fmt::format("{} 0 R ", page);
    sect_kids += fmt::format("{} 0 R ", sect);
    bodies.resize(page + per_page);
    bodies[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents " + std::to_string(p) + " >>";
    std::string kids = fmt::format("{} 0 R ", h1);
    bodies[h1] = fmt::format("<< /Type /StructElem /S /H1 /P {} 0 R /Pg {} 0 R /K [0 1 2 3] >>", sect, page);
    for (std::uint32_t i = 0; i < kParagraphsPerPage; ++i) {
      const std::uint32_t id = h1 + 1 + i;
      const std::uint32_t mcid = 4 + 2 * i;
      const std::string actual = i % 10 == 0 ? " /ActualText (paragraph)" : "";
      bodies[id] = fmt::format("<< /Type /StructElem /S /P /P {} 0 R /Pg {} 0 R{} /K [{} {}] >>", sect, page, actual,
                               mcid, mcid + 1);
      kids += fmt::format("{} 0 R ", id);
    }
    bodies[sect] = fmt::format("<< /Type /StructElem /S /Sect /P 4 0 R /K [{}] >>", kids);
  }
  bodies[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /MarkInfo << /Marked true >> >>";
  bodies[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", page_kids, kPages);
  bodies[3] = "<< /Type /StructTreeRoot /K [4 0 R] >>";
  bodies[4] = fmt::format("<< /Type /StructElem /S /Document /P 3 0 R /K [{}] >>", sect_kids);

  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::uint64_t> offsets(bodies.size(), 0);
  for (std::size_t id = 1; id < bodies.size(); ++id) {
    offsets[id] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", id, bodies[id]);
  }
  const std::uint64_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size());
  for (std::size_t id = 1; id < bodies.size(); ++id) out += fmt::format("{:010} 00000 n \n", offsets[id]);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", bodies.size(), xref);
  return out;
}

struct Read {
  std::size_t pairs = 0;
  double read_seconds = 0;
};

Read read_structure(PdfDocument& doc) {
  const double start = bench::now();
  auto parsed = parse_structure_tree(doc, StructParseBudget{});
  if (!parsed || !*parsed) {
    std::fprintf(stderr, "no structure tree\n");
    std::exit(1);
  }
  auto map = build_structure_content_map(**parsed);
  auto index = build_actual_text_index(**parsed);
  Read r;
  r.read_seconds = bench::now() - start;
  for (const auto& [page, entries] : map) r.pairs += entries.size();
  if (index.covered_keys.empty()) std::exit(1);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "write") {
    std::ofstream(argv[2], std::ios::binary) << tagged_file();
    return 0;
  }
  if (mode != "time" || argc < 4) {
    std::fprintf(stderr, "usage: %s write PATH | time PATH ROUNDS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int rounds = std::max(1, std::atoi(argv[3]));
  double best_total = 1e30, best_read = 1e30;
  std::size_t pairs = 0;
  for (int round = 0; round < rounds; ++round) {
    const double start = bench::now();
    auto doc = PdfDocument::from_bytes(bytes);
    if (!doc) {
      std::fprintf(stderr, "%s\n", doc.error().display().c_str());
      return 1;
    }
    Read r = read_structure(**doc);
    best_total = std::min(best_total, bench::now() - start);
    best_read = std::min(best_read, r.read_seconds);
    pairs = r.pairs;
  }
  std::printf("%.6f %.6f %zu\n", best_total, best_read, pairs);
  return 0;
}
