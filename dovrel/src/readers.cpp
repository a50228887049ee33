#include "dovrel/convert.h"
#include "formats/docx/entry.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{
      .docx = read_docx,
  };
  return kReaders;
}

}  // namespace dovrel
