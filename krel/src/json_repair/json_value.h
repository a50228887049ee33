#pragma once
// The JSON value of the repair (platform/json) under the names the repair
// code uses.
#include "platform/json/strict_reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace krel {

using platform::json::dumps_value;
using platform::json::insert_member;
using platform::json::json_string_escape;
using platform::json::JsonArray;
using platform::json::JsonKind;
using platform::json::JsonMember;
using platform::json::JsonObject;
using platform::json::JsonObjectBuilder;
using platform::json::JsonValue;

}  // namespace krel
