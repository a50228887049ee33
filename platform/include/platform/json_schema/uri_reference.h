#pragma once
// URI references as schema identifiers use them: a reference resolved
// against a base URI, with "." and ".." path segments removed, so two
// spellings of one resource name it alike. Fragments are the caller's.
#include <string>
#include <string_view>

namespace platform::json_schema {

// `ref` against `base`. An empty base leaves a relative `ref` as written
// (there is nothing to resolve it against); an absolute one is normalised.
std::string resolve_uri_reference(std::string_view base, std::string_view ref);

// A path with its "." and ".." segments removed; ".." never climbs above
// the start of the path.
std::string remove_dot_segments(std::string_view path);

}  // namespace platform::json_schema
