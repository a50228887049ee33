#pragma once
// Opening and parsing generated tagged files in the structure tests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "document_test_files.h"
#include "pdf_kolim/structure.h"
#include "tagged_pdf.h"

namespace pdf_kolim::testing {

// The parse of `file` with no limits; a failed open or parse fails the test.
inline std::optional<StructTree> parse_tagged(const TaggedPdf& file, const StructParseBudget& budget = {}) {
  auto doc = open_bytes(file.build());
  if (!doc) return std::nullopt;
  auto parsed = parse_structure_tree(*doc, budget);
  if (!parsed) {
    ADD_FAILURE() << parsed.error().display();
    return std::nullopt;
  }
  return std::move(*parsed);
}

// A file whose root /K names object 100 and whose other objects the caller
// adds.
inline TaggedPdf tagged_with_root(std::string root_k, std::uint32_t pages = 1) {
  TaggedPdf f;
  f.pages = pages;
  f.catalog_entries = "/StructTreeRoot 99 0 R";
  f.add(99, "<< /Type /StructTreeRoot /K " + root_k + " >>");
  return f;
}

inline const StructElem& elem_at(const StructElem& parent, std::size_t i) {
  const StructElem* e = parent.kids.at(i).element();
  if (!e) throw std::runtime_error("child is not an element");
  return *e;
}

inline const MarkedContentRef& mcr_at(const StructElem& parent, std::size_t i) {
  const MarkedContentRef* m = parent.kids.at(i).marked_content();
  if (!m) throw std::runtime_error("child is not a content reference");
  return *m;
}

// Number of element levels below and including `elem`, without recursion.
inline std::size_t element_depth(const StructElem& elem) {
  std::size_t depth = 0;
  std::vector<std::pair<const StructElem*, std::size_t>> stack{{&elem, 1}};
  while (!stack.empty()) {
    auto [e, d] = stack.back();
    stack.pop_back();
    depth = std::max(depth, d);
    for (const StructChild& c : e->kids)
      if (const StructElem* sub = c.element()) stack.push_back({sub, d + 1});
  }
  return depth;
}

}  // namespace pdf_kolim::testing
