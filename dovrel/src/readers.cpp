#include "dovrel/convert.h"
#include "formats/csv/reader.h"
#include "formats/docx/entry.h"
#include "formats/epub/reader.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format. Rows follow the order of `Readers`.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{
      .docx = read_docx,
      .epub = read_epub,
      .csv = &read_csv_entry,
  };
  return kReaders;
}

}  // namespace dovrel
