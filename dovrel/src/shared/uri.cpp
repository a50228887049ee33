/*
 * Sorts link text into fragments, URLs and internal references. make_link_target passes only
 * external targets on to parse_link_target, which tests for a leading "#" and then for a scheme.
 * epub_link_target makes the same two tests, then resolves what is left against the chapter and
 * the book's set of documents.
 */
#include "shared/uri.h"

#include "package/paths.h"

namespace dovrel {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

LinkTarget fragment(std::string text) { return LinkTarget{LinkTarget::Kind::Fragment, std::move(text)}; }

}  // namespace

bool has_uri_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_letter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // A colon at index 1 followed by a slash or backslash marks a drive, so "C:/x" has no scheme
  // while "c:x" still counts as having one.
  const bool drive_path = colon == 1 && text.size() >= 3 && (text[2] == '/' || text[2] == '\\');
  return !drive_path;
}

LinkTarget parse_link_target(std::string_view text) {
  if (text.starts_with('#')) return fragment(std::string(text.substr(1)));
  if (has_uri_scheme(text)) return LinkTarget{LinkTarget::Kind::Url, std::string(text)};
  return LinkTarget{LinkTarget::Kind::Internal, std::string(text)};
}

LinkTarget make_link_target(bool external, std::string_view text) {
  if (!external) return LinkTarget{LinkTarget::Kind::Internal, std::string(text)};
  return parse_link_target(text);
}

std::optional<LinkTarget> epub_link_target(std::string_view chapter, const std::set<std::string, std::less<>>& documents,
                                           std::string_view href) {
  if (href.empty()) return std::nullopt;
  if (href.starts_with('#')) {
    const std::string name = percent_decode_segment(href.substr(1));
    // In "ch1.xhtml", "#n1" becomes "ch1.xhtml#n1", and a bare "#" names the chapter itself.
    return fragment(name.empty() ? std::string(chapter) : std::string(chapter) + "#" + name);
  }
  if (has_uri_scheme(href)) return LinkTarget{LinkTarget::Kind::Url, std::string(href)};
  if (auto resolved = resolve_part_path(chapter, href); resolved && documents.contains(resolved->path)) {
    if (resolved->fragment && !resolved->fragment->empty())
      return fragment(resolved->path + "#" + *resolved->fragment);
    return fragment(std::move(resolved->path));
  }
  // Reached when the path does not resolve or is not in `documents`; the href is kept unresolved.
  return LinkTarget{LinkTarget::Kind::Internal, std::string(href)};
}

}  // namespace dovrel
