#include "pdf_kolim/document.h"

namespace pdf_kolim {

// The security handler is set up by the encryption layer; until that is
// wired in here, an encrypted document opens locked (no handler, no key)
// and its strings and streams stay as stored.
PdfResult<void> PdfDocument::init_encryption() { return {}; }

}  // namespace pdf_kolim
