#pragma once
// The caller's switches for turning a page into text.
namespace pdf_kolim {

struct ConversionOptions {
  // Detected tables are written as aligned text blocks and their spans are
  // not repeated as running text.
  bool extract_tables = true;
  // U+FB00..U+FB06 become their letters.
  bool expand_ligatures = false;
  // false: content marked as an artifact is left out.
  bool include_artifacts = true;
};

}  // namespace pdf_kolim
