#pragma once
// A broken invariant inside the converter (never an input condition). The
// conversion entry turns it into its internal-error result; nothing aborts.
#include <stdexcept>

namespace vornet {

class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace vornet
