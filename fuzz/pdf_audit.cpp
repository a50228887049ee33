// Fuzz target: the PDF pre-open audit, with the real limits and with small
// ones that reach the ceiling and budget paths on small inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "documents/pdf_audit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace krel::documents;
  (void)audit_pdf_bytes(input, true);
  (void)audit_pdf_bytes(input, false);
  (void)audit_pdf_bytes(input, true, AuditLimits{64, 200});
  (void)has_name_token(input, "A85");
  (void)has_name_token(input, "");
  return 0;
}
