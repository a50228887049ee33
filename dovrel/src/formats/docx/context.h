#pragma once
// What the DOCX content readers share while one document converts: the part
// being read with its relationships, the style and numbering tables, and
// the list counters and assets that carry across the body, tables, text
// boxes and notes.
#include <string>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "dovrel/xml.h"
#include "formats/docx/numbering.h"
#include "formats/docx/styles.h"
#include "package/archive.h"
#include "package/relationships.h"
#include "shared/assets.h"

namespace dovrel::docx {

struct DocxContext {
  std::string part_path;
  Package& package;
  const Relationships& relationships;
  StyleTable& styles;
  const NumberingTable& numbering;
  ListCounterMap& counters;
  AssetStore& assets;
};

// A container's children (w:body, a note, a table cell, a text box) as blocks.
DocResult<std::vector<Block>> read_docx_body(const XmlElement& container, DocxContext& context);

// At most one Table block.
DocResult<std::vector<Block>> read_docx_table(const XmlElement& table, DocxContext& context);

}  // namespace dovrel::docx
