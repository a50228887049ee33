#include "document/conversion_access.h"

namespace pdf_kolim {

bool conversion_locked(PdfDocument& doc) {
  (void)doc.init_encryption();
  auto security = lock_or_recover(doc.security_handler());
  return security->has_value() && !(*security)->file_key.has_value();
}

}  // namespace pdf_kolim
