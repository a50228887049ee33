#include "dovrel/convert.h"
#include "formats/csv/reader.h"
#include "formats/doc/entry.h"
#include "formats/docx/entry.h"
#include "formats/epub/reader.h"
#include "formats/odf/context.h"
#include "formats/ppt/entry.h"
#include "formats/pptx/entry.h"
#include "formats/rtf/reader.h"
#include "formats/sheet/dispatch.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format. Rows follow the order of `Readers`.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{
      .doc = read_doc,
      .docx = read_docx,
      .odf = &odf::read_odf,
      .ppt = read_ppt,
      .pptx = read_pptx,
      .rtf = &read_rtf,
      .epub = read_epub,
      .spreadsheet = &read_spreadsheet,
      .csv = &read_csv_entry,
      .csv_markdown = &csv_to_markdown_entry,
      .spreadsheet_markdown = &spreadsheet_to_markdown,
      .pdf = {},
  };
  return kReaders;
}

}  // namespace dovrel
