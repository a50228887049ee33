/*
 * Counts the letters first so that one exact reservation holds the result, then copies them with
 * their case unchanged.
 */
#include "phonetic/ascii_letters.h"

#include "platform/phonetic.h"

namespace platform::phonetic {

std::string keep_ascii_letters(std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  for (char c : text) kept += detail::is_ascii_letter(c);
  out.reserve(kept);
  for (char c : text)
    if (detail::is_ascii_letter(c)) out.push_back(c);
  return out;
}

}  // namespace platform::phonetic
