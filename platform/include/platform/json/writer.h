#pragma once
// The canonical JSON text of a value: byte for byte what Python's
// json.dumps(value, ensure_ascii=flag) writes with its default separators
// (", " between items, ": " after keys), members in stored order, NaN and
// the infinities as NaN / Infinity / -Infinity, floats as Python's repr.
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace platform::json {

// Appends the text of `value` to `out`. Written without recursion; cannot
// fail (except to allocate). `Missing` is written as "".
void dumps_value(std::string& out, const JsonValue& value, bool ensure_ascii);

// Appends `text` as a quoted JSON string (json.dumps of a str).
void json_string_escape(std::string& out, std::string_view text, bool ensure_ascii);

}  // namespace platform::json
