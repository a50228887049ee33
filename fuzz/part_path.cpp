// Package part paths: the input is a source part name and a reference,
// split at the first newline. A resolved path is well-formed UTF-8 and never
// climbs out of the package: when the source has no "." or ".." segments
// the result has none, and it never starts with "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "package/paths.h"
#include "platform/utf8.h"

namespace {
bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view seg = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (seg == "." || seg == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view source = nl == std::string_view::npos ? std::string_view() : input.substr(0, nl);
  const std::string_view reference = nl == std::string_view::npos ? input : input.substr(nl + 1);
  auto r = dovrel::resolve_part_path(source, reference);
  (void)dovrel::percent_decode_segment(reference);
  if (!r) {
    if (!r.error().display().starts_with("malformed document: percent-encoded ")) std::abort();
    return 0;
  }
  if (r->fragment && !platform::utf8::is_valid(*r->fragment)) std::abort();
  const bool plain_source = platform::utf8::is_valid(source) && !has_dot_segment(source) && !source.starts_with('/');
  // With nothing left of the reference after its fragment and query, the
  // result is the source itself; otherwise it is built from clean segments.
  std::string_view rest = reference.substr(0, reference.find('#'));
  rest = rest.substr(0, rest.find('?'));
  if (plain_source && !rest.empty()) {
    if (!platform::utf8::is_valid(r->path) || r->path.starts_with('/') || has_dot_segment(r->path)) std::abort();
  }
  return 0;
}
