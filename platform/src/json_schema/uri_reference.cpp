/*
 * Resolves a URI reference against a base by splitting both into parts, choosing each part from
 * one or the other and joining the result. split drops the fragment, so no result carries one.
 * Paths taken or merged from the reference go through remove_dot_segments, except when there is no
 * base.
 */
#include "platform/json_schema/uri_reference.h"

#include <cctype>
#include <optional>

namespace platform::json_schema {
namespace {

struct UriParts {
  // Absent and empty differ: "a?" has an empty query and gets its "?" back in compose, while "a"
  // has none.
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
};

std::optional<std::string_view> scheme_of(std::string_view u) {
  std::size_t i = 0;
  while (i < u.size() &&
         (std::isalnum(static_cast<unsigned char>(u[i])) || u[i] == '+' || u[i] == '-' || u[i] == '.'))
    ++i;
  // The scan stops at the first character a scheme cannot hold, so "a/b:c" has no scheme: it stops
  // at the slash.
  if (i > 0 && i < u.size() && u[i] == ':' && std::isalpha(static_cast<unsigned char>(u[0]))) return u.substr(0, i);
  return std::nullopt;
}

UriParts split(std::string_view u) {
  UriParts p;
  u = u.substr(0, u.find('#'));
  if ((p.scheme = scheme_of(u))) u.remove_prefix(p.scheme->size() + 1);
  if (u.starts_with("//")) {
    u.remove_prefix(2);
    const std::size_t end = u.find_first_of("/?");
    p.authority = u.substr(0, end);
    u = end == std::string_view::npos ? std::string_view() : u.substr(end);
  }
  const std::size_t q = u.find('?');
  p.path = u.substr(0, q);
  if (q != std::string_view::npos) p.query = u.substr(q + 1);
  return p;
}

std::string compose(const UriParts& p, std::string_view path) {
  std::string out;
  if (p.scheme) {
    out += *p.scheme;
    out += ':';
  }
  if (p.authority) {
    out += "//";
    out += *p.authority;
  }
  out += path;
  if (p.query) {
    out += '?';
    out += *p.query;
  }
  return out;
}

}  // namespace

std::string remove_dot_segments(std::string_view in) {
  std::string out;
  const auto drop_last_segment = [&out] {
    // Takes the slash along: "/a/b" becomes "/a", and text without a slash becomes empty.
    const std::size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
  };
  // For "/a/b/../c" the output grows to "/a/b", "/../" cuts it to "/a" and leaves "/c", and the
  // result is "/a/c".
  while (!in.empty()) {
    if (in.starts_with("../")) in.remove_prefix(3);
    else if (in.starts_with("./")) in.remove_prefix(2);
    else if (in.starts_with("/./")) in.remove_prefix(2);
    else if (in == "/.") in = "/";
    else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const std::size_t end = in.find('/', 1);
      out += in.substr(0, end);
      in = end == std::string_view::npos ? std::string_view() : in.substr(end);
    }
  }
  return out;
}

std::string resolve_uri_reference(std::string_view base, std::string_view ref) {
  const UriParts r = split(ref);
  if (r.scheme) return compose(r, remove_dot_segments(r.path));
  if (base.empty()) return std::string(ref.substr(0, ref.find('#')));
  UriParts t = split(base);
  if (r.authority) {
    t.authority = r.authority;
    t.query = r.query;
    return compose(t, remove_dot_segments(r.path));
  }
  if (r.path.empty()) {
    // An empty reference path keeps the base path, and the base query too unless the reference
    // brings its own.
    if (r.query) t.query = r.query;
    return compose(t, t.path);
  }
  t.query = r.query;
  if (r.path.starts_with('/')) return compose(t, remove_dot_segments(r.path));
  std::string merged;
  if (t.authority && t.path.empty()) {
    merged = "/";
  } else {
    const std::size_t slash = t.path.rfind('/');
    // The base's last segment is replaced: "/a/b" with "c" gives "/a/c".
    if (slash != std::string_view::npos) merged = t.path.substr(0, slash + 1);
  }
  merged += r.path;
  return compose(t, remove_dot_segments(merged));
}

}  // namespace platform::json_schema
