/*
 * Turns a reference written inside one part into the entry name it points to. Resolution cuts off
 * fragment and query, stacks the source's folder segments unless the reference starts with "/",
 * then applies the reference's own segments to that stack and joins what is left. Percent-decoding
 * runs on single segments after the split, so a "/" that appears only by decoding can be told from
 * a written one.
 */
#include "package/paths.h"

#include <fmt/format.h>

#include <forward_list>
#include <vector>

#include "platform/utf8.h"

namespace dovrel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_segment(std::string_view segment) {
  if (segment.find('%') == std::string_view::npos) return platform::utf8::decode_lossy(segment);
  std::string bytes;
  bytes.reserve(segment.size());
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // Two characters must follow the "%", so "a%4" keeps its "%". Decoded bytes are not looked at
    // again: "%2541" gives "%41", not "A".
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int hi = hex_value(segment[i + 1]);
      const int lo = hex_value(segment[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(segment[i]);
  }
  // Read as UTF-8 only once all bytes are together, since one character may span several escapes,
  // as in "%C3%A9".
  return platform::utf8::decode_lossy(bytes);
}

DocResult<PartPath> resolve_part_path(std::string_view source, std::string_view reference) {
  PartPath out;
  // The "#" is cut first, so a "?" after it belongs to the fragment.
  if (const std::size_t hash = reference.find('#'); hash != std::string_view::npos) {
    out.fragment = percent_decode_segment(reference.substr(hash + 1));
    reference = reference.substr(0, hash);
  }
  if (const std::size_t query = reference.find('?'); query != std::string_view::npos)
    reference = reference.substr(0, query);
  // A reference such as "#a" points into the source part itself.
  if (reference.empty()) {
    out.path = std::string(source);
    return out;
  }

  // Segments view the source and the reference; only those that decode to
  // other bytes are kept as copies (a list never moves what it holds, and
  // an empty one allocates nothing).
  std::vector<std::string_view> segments;
  segments.reserve(8);
  std::forward_list<std::string> decoded_segments;
  auto split = [](std::string_view text, auto&& f) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = text.find('/', start);
      f(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (slash == std::string_view::npos) return;
      start = slash + 1;
    }
  };
  if (!reference.starts_with('/')) {
    // Drops the source's own name: "../media/a%20b.png" in "word/document.xml" starts from "word",
    // pops it and ends as "media/a b.png".
    const std::size_t last = source.rfind('/');
    if (last != std::string_view::npos)
      split(source.substr(0, last), [&](std::string_view piece) {
        if (!piece.empty()) segments.push_back(piece);
      });
  }
  std::optional<DocError> refused;
  split(reference, [&](std::string_view piece) {
    // The split cannot be stopped early, so after a refusal the remaining segments are ignored and
    // the first error is kept.
    if (refused || piece.empty() || piece == ".") return;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      return;
    }
    // Without '%', valid UTF-8 decodes to itself.
    const bool plain = piece.find('%') == std::string_view::npos && platform::utf8::is_valid(piece);
    const std::string_view decoded = plain ? piece : decoded_segments.emplace_front(percent_decode_segment(piece));
    if (decoded.find('/') != std::string_view::npos || decoded.find('\\') != std::string_view::npos)
      refused = DocError::malformed(fmt::format("percent-encoded separator in package reference segment {}", piece));
    else if (decoded == "." || decoded == "..")
      refused = DocError::malformed(fmt::format("percent-encoded traversal in package reference segment {}", piece));
    else
      segments.push_back(decoded);
  });
  if (refused) return std::unexpected(std::move(*refused));
  // One separator between neighbours: "media" and "a b.png" need 1 + 5 + 7 = 13 bytes.
  std::size_t length = segments.empty() ? 0 : segments.size() - 1;
  for (const std::string_view segment : segments) length += segment.size();
  out.path.reserve(length);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out.path += '/';
    out.path += segments[i];
  }
  return out;
}

}  // namespace dovrel
