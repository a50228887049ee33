#pragma once
// Objects and content operations written back as PDF syntax that the
// engine's own parser reads back into the same structure (reals rounded to
// six decimals). Dictionary keys are written in byte order, so the same
// content always gives the same bytes. The writers append to the caller's
// buffer and cannot fail.
#include <string>
#include <string_view>

#include "pdf_kolim/object.h"
#include "pdf_kolim/operator.h"

namespace pdf_kolim {

// null, true/false, decimal integers, reals in six-decimal fixed notation,
// strings, names, [a b], <</K1 v1/K2 v2>>, "N G R". A Stream is written as
// the placeholder "(stream)": neither its dictionary nor its data.
void serialize_object(std::string& out, const Object& object);

// Printable ASCII (space included) as a literal string with "(", ")" and
// backslash escaped; anything else as upper-case hex. Empty: "()".
void serialize_string(std::string& out, std::string_view bytes);

// "/" and the name. Bytes that would end or alter the name (white space,
// NUL and other controls, DEL, delimiters, "#") are written as #XX; other
// bytes, UTF-8 sequences and the raw bytes of non-UTF-8 names included, as
// they are, which is how the lexer reads them back unchanged.
void serialize_name(std::string& out, std::string_view name);

// One operation: its operands, its keyword and a final LF.
void serialize_content_operations(std::string& out, const Operator& operation);

}  // namespace pdf_kolim
