// The keyword search of object reading against std::string_view::find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/keyword_search.h"

namespace pdf_kolim::document_detail {
namespace {

void expect_same_as_find(std::string_view hay, std::string_view needle) {
  // Starts run to two past the end of hay, so starts at and beyond its length are compared as
  // well, where find gives npos for these non-empty needles.
  for (std::size_t from = 0; from <= hay.size() + 2; ++from)
    ASSERT_EQ(find_keyword(hay, needle, from), hay.find(needle, from))
        << "hay '" << hay << "' needle '" << needle << "' from " << from;
}

TEST(KeywordSearch, AgreesWithFindAtEveryStart) {
  const std::vector<std::string> hays = {
      "", "j", "obj", "endobj", "ndobj", "endob", "endobjendobj", "enendobj", "endoendobjj", "jjjjjjobjjj",
      "1 0 obj << >> endobj", "stream\njjj endstream\nendobj\n", std::string("x\0endobj\0y", 11),
  };
  for (const std::string& hay : hays)
    for (std::string_view needle : {"endobj", "obj", "j", "trailer"}) expect_same_as_find(hay, needle);
}

TEST(KeywordSearch, KeywordAtEveryPosition) {
  // Decoys end in the searched byte or hold the keyword's first bytes.
  for (std::string_view needle : {"endobj", "obj"}) {
    // The last start is 40 minus the needle's length, 34 for "endobj" and 37 for "obj", so the
    // keyword also gets to end exactly on the last byte.
    for (std::size_t at = 0; at + needle.size() <= 40; ++at) {
      std::string hay(40, 'j');
      // Puts an 'e' at 0, 3, ..., 39; the keyword then overwrites part of this pattern.
      for (std::size_t i = 0; i < hay.size(); i += 3) hay[i] = 'e';
      hay.replace(at, needle.size(), needle);
      expect_same_as_find(hay, needle);
    }
  }
}

}  // namespace
}  // namespace pdf_kolim::document_detail
