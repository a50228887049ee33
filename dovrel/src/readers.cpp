#include "dovrel/convert.h"
#include "formats/csv/reader.h"
#include "formats/rtf/reader.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{
      .rtf = &read_rtf,
      .csv = &read_csv_entry,
  };
  return kReaders;
}

}  // namespace dovrel
