// Objects whose containers come from the per-thread block cache: parsed on
// one thread, copied, changed and dropped on others, they keep what the
// same text parses to on the main thread, and so do the objects built
// afterwards from the blocks they gave back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pdf_kolim/object.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

// A random object text: dictionaries with repeated and long keys, nested
// arrays and dictionaries, streams of no data, empty containers.
std::string random_object(std::mt19937& rng, int depth) {
  const int pick = depth > 4 ? static_cast<int>(rng() % 4) : static_cast<int>(rng() % 7);
  switch (pick) {
    case 0: return std::to_string(static_cast<int>(rng() % 2000) - 1000);
    case 1: return "/N" + std::to_string(rng() % 50);
    case 2: return std::to_string(rng() % 90) + " 0 R";
    case 3: return "(" + std::string(rng() % 40, 'a' + static_cast<char>(rng() % 26)) + ")";
    case 4: {
      std::string out = "[";
      for (unsigned i = 0, n = rng() % 12; i < n; ++i) out += random_object(rng, depth + 1) + " ";
      return out + "]";
    }
    default: {
      std::string out = "<<";
      for (unsigned i = 0, n = rng() % 14; i < n; ++i) {
        // Few distinct keys, so that later entries replace earlier ones.
        const unsigned k = rng() % 9;
        out += "/" + (k == 8 ? std::string(60, 'L') : "K" + std::to_string(k)) + " " + random_object(rng, depth + 1);
      }
      return out + ">>";
    }
  }
}

TEST(ObjectThreads, ObjectsBuiltAndDroppedOnOtherThreadsKeepTheirValues) {
  std::mt19937 rng(20261221);
  std::vector<std::string> texts;
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    texts.push_back(random_object(rng, 0));
    auto parsed = parse_pdf_object(texts.back());
    ASSERT_TRUE(parsed) << texts.back();
    expected.push_back(parsed->object.debug());
  }
  struct Case {
    const char* label;
    bool copy_and_change;  // copies are changed before the originals are dropped
  };
  const Case cases[] = {{"dropped as built", false}, {"copied and changed first", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Object> built(texts.size());
    std::thread builder([&] {
      for (std::size_t i = 0; i < texts.size(); ++i) built[i] = parse_pdf_object(texts[i])->object;
    });
    builder.join();
    std::vector<std::string> seen(texts.size());
    std::vector<std::string> rebuilt(texts.size());
    std::thread dropper([&] {
      for (std::size_t i = 0; i < built.size(); ++i) {
        seen[i] = built[i].debug();
        if (c.copy_and_change) {
          Object copy = built[i];
          if (Dictionary* d = copy.as_dictionary_mut()) d->set("Added", Object(1));
          if (Array* a = copy.as_array_mut()) a->push_back(Object::name("Added"));
        }
        built[i] = Object();
      }
      // New objects from the blocks just given back.
      for (std::size_t i = 0; i < texts.size(); ++i) rebuilt[i] = parse_pdf_object(texts[i])->object.debug();
    });
    dropper.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(seen[i], expected[i]) << texts[i];
      EXPECT_EQ(rebuilt[i], expected[i]) << texts[i];
    }
  }
}

}  // namespace
}  // namespace pdf_kolim
