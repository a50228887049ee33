#pragma once
// A tolerant XML pull tokenizer over bytes, built for damaged office parts.
//
// It reports start, empty and end tags, text, CDATA sections and entity or
// character references ("&name;", unresolved) one at a time; comments,
// processing instructions, the XML declaration and a document type
// declaration (with its internal subset) are skipped, so DTD entities are
// never expanded and nothing external is fetched. Namespace prefixes are
// resolved by the usual scope rules with an explicit stack (no recursion);
// each distinct namespace URI, as written, gets a small id.
//
// Tolerance: end-tag names are not compared with the open element (callers
// decide what a mismatch means); attributes that cannot be read are set
// aside as faults instead of failing the tag. Errors are kept for what
// cannot be tokenized at all: an end tag with no element open, an '&' that
// does not start a complete reference, markup cut off by the end of input.
// Names and texts are raw bytes; decoding them is the caller's business.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::xml {

enum class Token : std::uint8_t {
  StartTag,   // <a ...>
  EmptyTag,   // <a .../>
  EndTag,     // </a>
  Text,       // character data between markup and references, never empty
  CData,      // the content of <![CDATA[...]]>, possibly empty
  Reference,  // &name; (name() holds the text between '&' and ';')
  End,        // end of input
};

inline constexpr std::uint32_t kNoNamespace = 0xFFFFFFFFu;
// The ids of the two predefined prefixes.
inline constexpr std::uint32_t kXmlNamespaceId = 0;    // xml
inline constexpr std::uint32_t kXmlnsNamespaceId = 1;  // xmlns

struct Attribute {
  std::string_view name;        // as written, prefix included
  std::string_view local_name;  // after the prefix
  std::string_view raw_value;   // between the quotes; references not resolved
  std::uint32_t ns;             // namespace id, kNoNamespace without a prefix or for an unbound one
};

// An attribute the tokenizer could not read; it is left out of attributes().
struct AttributeFault {
  enum class Kind : std::uint8_t { NoName, NoValue, UnquotedValue, UnclosedValue, Duplicate };
  Kind kind;
  std::size_t offset;     // of the attribute in the input
  std::string_view name;  // as written (may be empty)
  std::string describe() const;
};

struct Error {
  enum class Kind : std::uint8_t { Syntax, AttributeLimit };
  Kind kind = Kind::Syntax;
  std::size_t offset = 0;
  std::string message;
};

struct Options {
  // Attributes (namespace declarations and unreadable ones included) the
  // whole input may hold; one more is an AttributeLimit error, raised
  // before they are stored.
  std::uint64_t max_attributes = UINT64_MAX;
};

class PullReader {
 public:
  explicit PullReader(std::string_view input, Options options = {});
  PullReader(const PullReader&) = delete;
  PullReader& operator=(const PullReader&) = delete;

  // The next token, or the error that stops the reader (returned again by
  // every later call).
  std::expected<Token, Error> next();

  // StartTag, EmptyTag, EndTag: the tag name as written. Reference: the
  // reference's name.
  std::string_view name() const { return name_; }
  // StartTag, EmptyTag: the name after its prefix, and the element's
  // namespace id (the default namespace for an unprefixed name).
  std::string_view local_name() const { return local_name_; }
  std::uint32_t element_namespace() const { return element_ns_; }
  // StartTag, EmptyTag: the attributes in document order, namespace
  // declarations and unreadable ones left out; the unreadable ones.
  const std::vector<Attribute>& attributes() const { return attributes_; }
  const std::vector<AttributeFault>& attribute_faults() const { return faults_; }
  // Text, CData: the raw bytes.
  std::string_view text() const { return text_; }
  // Byte offset of the current token.
  std::size_t offset() const { return token_offset_; }
  // Elements open after the current token.
  std::size_t depth() const { return depth_ - (pending_pop_ ? 1 : 0); }

  // The namespace id bound to `prefix` (empty: the default namespace) in the
  // scope of the current tag, its own declarations included.
  std::uint32_t lookup_prefix(std::string_view prefix) const;
  // The URI of an id, as written; ids count up from 0 in order of first
  // appearance (0 and 1 are the predefined xml and xmlns namespaces).
  std::string_view namespace_uri(std::uint32_t id) const { return uris_[id]; }
  std::size_t namespace_count() const { return uris_.size(); }

 private:
  struct Binding {
    std::string_view prefix;
    std::uint32_t ns;
    std::uint32_t shadowed;  // index of the binding it hides, or kNone
    std::size_t depth;       // of the element that declared it
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::expected<Token, Error> fail(std::size_t offset, std::string message, Error::Kind kind = Error::Kind::Syntax);
  std::expected<Token, Error> next_general();
  std::expected<Token, Error> read_text();
  std::expected<std::optional<Token>, Error> read_markup();
  std::expected<Token, Error> read_start_tag();
  std::expected<Token, Error> read_end_tag();
  std::expected<Token, Error> read_reference();
  bool skip_doctype();
  bool skip_run(std::size_t& i) const;
  void bind(std::string_view prefix, std::string_view uri);
  void push_scope();
  void pop_scope();
  void unbind_closed();
  std::uint32_t intern_uri(std::string_view uri);
  std::uint32_t newest_binding(std::string_view prefix) const;
  std::uint32_t lookup_uncached(std::string_view prefix) const;
  std::uint32_t prefix_namespace(std::string_view prefix) const;
  void forget_lookups() { cached_ns_[0] = cached_ns_[1] = kNone; }
  std::size_t next_of(char c, std::size_t& cache);

  std::string_view input_;
  Options options_;
  std::size_t pos_ = 0;
  std::uint64_t attribute_count_ = 0;
  bool pending_pop_ = false;
  std::size_t next_lt_ = kUnknown;  // where the next '<' and '&' are, once searched
  std::size_t next_amp_ = kUnknown;
  std::optional<Error> error_;

  // The current token.
  std::size_t token_offset_ = 0;
  std::string_view name_;
  std::string_view local_name_;
  std::uint32_t element_ns_ = kNoNamespace;
  std::string_view text_;
  std::vector<Attribute> attributes_;
  std::vector<AttributeFault> faults_;
  static constexpr std::size_t kDirectCompare = 16;  // beyond, repeats are found by hashing
  std::unordered_set<std::string_view> seen_names_;

  // Namespace scopes: the open elements, every binding in force (innermost
  // last), the newest binding per prefix, and the URI table.
  std::size_t depth_ = 0;
  std::vector<Binding> bindings_;
  static constexpr std::size_t kLinearEntries = 32;
  bool indexed_ = false;  // newest_ holds the newest binding of every prefix
  std::unordered_map<std::string_view, std::uint32_t> newest_;
  std::uint32_t default_ns_ = kNoNamespace;
  std::vector<std::string_view> uris_;
  std::unordered_map<std::string_view, std::uint32_t> uri_ids_;  // filled past kLinearEntries URIs
  // Two-entry lookup cache, cleared whenever a binding changes: parts mix
  // two prefixes tag by tag (p: and a:, w: and wp:), which one entry misses.
  mutable std::string_view cached_prefix_[2];
  mutable std::uint32_t cached_ns_[2] = {kNone, kNone};
  mutable unsigned cache_next_ = 0;  // the entry the next miss replaces
};

}  // namespace platform::xml
