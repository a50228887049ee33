/*
 * Tells a text conversion whether to give up on a document, by looking for a security handler
 * without a file key once encryption setup has been tried.
 */
#include "document/conversion_access.h"

#include "document/resolve.h"
#include "platform/log.h"

namespace pdf_kolim {

bool conversion_locked(PdfDocument& doc) {
  (void)doc.init_encryption();
  auto security = lock_or_recover(doc.security_handler());
  return security->has_value() && !(*security)->file_key.has_value();
}

bool locked_for_conversion(PdfDocument& doc, std::string_view message) {
  if (!conversion_locked(doc)) return false;
  LOG_WARN(document_detail::kDocumentTarget, "{}", message);
  return true;
}

}  // namespace pdf_kolim
