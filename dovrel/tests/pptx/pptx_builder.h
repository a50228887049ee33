#pragma once
// Writes PPTX packages for tests: slides from their shape-tree XML, with
// optional layouts, notes, slide-list entries and extra parts.
#include <string>
#include <vector>

namespace dovrel::testing {

inline constexpr const char* kPptxNamespaces =
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

struct PptxSlide {
  std::string shapes;     // children of p:spTree
  std::string notes;      // children of the notes p:spTree; empty: no notes part
  std::string layout;     // children of the layout p:spTree; empty: no layout
  std::vector<std::string> extra_rels;  // whole <Relationship .../> elements
  std::string raw_part;  // when set, the whole slide part instead of `shapes`
};

struct PptxDeck {
  std::vector<PptxSlide> slides;
  // Slide numbers (1-based) in slide-list order; empty lists each once.
  std::vector<std::size_t> order;
  std::string default_text_style;  // children of p:defaultTextStyle
  std::vector<std::pair<std::string, std::string>> extra_parts;
  bool empty_slide_list = false;
};

// A shape: `ph` is the p:ph element (empty for none), `paragraphs` the a:p elements.
std::string pptx_shape(std::string_view ph, std::string_view paragraphs, std::string_view list_style = {});
// A paragraph of one run.
std::string pptx_paragraph(std::string_view text, std::string_view properties = {});

std::string build_pptx(const PptxDeck& deck);

}  // namespace dovrel::testing
