// The six phonetic encoders over arbitrary bytes, decoded lossily to UTF-8
// and filtered to ASCII letters as the Python functions do; checks the
// invariants of their results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/phonetic.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ph = platform::phonetic;
  const std::string text = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string letters = ph::keep_ascii_letters(text);
  const std::string sx = ph::soundex(letters);
  if (!(sx.empty() ? letters.empty() : sx.size() == 4)) std::abort();
  const std::string refined = ph::refined_soundex(letters);
  if (refined.size() > letters.size() + 1) std::abort();
  const auto dm = ph::double_metaphone(letters);
  if (dm.primary.size() > 4 || dm.alternate.size() > 4) std::abort();
  if (ph::nysiis(letters).size() > 6) std::abort();
  const auto codes = ph::daitch_mokotoff(letters);
  if (codes.empty()) std::abort();
  for (const auto& c : codes)
    if (c.size() != 6 || c.find_first_not_of("0123456789") != std::string::npos) std::abort();
  // The encoders ignore what is not an ASCII letter.
  if (ph::soundex(text) != sx || ph::daitch_mokotoff(text) != codes) std::abort();
  return 0;
}
