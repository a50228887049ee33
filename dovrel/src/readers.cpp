#include "dovrel/convert.h"
#include "formats/doc/entry.h"

namespace dovrel {

// Each reader fills its row when it lands; an empty row keeps the front's
// "not built" refusal for its format.
const Readers& builtin_readers() {
  static const Readers kReaders = [] {
    Readers r;
    r.doc = read_doc;
    return r;
  }();
  return kReaders;
}

}  // namespace dovrel
