#include "package/relationships_scan.h"

#include <algorithm>
#include <array>

#include "dovrel/xml.h"
#include "platform/ascii.h"

namespace dovrel {
namespace {

// Small enough that no element, node or attribute limit of the tree
// parser can be reached, so a part that scans would also have parsed.
constexpr std::size_t kMaxScannedBytes = 1u << 20;
constexpr std::size_t kMaxAttributes = 8;
// How far into a part the tree parser looks for an encoding label.
constexpr std::size_t kLabelWindow = 200;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Printable ASCII that needs no decoding inside a quoted value.
constexpr std::array<bool, 256> kPlainValueByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c <= 0x7E; ++c) t[c] = c != '<' && c != '&';
  return t;
}();

struct Cursor {
  std::string_view s;
  std::size_t i = 0;

  bool at_end() const { return i >= s.size(); }
  char peek() const { return i < s.size() ? s[i] : '\0'; }
  bool take(std::string_view lit) {
    if (s.size() - i < lit.size() || s.compare(i, lit.size(), lit) != 0) return false;
    i += lit.size();
    return true;
  }
  bool skip_space() {
    const std::size_t from = i;
    while (i < s.size() && space(s[i])) ++i;
    return i > from;
  }
  std::optional<std::string_view> name() {
    if (!name_start(peek())) return std::nullopt;
    const std::size_t from = i++;
    while (i < s.size() && name_char(s[i])) ++i;
    return s.substr(from, i - from);
  }
  // ="value" or ='value'.
  std::optional<std::string_view> value() {
    if (!take("=")) return std::nullopt;
    const char quote = peek();
    if (quote != '"' && quote != '\'') return std::nullopt;
    const std::size_t from = i + 1;
    const std::size_t close = s.find(quote, from);
    if (close == std::string_view::npos) return std::nullopt;
    // Branch-free over the value: most are long type URIs.
    bool plain = true;
    for (std::size_t k = from; k < close; ++k) plain &= kPlainValueByte[static_cast<unsigned char>(s[k])];
    if (!plain) return std::nullopt;
    i = close + 1;
    return s.substr(from, close - from);
  }
};

struct Attribute {
  std::string_view name, value;
};

// The attributes up to the tag's end; `empty` tells "/>" from ">".
std::optional<std::size_t> attributes(Cursor& c, std::array<Attribute, kMaxAttributes>& out, bool& empty) {
  std::size_t n = 0;
  for (;;) {
    const bool spaced = c.skip_space();
    if (c.take("/>")) {
      empty = true;
      return n;
    }
    if (c.take(">")) {
      empty = false;
      return n;
    }
    if (!spaced || n == kMaxAttributes) return std::nullopt;
    const auto name = c.name();
    if (!name) return std::nullopt;
    const auto value = c.value();
    if (!value) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k)
      if (out[k].name == *name) return std::nullopt;
    out[n++] = {*name, *value};
  }
}

// version="1.0", then optionally a UTF-8 encoding and standalone yes or no.
// `encoding_at` is where the encoding name was met.
bool declaration(Cursor& c, std::size_t& encoding_at) {
  if (!c.take("<?xml")) return true;
  std::string_view expected[] = {"version", "encoding", "standalone"};
  std::size_t next = 0;
  for (;;) {
    const bool spaced = c.skip_space();
    if (c.take("?>")) return next > 0;
    if (!spaced) return false;
    const auto name = c.name();
    if (!name) return false;
    while (next < 3 && expected[next] != *name) ++next;
    if (next == 3) return false;
    if (next == 1) encoding_at = c.i - name->size();
    const auto value = c.value();
    if (!value) return false;
    const bool fine = next == 0   ? *value == "1.0"
                      : next == 1 ? platform::ascii::iequal(*value, "UTF-8")
                                  : *value == "yes" || *value == "no";
    if (!fine) return false;
    ++next;
  }
}

std::optional<std::string_view> find(const std::array<Attribute, kMaxAttributes>& attrs, std::size_t n,
                                     std::string_view name) {
  for (std::size_t k = 0; k < n; ++k)
    if (attrs[k].name == name) return attrs[k].value;
  return std::nullopt;
}

}  // namespace

std::optional<Relationships> scan_plain_relationships(std::string_view part) {
  if (part.size() > kMaxScannedBytes) return std::nullopt;
  Cursor c{part};
  c.take("\xEF\xBB\xBF");
  std::size_t encoding_at = std::string_view::npos;
  if (!declaration(c, encoding_at)) return std::nullopt;
  // The tree parser takes an encoding label from anywhere in the head; one
  // written outside the declaration goes to it.
  if (part.substr(0, std::min<std::size_t>(part.size(), kLabelWindow)).find("encoding") != encoding_at)
    return std::nullopt;
  c.skip_space();
  std::array<Attribute, kMaxAttributes> attrs;
  bool empty = false;
  if (!c.take("<Relationships")) return std::nullopt;
  auto n = attributes(c, attrs, empty);
  if (!n || *n != 1 || attrs[0].name != "xmlns" || attrs[0].value != kRelationshipsNs) return std::nullopt;
  Relationships out;
  if (!empty) {
    for (;;) {
      c.skip_space();
      if (c.take("</Relationships")) {
        c.skip_space();
        if (!c.take(">")) return std::nullopt;
        break;
      }
      if (!c.take("<Relationship")) return std::nullopt;
      n = attributes(c, attrs, empty);
      if (!n || !empty) return std::nullopt;
      for (std::size_t k = 0; k < *n; ++k)
        if (attrs[k].name.starts_with("xmlns")) return std::nullopt;
      const auto id = find(attrs, *n, "Id");
      const auto target = find(attrs, *n, "Target");
      if (!id || !target) continue;
      const auto mode = find(attrs, *n, "TargetMode");
      Relationship r;
      r.target = std::string(*target);
      r.type = strict_to_transitional(find(attrs, *n, "Type").value_or(""));
      r.external = mode && platform::ascii::iequal(*mode, "External");
      out.insert_or_assign(std::string(*id), std::move(r));
    }
  }
  c.skip_space();
  if (!c.at_end()) return std::nullopt;
  return out;
}

}  // namespace dovrel
