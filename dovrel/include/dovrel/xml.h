#pragma once
// The parsed form of one XML part (an OOXML or ODF part, an EPUB document,
// an embedded drawing) and the queries readers run over it. Names compare
// as namespace URI plus local name, so prefixes never matter, and Strict
// OOXML parts answer to the transitional URIs.
#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovrel/error.h"
#include "platform/shared_bytes.h"
#include "platform/short_equal.h"

namespace dovrel {

inline constexpr std::string_view kMarkupCompatibilityNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Equal texts, for names (nearly all are under 16 bytes).
inline bool same_name(std::string_view a, std::string_view b) { return platform::same_bytes(a, b); }

// A namespace URI, shared by every element and attribute of one part that
// is in it; empty for "no namespace".
class XmlNamespace {
 public:
  XmlNamespace() = default;
  explicit XmlNamespace(std::string uri) : uri_(std::make_shared<const std::string>(std::move(uri))) {}
  // A namespace over text that lives for the whole process (the table of
  // common URIs): copies share no count, so building and dropping trees
  // in it costs no atomic traffic.
  static XmlNamespace of_static(const std::string& uri) {
    XmlNamespace ns;
    ns.uri_ = std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), &uri);
    return ns;
  }
  bool has_value() const { return uri_ != nullptr; }
  std::string_view uri() const { return uri_ ? std::string_view(*uri_) : std::string_view(); }
  // True when there is a namespace and it is `uri`.
  bool is(std::string_view uri) const { return uri_ && *uri_ == uri; }
  // True when both hold the very same text (not merely equal texts).
  bool shares_text_with(const XmlNamespace& other) const { return uri_ && uri_ == other.uri_; }
  friend bool operator==(const XmlNamespace& a, const XmlNamespace& b) {
    return a.has_value() == b.has_value() && a.uri() == b.uri();
  }

 private:
  std::shared_ptr<const std::string> uri_;
};

// Text in a tree: in a parsed tree a view into the storage its document
// node owns, in a tree built in code its own heap copy. Reads like a
// std::string_view.
class XmlString {
 public:
  XmlString() = default;
  explicit XmlString(std::string_view text) { assign(text); }
  explicit XmlString(const std::string& text) { assign(text); }
  explicit XmlString(const char* text) { assign(std::string_view(text)); }
  XmlString(const XmlString& other) { copy_from(other); }
  XmlString(XmlString&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
    other.data_ = "";
    other.size_ = 0;
    other.owned_ = false;
  }
  XmlString& operator=(const XmlString& other) {
    if (this != &other) {
      release();
      copy_from(other);
    }
    return *this;
  }
  XmlString& operator=(XmlString&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      owned_ = other.owned_;
      other.data_ = "";
      other.size_ = 0;
      other.owned_ = false;
    }
    return *this;
  }
  XmlString& operator=(std::string_view text) {
    XmlString copy(text);
    return *this = std::move(copy);
  }
  XmlString& operator=(const std::string& text) { return *this = std::string_view(text); }
  XmlString& operator=(const char* text) { return *this = std::string_view(text); }
  ~XmlString() { release(); }

  // A view of text that outlives this string (the parsed document's storage).
  static XmlString view_of(std::string_view text) {
    XmlString s;
    s.data_ = text.data();
    s.size_ = text.size();
    return s;
  }

  std::string_view view() const { return {data_, static_cast<std::size_t>(size_)}; }
  operator std::string_view() const { return view(); }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char operator[](std::size_t i) const { return data_[i]; }
  char front() const { return data_[0]; }
  char back() const { return data_[size_ - 1]; }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool starts_with(char c) const { return view().starts_with(c); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }
  bool ends_with(char c) const { return view().ends_with(c); }
  std::size_t find(std::string_view s, std::size_t pos = 0) const { return view().find(s, pos); }
  std::size_t find(char c, std::size_t pos = 0) const { return view().find(c, pos); }
  std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  friend bool operator==(const XmlString& a, const XmlString& b) { return a.view() == b.view(); }
  friend bool operator==(const XmlString& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const XmlString& a, const XmlString& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const XmlString& a, std::string_view b) { return a.view() <=> b; }
  friend std::string operator+(std::string a, const XmlString& b) { return std::move(a.append(b.view())); }
  friend std::string operator+(const XmlString& a, std::string_view b) {
    std::string out(a.view());
    return std::move(out.append(b));
  }

 private:
  void assign(std::string_view text) {
    if (text.empty()) return;
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    data_ = copy;
    size_ = text.size();
    owned_ = true;
  }
  void copy_from(const XmlString& other) {
    if (other.owned_) {
      assign(other.view());
    } else {
      data_ = other.data_;
      size_ = other.size_;
    }
  }
  void release() noexcept {
    if (owned_) delete[] data_;
    data_ = "";
    size_ = 0;
    owned_ = false;
  }

  const char* data_ = "";
  std::uint64_t size_ : 63 = 0;
  std::uint64_t owned_ : 1 = 0;
};

// The items of an element (its attributes or its children) in one array:
// in a parsed tree borrowed from the document node's storage and never
// released item by item, in a tree built in code owned and grown on the
// heap. Changing a borrowed list first moves its items to an owned one.
template <class T>
class XmlList {
 public:
  XmlList() = default;
  XmlList(XmlList&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  XmlList& operator=(XmlList&& other) noexcept {
    if (this != &other) {
      destroy();
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = 0;
      other.capacity_ = 0;
    }
    return *this;
  }
  XmlList(const XmlList&) = delete;
  XmlList& operator=(const XmlList&) = delete;
  ~XmlList() { destroy(); }

  // Items that live in storage owned elsewhere for as long as this list.
  static XmlList borrowed(T* items, std::size_t count) {
    XmlList list;
    list.data_ = items;
    list.size_ = static_cast<std::uint32_t>(count);
    return list;
  }
  // True when this list destroys its items (they were built in code).
  bool owns_items() const { return capacity_ != 0; }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
  std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("xml list index");
    return data_[i];
  }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  operator std::span<const T>() const { return {data_, size_}; }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ >= capacity_) grow(size_ < 2 ? 4 : std::size_t{size_} * 2);  // full, or borrowed
    T* item = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *item;
  }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void reserve(std::size_t n) {
    if (n > capacity_ || !owns_items()) grow(std::max<std::size_t>({n, size_, 1}));
  }
  void clear() noexcept {
    if (owns_items()) std::destroy(data_, data_ + size_);
    else data_ = nullptr;
    size_ = 0;
  }

 private:
  // Moves the items to an owned array of `capacity` (at least size()).
  void grow(std::size_t capacity) {
    if (capacity > UINT32_MAX) throw std::length_error("xml list too long");
    T* fresh = std::allocator<T>().allocate(capacity);
    std::uninitialized_move(data_, data_ + size_, fresh);
    const std::uint32_t size = size_;
    destroy();
    data_ = fresh;
    size_ = size;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }
  void destroy() noexcept {
    if (owns_items()) {
      std::destroy(data_, data_ + size_);
      std::allocator<T>().deallocate(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // 0: borrowed (or empty)
};

struct XmlAttribute {
  XmlString local_name;  // without its prefix
  XmlString value;       // decoded
  XmlNamespace ns;       // none without a prefix or for an unbound one
};

// A qualified-name key: namespace URI and local name.
struct XmlName {
  std::string_view ns;
  std::string_view local;
};

class XmlNode;
class XmlNamedDescendants;
struct XmlStorage;

// An element. Move-only; destroying one never recurses, however deep the
// tree (trees built in code may be deeper than parsed ones). A parsed
// document node owns the storage of every name, text and item list below
// it, so elements of a parsed tree live as long as their document node, and
// are read-only: below the document node nothing is destroyed item by item,
// so a list grown there would never be released. The document node's own
// children may change.
class XmlElement {
  // Declared first so that it goes last: everything below may view into it.
  struct StorageDeleter {
    void operator()(XmlStorage* storage) const noexcept;
  };
  std::unique_ptr<XmlStorage, StorageDeleter> storage_;  // set on a parsed document node only
  friend struct XmlStorageAccess;

 public:
  XmlString local_name;               // without its prefix; empty for the document node
  XmlList<XmlAttribute> attributes;   // document order, namespace declarations left out
  XmlList<XmlNode> children;          // document order
  XmlNamespace ns;                    // none when the prefix or default namespace is unbound

  XmlElement();
  explicit XmlElement(std::string local_name, XmlNamespace ns = {});
  // Every field at once, for a builder that has them all in hand (no
  // default state to overwrite field by field).
  XmlElement(XmlString local_name, XmlList<XmlAttribute> attributes, XmlList<XmlNode> children,
             XmlNamespace ns) noexcept;
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(XmlElement&& other) noexcept;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement();

  // True when the element has a namespace equal to `ns` and its local name
  // is `local`; an element without a namespace never matches.
  // The local name is tested first: it is short and usually differs.
  bool matches(std::string_view ns, std::string_view local) const {
    return same_name(local_name, local) && this->ns.is(ns);
  }
  static bool name_eq(XmlName key, const XmlElement& element) { return element.matches(key.ns, key.local); }

  // The first direct child element that matches, or null.
  const XmlElement* child(std::string_view ns, std::string_view local) const;
  // Every matching element below this one (not itself), depth-first in
  // document order, walked lazily with an explicit stack.
  XmlNamedDescendants descendants_named(std::string_view ns, std::string_view local) const;
  // The first of descendants_named, or null.
  const XmlElement* find_descendant(std::string_view ns, std::string_view local) const;

  // The attribute with that namespace and local name; failing that, one
  // with that local name and no namespace.
  std::optional<std::string_view> attr(std::string_view ns, std::string_view local) const;
  // Exactly that namespace and local name.
  std::optional<std::string_view> attr_ns(std::string_view ns, std::string_view local) const;
  // That local name and no namespace.
  std::optional<std::string_view> attr_unqualified(std::string_view local) const;
  // That local name in any namespace.
  std::optional<std::string_view> attr_local(std::string_view local) const;

  // Every descendant text node, concatenated in document order.
  std::string text_content() const;

 private:
  void release_children() noexcept;
};

// A text node or an element.
class XmlNode {
 public:
  XmlNode(XmlString text) : value_(std::in_place_index<0>, std::move(text)) {}
  XmlNode(std::string text) : value_(std::in_place_index<0>, XmlString(text)) {}
  XmlNode(XmlElement&& element) : value_(std::in_place_index<1>, std::move(element)) {}
  // An element built in place from the arguments of one of its constructors.
  template <class... Args>
  explicit XmlNode(std::in_place_type_t<XmlElement>, Args&&... args)
      : value_(std::in_place_index<1>, std::forward<Args>(args)...) {}

  bool is_text() const { return value_.index() == 0; }
  bool is_element() const { return value_.index() == 1; }
  const XmlString* text() const { return std::get_if<0>(&value_); }
  XmlString* text() { return std::get_if<0>(&value_); }
  const XmlElement* element() const { return std::get_if<1>(&value_); }
  XmlElement* element() { return std::get_if<1>(&value_); }

 private:
  std::variant<XmlString, XmlElement> value_;
};

// Inline so that building and moving trees pays no call for the usual
// element: a moved-from, leaf or parsed element has nothing to release
// item by item.
inline XmlElement::XmlElement() = default;
inline XmlElement::XmlElement(XmlString local_name, XmlList<XmlAttribute> attributes, XmlList<XmlNode> children,
                              XmlNamespace ns) noexcept
    : local_name(std::move(local_name)),
      attributes(std::move(attributes)),
      children(std::move(children)),
      ns(std::move(ns)) {}
inline XmlElement::XmlElement(XmlElement&& other) noexcept = default;
inline XmlElement::~XmlElement() {
  if (children.owns_items()) release_children();
}

// The document-order walk below an element: each call yields the next node
// (text nodes too), null at the end.
class XmlDescendants {
 public:
  explicit XmlDescendants(const XmlElement& root);
  const XmlNode* next();

 private:
  std::vector<const XmlNode*> stack_;
};

// The elements below an element that match one name; see
// XmlElement::descendants_named.
class XmlNamedDescendants {
 public:
  class iterator {
   public:
    using value_type = XmlElement;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const XmlElement& operator*() const { return *current_; }
    const XmlElement* operator->() const { return current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.current_ == nullptr; }

   private:
    friend class XmlNamedDescendants;
    iterator(const XmlElement& root, XmlName name) : walk_(std::make_shared<XmlDescendants>(root)), name_(name) {
      advance();
    }
    void advance();
    std::shared_ptr<XmlDescendants> walk_;
    XmlName name_;
    const XmlElement* current_ = nullptr;
  };

  XmlNamedDescendants(const XmlElement& root, XmlName name) : root_(&root), name_(name) {}
  iterator begin() const { return iterator(*root_, name_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  const XmlElement* root_;
  XmlName name_;
};

// Parses the bytes of one part into its document node: an element with an
// empty local name whose children are the part's top-level nodes (the root
// element among them). The encoding comes from a byte-order mark or the
// declaration; unclosed and mismatched elements are repaired (with a
// warning); a declared DTD is skipped, so its entities stay literal. Fails
// with ResourceLimit (max_xml_depth, max_xml_nodes, max_xml_attributes) or
// with Malformed "unparseable xml: ..." for what cannot be tokenized.
DocResult<XmlElement> parse_xml(std::string_view data);

// Elements a reader never looks into, by name, and the names it looks up
// at any depth; see parse_xml_pruned.
struct XmlPruning {
  std::span<const XmlName> skip;
  std::span<const XmlName> wanted;
};

// parse_xml for a reader that needs little of a large part: elements named
// in `pruning.skip` are left out with all they hold, while the whole text is
// still tokenized, counted, limited and repaired as parse_xml does it.
// Nothing when a left-out subtree holds an element named in `wanted`: the
// caller then parses whole, so lookups by those names see the same tree.
DocResult<std::optional<XmlElement>> parse_xml_pruned(std::string_view data, const XmlPruning& pruning);

// The same over shared bytes: a tree over text that needs no decoding
// keeps a reference to the bytes instead of a copy of them.
DocResult<XmlElement> parse_xml(const platform::SharedBytes& data);
DocResult<std::optional<XmlElement>> parse_xml_pruned(const platform::SharedBytes& data, const XmlPruning& pruning);

// A Strict OOXML namespace URI ("http://purl.oclc.org/ooxml/<area>/<rest>")
// in its transitional form ("http://schemas.openxmlformats.org/<area>/2006/<rest>");
// any other URI unchanged.
std::string strict_to_transitional(std::string_view uri);

// The child of an mc:AlternateContent element to read: the first mc:Choice
// whose Requires names only namespaces in `understood` (or has no Requires),
// else the first mc:Fallback, else null.
const XmlElement* resolve_alternate_content(const XmlElement& element, std::span<const std::string_view> understood);

}  // namespace dovrel
