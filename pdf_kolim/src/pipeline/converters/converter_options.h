#pragma once
// The switches of one page conversion, built from the caller's conversion
// options and read by the converter and the table renderer.
namespace pdf_kolim {

struct ConverterOptions {
  // false: the body size is 12 without looking at the spans and no heading
  // comes from font size or numbering.
  bool heading_detection = true;
  // true: a span of white space only may still open bold.
  bool bold_blank_spans = false;
  // Keeps the text's own white space and horizontal offsets between lines.
  bool preserve_layout = false;
  // false: spans marked as artifacts are left out.
  bool include_artifacts = true;
  // Runs the line-end hyphenation repair near the end of post-processing.
  bool repair_hyphenation = true;
};

}  // namespace pdf_kolim
