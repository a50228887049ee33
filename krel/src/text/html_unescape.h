#pragma once
// The toolkit's names for the shared HTML character-reference decoder; the
// decoder lives in platform/ so the HTML converter decodes the same way.
#include "platform/html_unescape.h"
#include "text/text_result.h"

namespace krel {

using platform::html::apply_edits;
using platform::html::html_unescape_core;
using platform::html::html_unescape_edits;
using platform::html::html_unescape_unlimited;
using platform::html::IntMaxStrDigits;
using platform::html::TextEdit;

}  // namespace krel
