#pragma once
// What stands inside one w:p: runs, breaks, hyperlinks, bookmarks, fields,
// note references, math and drawings, gathered as inline runs split by the
// block content (display math, chart text, text boxes) a paragraph may hold.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "formats/docx/context.h"

namespace dovrel::docx {

// Fields nest no deeper than this; deeper ones read as their result text.
inline constexpr std::size_t kMaxFieldNesting = 32;

struct InlineSegment {
  std::vector<Inline> inlines;  // never empty
};
struct BlockSegment {
  std::vector<Block> blocks;
};
using ContentSegment = std::variant<InlineSegment, BlockSegment>;

struct OpenField {
  std::string instruction;
  bool result_started = false;
  std::vector<Inline> result;
};

struct ParagraphContent {
  ParagraphContent(DocxContext& context, StyleFlags base) : context(context), base(base) {}

  DocxContext& context;
  StyleFlags base;
  std::vector<ContentSegment> segments;
  std::vector<Inline> run;
  std::vector<OpenField> fields;
  std::size_t ignored_fields = 0;  // begun past kMaxFieldNesting and not yet ended
};

DocResult<void> read_paragraph_content(const XmlElement& element, ParagraphContent& content);
void push_inline(ParagraphContent& content, Inline inline_value);
void push_blocks(ParagraphContent& content, std::vector<Block> blocks);
std::vector<ContentSegment> finish_paragraph_content(ParagraphContent& content);

struct SplitSegments {
  std::vector<Inline> inlines;
  std::vector<Block> blocks;
};
SplitSegments split_segments(std::vector<ContentSegment> segments);
std::vector<Block> segments_to_blocks(std::vector<ContentSegment> segments);

// One w:drawing, w:pict or w:object inside a run.
DocResult<void> read_docx_drawing(ParagraphContent& content, const XmlElement& graphic);

}  // namespace dovrel::docx
