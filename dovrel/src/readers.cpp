#include "dovrel/convert.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format.
const Readers& builtin_readers() {
  static constexpr Readers kReaders{};
  return kReaders;
}

}  // namespace dovrel
