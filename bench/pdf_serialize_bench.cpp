// Timing half of bench/pdf_serialize.py: writes generated content
// operations and the objects of PDF files back as PDF syntax.
//
//   bench_pdf_serialize ops <count> <content-out>   writes the content stream
//       for the peer, then prints "ops <count> <bytes> <best seconds>"
//   bench_pdf_serialize objects <file>...           prints
//       "objects <count> <bytes> <best seconds per pass>"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/serialize.h"

using namespace pdf_kolim;

namespace {

using bench::now;

struct Lcg : bench::Lcg {
  // Gives 0 to 599.999 in steps of 0.001, so a draw of 123456 becomes 123.456 and most numbers
  // have decimals to write.
  float coord() { return static_cast<float>(next() % 600000) / 1000.0f; }
};

// A page-like mix: text objects with fonts, matrices and kerned strings,
// filled rectangles under changing matrices and pattern colours, and an
// inline image now and then.
std::vector<Operator> generate(std::size_t count) {
  Lcg rng;
  std::vector<Operator> ops;
  ops.reserve(count);
  Dictionary image{{"W", 8}, {"H", 8}, {"BPC", 8}, {"CS", Object::name("G")}};
  // Each pass adds exactly one operator whichever case is drawn, so the result holds exactly count
  // of them.
  while (ops.size() < count) {
    switch (rng.next() % 6) {
      case 0: {
        op::ShowTextArray tj;
        // Two to six strings, each followed by an adjustment from 0 down to -299, so an array has
        // 4 to 12 elements.
        const int pieces = 2 + static_cast<int>(rng.next() % 5);
        for (int i = 0; i < pieces; ++i) {
          tj.elements.push_back(TextArrayElement::text(std::string("word") + std::to_string(rng.next() % 100)));
          tj.elements.push_back(TextArrayElement::adjustment(-static_cast<float>(rng.next() % 300)));
        }
        ops.emplace_back(std::move(tj));
        break;
      }
      case 1: ops.emplace_back(op::SetFont{"F" + std::to_string(rng.next() % 8), 8.0f + rng.next() % 10}); break;
      case 2: ops.emplace_back(op::ConcatMatrix{1, 0, 0, 1, rng.coord(), rng.coord()}); break;
      case 3: ops.emplace_back(op::Rectangle{rng.coord(), rng.coord(), rng.coord() / 10, rng.coord() / 10}); break;
      case 4: {
        // Dividing by 600 brings the coordinates into the colour range from 0 to just below 1.
        op::SetFillColorN scn{{rng.coord() / 600, rng.coord() / 600, rng.coord() / 600}, {}};
        if (rng.next() % 4 == 0) scn.pattern = std::string("P1");
        ops.emplace_back(std::move(scn));
        break;
      }
      default:
        // This case is drawn one time in six and the image one time in fifty within it, about one
        // operator in 300.
        if (rng.next() % 50 == 0) {
          // The 64 bytes match the image dictionary: 8 x 8 pixels with one 8-bit grey component.
          std::string data(64, '\0');
          for (auto& b : data) b = static_cast<char>('a' + rng.next() % 26);
          ops.push_back(Operator::inline_image(image, std::move(data)));
        } else {
          ops.emplace_back(op::SetTextMatrix{1, 0, 0, 1, rng.coord(), rng.coord()});
        }
    }
  }
  return ops;
}

int run_ops(std::size_t count, const char* path) {
  const auto ops = generate(count);
  std::string out;
  // This untimed pass produces the peer's file and the byte count, and it also grows the buffer
  // that the timed rounds reuse.
  for (const auto& o : ops) serialize_content_operations(out, o);
  // The temporary stream is closed at the end of this statement, so the file is written out before
  // the result line appears.
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  const std::size_t bytes = out.size();
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    out.clear();
    const double t0 = now();
    for (const auto& o : ops) serialize_content_operations(out, o);
    best = std::min(best, now() - t0);
  }
  std::printf("ops %zu %zu %.6f\n", ops.size(), bytes, best);
  return 0;
}

// Takes only the file names, as main has stepped past the mode word. The objects of all files are
// loaded into one list first, so that the timing covers neither file reading nor parsing.
int run_objects(int argc, char** argv) {
  std::vector<Object> objects;
  for (int i = 0; i < argc; ++i) {
    auto doc = PdfDocument::open(argv[i]);
    // A file that does not open is passed over, and the printed count covers only the objects that
    // were loaded.
    if (!doc) continue;
    if ((*doc)->is_locked()) (void)(*doc)->authenticate("openpassword");
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, entry] : (*doc)->xref())
      if (entry.in_use && number > 0) numbers.push_back(number);
    // Sorting fixes the order of the objects, whatever order the cross-reference table is walked
    // in.
    std::sort(numbers.begin(), numbers.end());
    for (auto n : numbers) {
      // An object held in an object stream has generation 0 by the PDF format, so the entry's own
      // generation is used only for the other kind.
      auto object = (*doc)->load_object(ObjectRef{n, (*doc)->xref().get(n)->entry_type == XrefEntryType::Compressed
                                                         ? std::uint16_t{0}
                                                         : (*doc)->xref().get(n)->generation});
      if (!object) continue;
      // A stream is measured by its dictionary, as the peer prints it.
      if (const auto* stream = object->as_stream())
        objects.emplace_back(stream->dict);
      else
        objects.push_back(std::move(*object));
    }
  }
  std::string out;
  std::size_t bytes = 0;
  double best = 1e9;
  // One pass over a few objects is too short to time well, so each round runs 50 and divides by
  // that number.
  constexpr int kPasses = 50;
  for (int round = 0; round < 5; ++round) {
    const double t0 = now();
    for (int pass = 0; pass < kPasses; ++pass) {
      // Starting again in each pass leaves the size of a single pass. The buffer is emptied for
      // each object, so the sizes have to be added up here.
      bytes = 0;
      for (const auto& o : objects) {
        out.clear();
        serialize_object(out, o);
        bytes += out.size();
      }
    }
    best = std::min(best, (now() - t0) / kPasses);
  }
  std::printf("objects %zu %zu %.9f\n", objects.size(), bytes, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A count that is not a number is read as 0 and gives an empty content file.
  if (argc >= 4 && std::string(argv[1]) == "ops") return run_ops(std::strtoull(argv[2], nullptr, 10), argv[3]);
  if (argc >= 3 && std::string(argv[1]) == "objects") return run_objects(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: bench_pdf_serialize ops <count> <out> | objects <file>...\n");
  return 2;
}
