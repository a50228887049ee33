/*
 * Scans the text once, stopping at the first byte that is neither digit nor comma.
 */
#include "document/passes/digit_comma_list.h"

namespace pdf_kolim {

bool is_digit_comma_list(std::string_view text) {
  if (text.size() < 3 || text.front() == ',') return false;
  bool comma = false;
  for (const char c : text) {
    if (c == ',') {
      comma = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  // Digits alone, such as "123", get here and give false.
  return comma;
}

}  // namespace pdf_kolim
