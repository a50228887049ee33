// Timing helper of bench/pdf_fonts.py: per round, opens each PDF and reads
// its page tree (untimed), empties the process-wide font cache, then loads
// the fonts of every page and resolves codes 0-255 of simple fonts and every
// /W CID of Type0 fonts; prints "fonts N", "codes N" and the best round's
// "seconds S".
//   bench_pdf_fonts <rounds> <file>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/fonts/font_char_map.h"

namespace {

// A document with the /Resources of its pages, one entry per page that has them. They stay
// together because loading fonts from the resources needs the document. The unique_ptr keeps the
// document at one address while the vector of Opened grows.
struct Opened {
  std::unique_ptr<pdf_kolim::PdfDocument> doc;
  std::vector<pdf_kolim::Object> resources;
};

std::vector<Opened> open_all(const std::vector<std::string>& files) {
  std::vector<Opened> opened;
  for (const std::string& bytes : files) {
    auto doc = pdf_kolim::PdfDocument::from_bytes(bytes);
    // A file that does not open is left out, so it adds nothing to the counts.
    if (!doc) continue;
    (void)(*doc)->authenticate("openpassword");
    Opened o{std::move(*doc), {}};
    const std::uint64_t pages = o.doc->page_count_or_zero();
    for (std::uint64_t p = 0; p < pages; ++p) {
      auto page = o.doc->get_page(p);
      if (!page || !page->dict()) continue;
      // Stored by value, since the page object goes out of scope at the end of each pass.
      if (const pdf_kolim::Object* resources = page->dict()->get("Resources")) o.resources.push_back(*resources);
    }
    opened.push_back(std::move(o));
  }
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <rounds> <file>...\n", argv[0]);
    return 2;
  }
  // At least one round runs, even for 0 or a non-numeric argument; otherwise best would keep its
  // 1e30 start value.
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::size_t fonts = 0;
  std::size_t codes = 0;
  std::size_t text_bytes = 0;
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Opened> opened = open_all(files);
    // Cleared after opening and before the clock starts, so no round is served fonts cached by an
    // earlier one.
    pdf_kolim::process_font_cache().clear();
    // Reset each round, so the printed counts describe a single round.
    fonts = codes = text_bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (Opened& o : opened) {
      for (const pdf_kolim::Object& resources : o.resources) {
        auto loaded = pdf_kolim::load_resource_fonts(*o.doc, resources);
        if (!loaded) continue;
        for (const auto& [name, font] : *loaded) {
          // Counted per page entry, so a font used on three pages adds three.
          ++fonts;
          if (font->is_type0()) {
            // A Type0 font without widths counts as a font but adds no codes.
            if (!font->cid_widths) continue;
            for (const auto& [cid, w] : *font->cid_widths) {
              auto text = pdf_kolim::font_char_map(*font, cid);
              text_bytes += text ? text->size() : 0;
              ++codes;
            }
          } else {
            for (std::uint32_t code = 0; code < 256; ++code) {
              auto text = pdf_kolim::font_char_map(*font, code);
              // A code without text adds no bytes but still counts as a code: two simple fonts and
              // a Type0 font with 3 CIDs give 515 codes.
              text_bytes += text ? text->size() : 0;
              ++codes;
            }
          }
        }
      }
    }
    // Read before opened goes out of scope, so closing the documents is not timed.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("fonts %zu\ncodes %zu\ntext_bytes %zu\nseconds %.9f\n", fonts, codes, text_bytes, best);
  return 0;
}
