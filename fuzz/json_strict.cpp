// The strict JSON reader and the canonical writer over arbitrary bytes
// (decoded lossily to UTF-8, as the repair's input always is): whatever
// reads is written, read again and written again to the same text, with
// and without ensure_ascii; a copy writes the same; a read into an arena
// agrees with the heap read (outcome, end position, number flag, text); the
// reader never reads past the end and refuses nesting past its limit; the
// one-pass rewrite writes what the tree writer writes, or leaves the text
// to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/arena.h"
#include "platform/json/strict_reader.h"
#include "platform/json/strict_rewrite.h"
#include "platform/json/writer.h"
#include "platform/utf8.h"

namespace {

std::string dumps(const platform::json::JsonValue& v, bool ensure_ascii) {
  std::string out;
  platform::json::dumps_value(out, v, ensure_ascii);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::json;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  StrictJsonReader reader{text, skip_json_whitespace(text, 0)};
  auto value = parse_strict_json(reader);
  {
    JsonArena arena;
    StrictJsonReader in_arena{text, skip_json_whitespace(text, 0), 0, &arena};
    auto stored = parse_strict_json(in_arena);
    if (stored.has_value() != value.has_value() || in_arena.position != reader.position ||
        in_arena.odd_numbers != reader.odd_numbers)
      std::abort();
    if (stored && dumps(*stored, true) != dumps(*value, true)) std::abort();
  }
  {
    const bool whole = value && skip_json_whitespace(text, reader.position) == text.size();
    for (bool ensure_ascii : {true, false}) {
      std::string rewritten;
      switch (rewrite_strict_json(text, ensure_ascii, rewritten)) {
        case StrictRewrite::Written:
          if (!whole || rewritten != dumps(*value, ensure_ascii)) std::abort();
          break;
        case StrictRewrite::Declined:  // possibly before a fault further on
          if (!rewritten.empty()) std::abort();
          break;
        case StrictRewrite::NotStrict:
          if (whole || !rewritten.empty()) std::abort();
          break;
      }
    }
  }
  if (!value) return 0;
  if (reader.position > text.size() || reader.depth != 0) std::abort();
  for (bool ensure_ascii : {true, false}) {
    const std::string once = dumps(*value, ensure_ascii);
    StrictJsonReader again{once};
    auto reread = parse_strict_json(again);
    if (!reread || again.position != once.size()) std::abort();
    if (dumps(*reread, ensure_ascii) != once) std::abort();
  }
  const JsonValue copy = *value;
  if (dumps(copy, true) != dumps(*value, true)) std::abort();
  // The same value read at a character offset counts characters.
  auto at = strict_decode_at(text, 0);
  if (!at || dumps(at->value, true) != dumps(*value, true)) std::abort();
  return 0;
}
