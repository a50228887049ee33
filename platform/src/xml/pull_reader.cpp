#include "platform/xml/pull_reader.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform::xml {
namespace {

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name quoted in a message: decoded, and cut when long.
std::string quoted_name(std::string_view name) {
  constexpr std::size_t kShown = 48;
  std::string shown = utf8::decode_lossy(name.substr(0, kShown));
  if (name.size() > kShown) shown += "...";
  return shown;
}

std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  if (from >= s.size()) return std::string_view::npos;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
}

// The '>' that closes a tag opened before `from`, skipping quoted runs.
std::size_t find_tag_end(std::string_view s, std::size_t from) {
  const std::size_t gt = find_byte(s, from, '>');
  if (gt == std::string_view::npos) return gt;
  // Fast path: no quote before the first '>'.
  const char* p = s.data() + from;
  const std::size_t span = gt - from;
  if (!std::memchr(p, '"', span) && !std::memchr(p, '\'', span)) return gt;
  std::size_t i = from;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      const std::size_t close = find_byte(s, i + 1, c);
      if (close == std::string_view::npos) return close;
      i = close + 1;
      continue;
    }
    ++i;
  }
  return std::string_view::npos;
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
  uris_ = {kXmlUri, kXmlnsUri};
  uri_ids_ = {{kXmlUri, kXmlNamespaceId}, {kXmlnsUri, kXmlnsNamespaceId}};
  bindings_ = {{"xml", kXmlNamespaceId, kNone}, {"xmlns", kXmlnsNamespaceId, kNone}};
  newest_ = {{"xml", 0}, {"xmlns", 1}};
}

std::expected<Token, Error> PullReader::fail(std::size_t offset, std::string message, Error::Kind kind) {
  error_ = Error{kind, offset, std::move(message)};
  return std::unexpected(*error_);
}

std::uint32_t PullReader::intern_uri(std::string_view uri) {
  auto [it, inserted] = uri_ids_.try_emplace(uri, static_cast<std::uint32_t>(uris_.size()));
  if (inserted) uris_.push_back(uri);
  return it->second;
}

void PullReader::bind(std::string_view prefix, std::string_view uri) {
  // The predefined prefixes keep their meaning.
  if (prefix == "xml" || prefix == "xmlns") return;
  // An empty URI unbinds the prefix (or the default namespace).
  const std::uint32_t ns = uri.empty() ? kNoNamespace : intern_uri(uri);
  auto [it, inserted] = newest_.try_emplace(prefix, kNone);
  const auto index = static_cast<std::uint32_t>(bindings_.size());
  bindings_.push_back({prefix, ns, it->second});
  it->second = index;
  if (prefix.empty()) default_ns_ = ns;
  cached_ns_ = kNone;
}

void PullReader::push_scope() { marks_.push_back(static_cast<std::uint32_t>(bindings_.size())); }

void PullReader::pop_scope() {
  const std::uint32_t mark = marks_.back();
  marks_.pop_back();
  if (bindings_.size() == mark) return;
  while (bindings_.size() > mark) {
    const Binding b = bindings_.back();
    bindings_.pop_back();
    if (b.shadowed == kNone) newest_.erase(b.prefix);
    else newest_[b.prefix] = b.shadowed;
    if (b.prefix.empty()) default_ns_ = b.shadowed == kNone ? kNoNamespace : bindings_[b.shadowed].ns;
  }
  cached_ns_ = kNone;
}

std::uint32_t PullReader::lookup_prefix(std::string_view prefix) const {
  if (prefix.empty()) return default_ns_;
  if (cached_ns_ != kNone && prefix == cached_prefix_) return cached_ns_;
  auto it = newest_.find(prefix);
  const std::uint32_t ns = it == newest_.end() ? kNoNamespace : bindings_[it->second].ns;
  // Only views into the input live long enough to be remembered.
  if (prefix.data() >= input_.data() && prefix.data() + prefix.size() <= input_.data() + input_.size()) {
    cached_prefix_ = prefix;
    cached_ns_ = ns;
  }
  return ns;
}

std::expected<Token, Error> PullReader::next() {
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
      auto t = read_markup();
      if (!t) return std::unexpected(std::move(t.error()));
      if (*t) return **t;
      continue;  // skipped markup: comments, declarations
    }
    if (c == '&') return read_reference();
    // Text runs to the next markup or reference.
    const std::size_t end = std::min(next_of('<', next_lt_), next_of('&', next_amp_));
    text_ = input_.substr(pos_, end - pos_);
    pos_ = end;
    return Token::Text;
  }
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
  const std::size_t gt = find_byte(input_, start + 2, '>');
  if (gt == std::string_view::npos)
    return fail(start, fmt::format("unexpected end of input inside an end tag opened at byte {}", start));
  std::string_view name = input_.substr(start + 2, gt - start - 2);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  if (marks_.empty())
    return fail(start, fmt::format("end tag </{}> at byte {} closes no open element", quoted_name(name), start));
  name_ = name;
  const std::size_t colon = name.rfind(':');
  local_name_ = colon == std::string_view::npos ? name : name.substr(colon + 1);
  pos_ = gt + 1;
  pop_scope();
  return Token::EndTag;
}

std::expected<Token, Error> PullReader::read_start_tag() {
  const std::size_t start = pos_;
  const std::size_t gt = find_tag_end(input_, start + 1);
  if (gt == std::string_view::npos)
    return fail(start, fmt::format("unexpected end of input inside a tag opened at byte {}", start));
  std::size_t body_end = gt;
  const bool empty = body_end > start + 1 && input_[body_end - 1] == '/';
  if (empty) --body_end;
  std::size_t name_end = start + 1;
  while (name_end < body_end && !is_space(input_[name_end])) ++name_end;
  if (name_end == start + 1) return fail(start, fmt::format("tag without a name at byte {}", start));
  name_ = input_.substr(start + 1, name_end - start - 1);
  pos_ = gt + 1;

  if (!parse_attributes(name_end, body_end))
    return fail(start, fmt::format("more than {} attributes", options_.max_attributes), Error::Kind::AttributeLimit);

  push_scope();
  // Declarations first: they apply to the tag's own names.
  for (const RawAttribute& a : raw_) {
    if (a.name == "xmlns") bind({}, a.value);
    else if (a.name.starts_with("xmlns:")) bind(a.name.substr(6), a.value);
  }
  const std::size_t colon = name_.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    element_ns_ = lookup_prefix(name_.substr(0, colon));
    local_name_ = name_.substr(colon + 1);
  } else {
    element_ns_ = default_ns_;
    local_name_ = name_;
  }
  attributes_.clear();
  for (const RawAttribute& a : raw_) {
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
    const std::size_t c = a.name.find(':');
    if (c != std::string_view::npos && c > 0)
      attributes_.push_back({a.name, a.name.substr(c + 1), a.value, lookup_prefix(a.name.substr(0, c))});
    else
      attributes_.push_back({a.name, a.name, a.value, kNoNamespace});
  }
  if (empty) pending_pop_ = true;
  return empty ? Token::EmptyTag : Token::StartTag;
}

// Splits the tag's body after its name into raw attributes and faults.
// False when the attribute budget runs out.
bool PullReader::parse_attributes(std::size_t i, std::size_t end) {
  raw_.clear();
  faults_.clear();
  seen_names_.clear();
  const std::string_view s = input_;
  auto charge = [&] { return ++attribute_count_ <= options_.max_attributes; };
  auto skip_to_space = [&](std::size_t k) {
    while (k < end && !is_space(s[k])) ++k;
    return k;
  };
  for (;;) {
    while (i < end && is_space(s[i])) ++i;
    if (i >= end) return true;
    const std::size_t at = i;
    if (!charge()) return false;
    if (s[i] == '"' || s[i] == '\'' || s[i] == '=') {
      faults_.push_back({AttributeFault::Kind::NoName, at, {}});
      i = skip_to_space(i + 1);
      continue;
    }
    while (i < end && !is_space(s[i]) && s[i] != '=') ++i;
    const std::string_view name = s.substr(at, i - at);
    while (i < end && is_space(s[i])) ++i;
    if (i >= end || s[i] != '=') {
      faults_.push_back({AttributeFault::Kind::NoValue, at, name});
      continue;
    }
    ++i;
    while (i < end && is_space(s[i])) ++i;
    if (i >= end || (s[i] != '"' && s[i] != '\'')) {
      faults_.push_back({AttributeFault::Kind::UnquotedValue, at, name});
      i = skip_to_space(i);
      continue;
    }
    const char quote = s[i];
    const void* close = std::memchr(s.data() + i + 1, quote, end - i - 1);
    if (!close) {
      faults_.push_back({AttributeFault::Kind::UnclosedValue, at, name});
      return true;
    }
    const auto close_at = static_cast<std::size_t>(static_cast<const char*>(close) - s.data());
    const std::string_view value = s.substr(i + 1, close_at - i - 1);
    i = close_at + 1;
    // A repeat of an earlier name is dropped; small tags compare directly.
    bool repeat = false;
    if (raw_.size() < 8) {
      for (const RawAttribute& r : raw_)
        if (r.name == name) repeat = true;
    } else {
      if (seen_names_.empty())
        for (const RawAttribute& r : raw_) seen_names_.insert(r.name);
      repeat = !seen_names_.insert(name).second;
    }
    if (repeat) {
      faults_.push_back({AttributeFault::Kind::Duplicate, at, name});
      continue;
    }
    raw_.push_back({name, value, at});
  }
}

}  // namespace platform::xml
