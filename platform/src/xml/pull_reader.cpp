#include "platform/xml/pull_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "platform/utf8.h"
#include "tag_scan.h"

// Marks a slow path kept out of line, so the fast path calling it needs no
// register set-up.
#if defined(__GNUC__)
#define KEEP_OUT_OF_LINE [[gnu::noinline]]
#else
#define KEEP_OUT_OF_LINE
#endif

namespace platform::xml {
namespace {

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

using tag_scan::kNameStop;
using tag_scan::kRunStop;
using tag_scan::tag_byte;

// A name quoted in a message: decoded, and cut when long.
std::string quoted_name(std::string_view name) {
  constexpr std::size_t kShown = 48;
  std::string shown = utf8::decode_lossy(name.substr(0, kShown));
  if (name.size() > kShown) shown += "...";
  return shown;
}

// Equal texts; prefixes are a few bytes, shorter than a call to compare them.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  if (from >= s.size()) return std::string_view::npos;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
}

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view upper) {
  if (s.size() - at < upper.size()) return false;
  for (std::size_t k = 0; k < upper.size(); ++k) {
    char c = s[at + k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[k]) return false;
  }
  return true;
}

}  // namespace

std::string AttributeFault::describe() const {
  const std::string shown = quoted_name(name);
  switch (kind) {
    case Kind::NoName: return fmt::format("attribute at byte {} has no name", offset);
    case Kind::NoValue: return fmt::format("attribute {} at byte {} has no value", shown, offset);
    case Kind::UnquotedValue: return fmt::format("value of attribute {} at byte {} is not quoted", shown, offset);
    case Kind::UnclosedValue:
      return fmt::format("value of attribute {} at byte {} has no closing quote", shown, offset);
    case Kind::Duplicate: return fmt::format("attribute {} at byte {} repeats an earlier one", shown, offset);
  }
  return "unreadable attribute";
}

PullReader::PullReader(std::string_view input, Options options) : input_(input), options_(options) {
  // Room for the few namespaces a part declares, so binding them does not
  // grow the lists step by step.
  uris_.reserve(8);
  bindings_.reserve(8);
  attributes_.reserve(16);
  uris_.push_back(kXmlUri);
  uris_.push_back(kXmlnsUri);
}

std::expected<Token, Error> PullReader::fail(std::size_t offset, std::string message, Error::Kind kind) {
  error_ = Error{kind, offset, std::move(message)};
  return std::unexpected(*error_);
}

// Few parts declare more than a handful of namespaces: short tables are
// searched in place, longer ones through a hash index built on the way.
std::uint32_t PullReader::intern_uri(std::string_view uri) {
  if (uri == kXmlUri) return kXmlNamespaceId;
  if (uri == kXmlnsUri) return kXmlnsNamespaceId;
  if (uri_ids_.empty()) {
    for (std::size_t i = 2; i < uris_.size(); ++i)
      if (uris_[i] == uri) return static_cast<std::uint32_t>(i);
    uris_.push_back(uri);
    if (uris_.size() > kLinearEntries)
      for (std::size_t i = 0; i < uris_.size(); ++i) uri_ids_.emplace(uris_[i], static_cast<std::uint32_t>(i));
    return static_cast<std::uint32_t>(uris_.size() - 1);
  }
  auto [it, inserted] = uri_ids_.try_emplace(uri, static_cast<std::uint32_t>(uris_.size()));
  if (inserted) uris_.push_back(uri);
  return it->second;
}

std::uint32_t PullReader::newest_binding(std::string_view prefix) const {
  if (!indexed_) {
    for (std::size_t i = bindings_.size(); i-- > 0;)
      if (bindings_[i].prefix == prefix) return static_cast<std::uint32_t>(i);
    return kNone;
  }
  auto it = newest_.find(prefix);
  return it == newest_.end() ? kNone : it->second;
}

void PullReader::bind(std::string_view prefix, std::string_view uri) {
  // The predefined prefixes keep their meaning.
  if (prefix == "xml" || prefix == "xmlns") return;
  // An empty URI unbinds the prefix (or the default namespace).
  const std::uint32_t ns = uri.empty() ? kNoNamespace : intern_uri(uri);
  const auto index = static_cast<std::uint32_t>(bindings_.size());
  bindings_.push_back({prefix, ns, newest_binding(prefix), depth_});
  if (indexed_) {
    newest_[prefix] = index;
  } else if (bindings_.size() > kLinearEntries) {
    indexed_ = true;
    for (std::size_t i = 0; i < bindings_.size(); ++i) newest_[bindings_[i].prefix] = static_cast<std::uint32_t>(i);
  }
  if (prefix.empty()) default_ns_ = ns;
  forget_lookups();
}

void PullReader::push_scope() { ++depth_; }

// Most elements declare nothing: closing them only counts down.
inline void PullReader::pop_scope() {
  --depth_;
  if (bindings_.empty() || bindings_.back().depth <= depth_) return;
  unbind_closed();
}

KEEP_OUT_OF_LINE void PullReader::unbind_closed() {
  bool changed = false;
  while (!bindings_.empty() && bindings_.back().depth > depth_) {
    const Binding b = bindings_.back();
    bindings_.pop_back();
    if (indexed_) {
      if (b.shadowed == kNone) newest_.erase(b.prefix);
      else newest_[b.prefix] = b.shadowed;
    }
    if (b.prefix.empty()) default_ns_ = b.shadowed == kNone ? kNoNamespace : bindings_[b.shadowed].ns;
    changed = true;
  }
  if (changed) forget_lookups();
}

std::uint32_t PullReader::lookup_prefix(std::string_view prefix) const {
  if (prefix.empty()) return default_ns_;
  return prefix_namespace(prefix);
}

std::uint32_t PullReader::lookup_uncached(std::string_view prefix) const {
  // The predefined prefixes are never rebound (see bind).
  if (prefix == "xml") return kXmlNamespaceId;
  if (prefix == "xmlns") return kXmlnsNamespaceId;
  const std::uint32_t binding = newest_binding(prefix);
  const std::uint32_t ns = binding == kNone ? kNoNamespace : bindings_[binding].ns;
  // Only views into the input live long enough to be remembered.
  if (prefix.data() >= input_.data() && prefix.data() + prefix.size() <= input_.data() + input_.size()) {
    cached_prefix_[cache_next_] = prefix;
    cached_ns_[cache_next_] = ns;
    cache_next_ ^= 1;
  }
  return ns;
}

// Tags and text are nearly every token: they go straight to their reader,
// and the calls they take need no saved registers. Everything else (an
// earlier error, markup, references, the end) takes the general way, which
// starts again from the same place.
std::expected<Token, Error> PullReader::next() {
  if (!error_) {
    if (pending_pop_) {
      pop_scope();
      pending_pop_ = false;
    }
    if (pos_ + 1 < input_.size()) {
      const char c = input_[pos_];
      if (c == '<') {
        const char d = input_[pos_ + 1];
        if (d == '/') {
          token_offset_ = pos_;
          return read_end_tag();
        }
        if (d != '?' && d != '!') {
          token_offset_ = pos_;
          return read_start_tag();
        }
      } else if (c != '&') {
        token_offset_ = pos_;
        return read_text();
      }
    }
  }
  return next_general();
}

KEEP_OUT_OF_LINE std::expected<Token, Error> PullReader::next_general() {
  if (error_) return std::unexpected(*error_);
  if (pending_pop_) {
    pop_scope();
    pending_pop_ = false;
  }
  for (;;) {
    if (pos_ >= input_.size()) {
      token_offset_ = input_.size();
      return Token::End;
    }
    token_offset_ = pos_;
    const char c = input_[pos_];
    if (c == '<') {
      // Tags skip the general markup dispatch.
      if (pos_ + 1 < input_.size()) {
        const char d = input_[pos_ + 1];
        if (d == '/') return read_end_tag();
        if (d != '?' && d != '!') return read_start_tag();
      }
      auto t = read_markup();
      if (!t) return std::unexpected(std::move(t.error()));
      if (*t) return **t;
      continue;  // skipped markup: comments, declarations
    }
    if (c == '&') return read_reference();
    return read_text();
  }
}

// Text runs to the next markup or reference.
KEEP_OUT_OF_LINE std::expected<Token, Error> PullReader::read_text() {
  const std::size_t end = std::min(next_of('<', next_lt_), next_of('&', next_amp_));
  text_ = input_.substr(pos_, end - pos_);
  pos_ = end;
  return Token::Text;
}

// The next position of `c` at or after pos_ (the input's size when there is
// none). The answer is kept: the position only moves forward, so every
// byte is searched once however the text is cut by references.
std::size_t PullReader::next_of(char c, std::size_t& cache) {
  if (cache == kUnknown || (cache < pos_)) {
    const std::size_t at = find_byte(input_, pos_, c);
    cache = at == std::string_view::npos ? input_.size() : at;
  }
  return cache;
}

std::expected<Token, Error> PullReader::read_reference() {
  const std::size_t start = pos_;
  std::size_t j = start + 1;
  while (j < input_.size()) {
    const char c = input_[j];
    if (c == ';' || c == '<' || c == '&' || is_space(c)) break;
    ++j;
  }
  if (j >= input_.size() || input_[j] != ';' || j == start + 1)
    return fail(start, fmt::format("'&' at byte {} does not start a complete reference", start));
  name_ = input_.substr(start + 1, j - start - 1);
  pos_ = j + 1;
  return Token::Reference;
}

// A token, nothing for skipped markup, or the error.
std::expected<std::optional<Token>, Error> PullReader::read_markup() {
  const std::size_t start = pos_;
  const std::size_t n = input_.size();
  if (start + 1 >= n) return fail(start, fmt::format("unexpected end of input after '<' at byte {}", start));
  const char c = input_[start + 1];
  if (c == '/') return read_end_tag();
  if (c == '?') {
    const std::size_t close = input_.find("?>", start + 2);
    if (close == std::string_view::npos)
      return fail(start, fmt::format("unexpected end of input inside a processing instruction opened at byte {}",
                                     start));
    pos_ = close + 2;
    return std::nullopt;
  }
  if (c == '!') {
    if (input_.substr(start).starts_with("<!--")) {
      const std::size_t close = input_.find("-->", start + 4);
      if (close == std::string_view::npos)
        return fail(start, fmt::format("unexpected end of input inside a comment opened at byte {}", start));
      pos_ = close + 3;
      return std::nullopt;
    }
    if (input_.substr(start).starts_with("<![CDATA[")) {
      const std::size_t close = input_.find("]]>", start + 9);
      if (close == std::string_view::npos)
        return fail(start, fmt::format("unexpected end of input inside a CDATA section opened at byte {}", start));
      text_ = input_.substr(start + 9, close - start - 9);
      pos_ = close + 3;
      return Token::CData;
    }
    if (starts_with_ci(input_, start + 2, "DOCTYPE")) {
      if (!skip_doctype())
        return fail(start, fmt::format("unexpected end of input inside a document type declaration opened at byte {}",
                                       start));
      return std::nullopt;
    }
    return fail(start, fmt::format("unknown markup declaration at byte {}", start));
  }
  return read_start_tag();
}

bool PullReader::skip_doctype() {
  const std::size_t n = input_.size();
  std::size_t i = pos_ + 9;
  int brackets = 0;
  while (i < n) {
    const char c = input_[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = find_byte(input_, i + 1, c);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == '<' && brackets > 0) {
      // Comments and processing instructions of the internal subset may
      // hold quotes and brackets of their own.
      std::string_view closer;
      if (input_.substr(i).starts_with("<!--")) closer = "-->";
      else if (input_.substr(i).starts_with("<?")) closer = "?>";
      if (!closer.empty()) {
        const std::size_t close = input_.find(closer, i + 2);
        if (close == std::string_view::npos) return false;
        i = close + closer.size();
        continue;
      }
    }
    if (c == '[') ++brackets;
    else if (c == ']' && brackets > 0) --brackets;
    else if (c == '>' && brackets == 0) {
      pos_ = i + 1;
      return true;
    }
    ++i;
  }
  return false;
}

std::expected<Token, Error> PullReader::read_end_tag() {
  const std::size_t start = pos_;
  const char* const end = input_.data() + input_.size();
  const char* const close = tag_scan::find_byte(input_.data() + start + 2, end, '>');
  const std::size_t gt = close == end ? std::string_view::npos : static_cast<std::size_t>(close - input_.data());
  if (gt == std::string_view::npos)
    return fail(start, fmt::format("unexpected end of input inside an end tag opened at byte {}", start));
  std::string_view name = input_.substr(start + 2, gt - start - 2);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  if (depth_ == 0)
    return fail(start, fmt::format("end tag </{}> at byte {} closes no open element", quoted_name(name), start));
  name_ = name;
  const std::size_t colon = name.rfind(':');
  local_name_ = colon == std::string_view::npos ? name : name.substr(colon + 1);
  pos_ = gt + 1;
  pop_scope();
  return Token::EndTag;
}

// Moves past a run of bytes up to white space, '>' or "/>", stepping over
// quoted stretches whole (a quote hides '>' from the tag's end). False when
// a quote is never closed.
bool PullReader::skip_run(std::size_t& i) const {
  const std::string_view s = input_;
  while (i < s.size()) {
    const char c = s[i];
    if (!tag_byte(c, kRunStop)) {
      ++i;
      continue;
    }
    if (is_space(c) || c == '>' || (c == '/' && i + 1 < s.size() && s[i + 1] == '>')) return true;
    if (c == '"' || c == '\'') {
      const std::size_t close = find_byte(s, i + 1, c);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    ++i;
  }
  return true;
}

// lookup_prefix for a prefix of a tag just read (never empty), with the
// cached answer checked in place.
inline std::uint32_t PullReader::prefix_namespace(std::string_view prefix) const {
  if (cached_ns_[0] != kNone && same_text(prefix, cached_prefix_[0])) return cached_ns_[0];
  if (cached_ns_[1] != kNone && same_text(prefix, cached_prefix_[1])) return cached_ns_[1];
  return lookup_uncached(prefix);
}

// One pass over a start or empty tag: the name, then each attribute, up to
// the '>' that is outside every quoted stretch. Attributes are kept as read;
// their namespaces are looked up once the tag's own declarations are bound.
std::expected<Token, Error> PullReader::read_start_tag() {
  const std::size_t start = pos_;
  const std::string_view s = input_;
  const std::size_t n = s.size();
  const char* const base = s.data();
  const char* const end = base + n;
  auto unclosed = [&] {
    return fail(start, fmt::format("unexpected end of input inside a tag opened at byte {}", start));
  };
  auto quote = [](char c) { return c == '"' || c == '\''; };
  auto lone_slash = [&](const char* p) { return *p == '/' && !(p + 1 < end && p[1] == '>'); };

  // The name: up to white space, '>' or "/>"; quoted stretches inside it
  // and a '/' on its own take the general run.
  tag_scan::NameEnd name_end = tag_scan::name_end(base + start + 1, end, kRunStop);
  std::size_t i = static_cast<std::size_t>(name_end.stop - base);
  if (name_end.stop < end && (quote(*name_end.stop) || lone_slash(name_end.stop))) {
    if (!skip_run(i)) return unclosed();
    const void* colon = std::memchr(base + start + 1, ':', i - start - 1);
    name_end.colon = static_cast<const char*>(colon);
  }
  if (i == start + 1) {
    if (i < n) return fail(start, fmt::format("tag without a name at byte {}", start));
    return unclosed();
  }
  name_ = std::string_view(base + start + 1, i - start - 1);
  const char* const name_colon = name_end.colon;

  faults_.clear();
  attributes_.clear();
  bool declarations = false;
  bool empty = false;
  for (;;) {
    while (i < n && is_space(s[i])) ++i;
    if (i >= n) return unclosed();
    const char c = s[i];
    if (c == '>') {
      ++i;
      break;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '>') {
      empty = true;
      i += 2;
      break;
    }
    if (++attribute_count_ > options_.max_attributes)
      return fail(start, fmt::format("more than {} attributes", options_.max_attributes), Error::Kind::AttributeLimit);
    const std::size_t at = i;
    if (c == '=' || quote(c)) {
      if (c == '=') ++i;
      if (!skip_run(i)) return unclosed();
      faults_.push_back({AttributeFault::Kind::NoName, at, {}});
      continue;
    }
    // The name runs to white space, '=', '>', a quote or "/>".
    tag_scan::NameEnd attr_end = tag_scan::name_end(base + i, end, kNameStop);
    while (attr_end.stop < end && lone_slash(attr_end.stop)) {
      const tag_scan::NameEnd more = tag_scan::name_end(attr_end.stop + 1, end, kNameStop);
      attr_end.stop = more.stop;
      if (!attr_end.colon) attr_end.colon = more.colon;
    }
    i = static_cast<std::size_t>(attr_end.stop - base);
    if (i < n && quote(s[i])) {
      // A quote inside a name: the whole run is unreadable.
      if (!skip_run(i)) return unclosed();
      faults_.push_back({AttributeFault::Kind::NoValue, at, s.substr(at, i - at)});
      continue;
    }
    const std::string_view name(base + at, i - at);
    std::size_t j = i;
    while (j < n && is_space(s[j])) ++j;
    if (j >= n || s[j] != '=') {
      faults_.push_back({AttributeFault::Kind::NoValue, at, name});
      continue;
    }
    ++j;
    while (j < n && is_space(s[j])) ++j;
    if (j >= n) return unclosed();
    if (!quote(s[j])) {
      i = j;
      if (!skip_run(i)) return unclosed();
      faults_.push_back({AttributeFault::Kind::UnquotedValue, at, name});
      continue;
    }
    const char* const close = tag_scan::find_byte(base + j + 1, end, s[j]);
    if (close == end) return unclosed();
    i = static_cast<std::size_t>(close - base) + 1;
    // A repeat of an earlier name is dropped; small tags compare directly.
    bool repeat = false;
    if (attributes_.size() < kDirectCompare) {
      for (const Attribute& r : attributes_)
        if (r.name == name) {
          repeat = true;
          break;
        }
    } else {
      if (attributes_.size() == kDirectCompare) {
        seen_names_.clear();
        for (const Attribute& r : attributes_) seen_names_.insert(r.name);
      }
      repeat = !seen_names_.insert(name).second;
    }
    if (repeat) {
      faults_.push_back({AttributeFault::Kind::Duplicate, at, name});
      continue;
    }
    if (name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':')) declarations = true;
    // The local name for now; the namespace once declarations are bound.
    const char* const colon = attr_end.colon;
    const char* const name_stop = base + at + name.size();
    const std::string_view local =
        colon && colon > base + at ? std::string_view(colon + 1, static_cast<std::size_t>(name_stop - (colon + 1))) : name;
    attributes_.push_back({name, local, std::string_view(base + j + 1, static_cast<std::size_t>(close - (base + j + 1))),
                           kNoNamespace});
  }
  pos_ = i;

  push_scope();
  // Declarations first: they apply to the tag's own names.
  if (declarations) {
    for (const Attribute& a : attributes_) {
      if (a.name == "xmlns") bind({}, a.raw_value);
      else if (a.name.starts_with("xmlns:")) bind(a.name.substr(6), a.raw_value);
    }
    std::erase_if(attributes_, [](const Attribute& a) { return a.name == "xmlns" || a.name.starts_with("xmlns:"); });
  }
  if (name_colon && name_colon > base + start + 1) {
    const std::size_t prefix = static_cast<std::size_t>(name_colon - (base + start + 1));
    element_ns_ = prefix_namespace(name_.substr(0, prefix));
    local_name_ = name_.substr(prefix + 1);
  } else {
    element_ns_ = default_ns_;
    local_name_ = name_;
  }
  for (Attribute& a : attributes_)
    if (a.local_name.size() != a.name.size())
      a.ns = prefix_namespace(a.name.substr(0, a.name.size() - a.local_name.size() - 1));
  if (empty) pending_pop_ = true;
  return empty ? Token::EmptyTag : Token::StartTag;
}

}  // namespace platform::xml
