#pragma once
// Phonetic codes for fuzzy name matching: American Soundex, Refined
// Soundex, Double Metaphone, NYSIIS and Daitch-Mokotoff Soundex, with the
// codes of the Apache Commons Codec definitions.
//
// Every encoder takes ASCII letters (either case) and ignores any other
// byte; `keep_ascii_letters` makes such input from arbitrary text. Each
// runs in time linear in its input.
#include <string>
#include <string_view>
#include <vector>

namespace platform::phonetic {

// The ASCII letters of `text`, in order, case kept; every other byte
// (UTF-8 sequences included) dropped.
std::string keep_ascii_letters(std::string_view text);

// One letter and three digits (zero padded); H and W between letters of one
// code do not separate them. Empty input gives "".
std::string soundex(std::string_view letters);

// The first letter, then one digit per letter with runs of one code kept
// once; not cut to a length. Empty input gives "".
std::string refined_soundex(std::string_view letters);

// Both Double Metaphone keys, each at most `max_length` characters. The
// alternate key may hold a space where the reference writes one.
struct DoubleMetaphoneKeys {
  std::string primary;
  std::string alternate;
};
DoubleMetaphoneKeys double_metaphone(std::string_view letters, std::size_t max_length = 4);

// NYSIIS in its strict form (at most six characters).
std::string nysiis(std::string_view letters);

// Daitch-Mokotoff Soundex with branching: the distinct six-digit codes in
// the order their branches arise. Empty input gives {"000000"}.
std::vector<std::string> daitch_mokotoff(std::string_view letters);

}  // namespace platform::phonetic
