#pragma once
// Package part paths: how a reference inside one part names another entry.
// Results never leave the package: ".." stops at the root, and segments
// that turn into a separator or a traversal step only after
// percent-decoding are refused.
#include <optional>
#include <string>
#include <string_view>

#include "dovrel/error.h"

namespace dovrel {

struct PartPath {
  std::string path;                     // the entry name, no leading "/"
  std::optional<std::string> fragment;  // percent-decoded text after the first "#"
};

// `source` is the part holding the reference ("" for package-level
// references). Fails only with Malformed for the refused segments.
DocResult<PartPath> resolve_part_path(std::string_view source, std::string_view reference);

// "%XX" with two hexadecimal digits becomes that byte (any other "%" stays);
// the bytes are then read as UTF-8, invalid sequences becoming U+FFFD.
std::string percent_decode_segment(std::string_view segment);

}  // namespace dovrel
