#include "dovrel/convert.h"
#include "formats/odf/context.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{
      .odf = &odf::read_odf,
  };
  return kReaders;
}

}  // namespace dovrel
