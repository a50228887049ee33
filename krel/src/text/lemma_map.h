#pragma once
// A lemma mapping (surface form -> lemma) for the scoring pipelines: built
// once from a caller's dict, read-only afterwards and shared by reference
// count. Keys hash under the process's random SipHash key.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/siphash.h"

namespace krel {

using LemmaMap = std::unordered_map<std::string, std::string, platform::ProcessStringHash, std::equal_to<>>;
using SharedLemmaMap = std::shared_ptr<const LemmaMap>;

// The lemma of `word`, or nullptr.
inline const std::string* find_lemma(const LemmaMap& map, std::string_view word) {
  const auto it = map.find(word);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace krel
