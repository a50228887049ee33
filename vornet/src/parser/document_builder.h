#pragma once
// The parser's one pass over the source, as a template over what watches
// the elements go by: the check that rides along is called inline, not
// through a table, and a parse without one pays nothing for it.
#include <algorithm>
#include <array>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "parser/document.h"
#include "parser/name_table.h"
#include "parser/parse.h"
#include "parser/tokenizer.h"
#include "platform/log.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "text/tag_tests.h"
#include "vornet/limits.h"

namespace vornet {

// The observer of a parse that has none.
struct NoObserver {};

namespace builder_detail {

// Whether the bytes at `p` spell `name`; tag names are a few bytes, where
// a library compare costs more than the loop.
inline bool same_bytes(const char* p, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (p[i] != name[i]) return false;
  return true;
}

inline bool is_raw_text_name(std::string_view lower) {
  static constexpr std::array<std::string_view, 9> kRaw{"script", "style",    "textarea", "title",   "xmp",
                                                        "iframe", "noembed", "noframes", "noscript"};
  for (std::string_view r : kRaw)
    if (lower == r) return true;
  return false;
}

}  // namespace builder_detail

// Builds the arena in one pass. Children of open elements collect on one
// shared stack; an element's run moves to the document's child list when
// it closes, so every list is contiguous and each id is moved once.
template <class Observer>
class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::string source) {
    doc_.source_ = std::make_unique<const std::string>(std::move(source));
    start(*doc_.source_);
  }
  explicit DocumentBuilder(std::string_view borrowed, Observer* observer = nullptr) : observer_(observer) {
    start(borrowed);
  }

  std::expected<ParsedDocument, ParseError> run();

 private:
  void start(std::string_view source) {
    doc_.source_view_ = source;
    src_ = source;
    // Every node but the first text starts at a '<', so twice their count
    // bounds the nodes. Real pages make at most 1.6 nodes per '<': the
    // tables start at 1.5 and move once to the bound when a page needs it,
    // so that the tables of a 10 MB page stay within what a thread keeps.
    const std::size_t lt = bytes::count(src_, '<');
    node_bound_ = std::min(lt * 2 + 1, limits::max_html_nodes);
    const std::size_t nodes = std::min(lt + lt / 2 + 16, node_bound_);
    doc_.nodes_.reserve(nodes);
    node_room_ = std::min(doc_.nodes_.capacity(), limits::max_html_nodes);
    doc_.child_ids_.reserve(nodes);
  }

  // Room for `more` entries past the table's end: the bound at the first
  // move, so that a table moves at most once.
  template <class Table>
  [[gnu::always_inline]] void make_room(Table& table, std::size_t more) {
    if (table.capacity() - table.size() >= more) return;
    table.reserve(std::max(node_bound_, table.size() + more));
  }

  // first_pending indexes pending_, which holds fewer ids than nodes.
  struct Open {
    NodeId node;
    std::uint32_t name_id;
    std::uint32_t first_pending;
    std::uint8_t observed;  // the observer's answer for this element
  };

  // The steps of every node and tag are inlined into the main loop: a
  // call's frame costs as much as most of them.
  // `at` and `length` place the node's bytes in the source; an element's
  // length is its name's, kept with the name.
  [[gnu::always_inline]] inline bool add_node(NodeKind kind, std::size_t at, std::size_t length,
                                              std::uint32_t name_id = 0, std::size_t first_attribute = 0);
  [[gnu::always_inline]] bool add_text(std::size_t from, std::size_t to) {
    return from >= to || add_node(NodeKind::Text, from, to - from);
  }
  // A spelling seen before is answered inline from the cache below; others
  // go to the name table, and into the cache when `key` is not 0.
  [[gnu::always_inline]] inline std::uint32_t intern(std::string_view raw_name);
  std::uint32_t intern_in_table(std::string_view raw_name, std::uint64_t key, std::size_t slot);
  void close_down_to(std::size_t open_index);
  [[gnu::always_inline]] inline void close_innermost();
  // Handles the start tag at `lt`; returns where the scan goes on.
  [[gnu::always_inline]] inline std::expected<std::size_t, ParseError> start_tag(std::size_t lt);
  [[gnu::always_inline]] inline std::size_t end_tag(std::size_t lt);
  ParseError node_limit() const;

  ParsedDocument doc_;
  Observer* observer_ = nullptr;
  std::string_view src_;
  std::size_t node_bound_ = 0;
  // The node table's size and its capacity capped at the node limit, kept
  // here for the test every node makes.
  std::size_t node_count_ = 0;
  std::size_t node_room_ = 0;
  // doc_.attributes_.size() as of the last start tag, which every text
  // and comment node records without the vector's division.
  std::size_t attribute_count_ = 0;
  std::vector<Open> open_;
  // Children of the open elements, innermost last: the first pending_count_
  // entries of pending_, which only grows, so that adding one is a store
  // and closing an element is a count, not vector calls.
  std::vector<NodeId> pending_;
  std::size_t pending_count_ = 0;
  // Per name id: how many elements of that name are open. An end tag
  // searches the open stack only when one is, and then closes every
  // element it passed, so the searches cost no more than the closes.
  std::vector<std::uint32_t> open_count_;
  NameTable names_;
  // Names of up to seven bytes by their bytes as written (length in the
  // top byte, so never 0), direct-mapped: a page repeats a few spellings.
  std::array<std::uint64_t, 256> spelled_keys_{};
  std::array<std::uint32_t, 256> spelled_ids_{};
};

template <class Observer>
ParseError DocumentBuilder<Observer>::node_limit() const {
  ParseError e{"max_html_nodes",
               fmt::format("HTML node limit exceeded: more than {} nodes (max_html_nodes)", limits::max_html_nodes)};
  LOG_WARN("vornet::convert", "{}", e.message);
  return e;
}

// A name id shares its word with the node kind; every name comes from a
// start tag, so there are at most one more names than nodes.
static_assert(limits::max_html_nodes < (std::size_t{1} << ParsedDocument::kNameIdBits) - 1);
static_assert(limits::max_html_nodes <= (std::size_t{1} << ParsedDocument::kPositionBits));

template <class Observer>
inline bool DocumentBuilder<Observer>::add_node(NodeKind kind, std::size_t at, std::size_t length, std::uint32_t name_id,
                                      std::size_t first_attribute) {
  // The room never passes the node limit, so one test covers both.
  if (node_count_ == node_room_) [[unlikely]] {
    if (node_count_ >= limits::max_html_nodes) return false;
    make_room(doc_.nodes_, 1);
    node_room_ = std::min(doc_.nodes_.capacity(), limits::max_html_nodes);
  }
  const auto id = static_cast<NodeId>(node_count_);
  NodeId parent = kNoNode;
  std::uint32_t position;
  if (open_.empty()) {
    position = static_cast<std::uint32_t>(doc_.roots_.size());
    doc_.roots_.push_back(id);
  } else {
    parent = open_.back().node;
    position = static_cast<std::uint32_t>(pending_count_ - open_.back().first_pending);
    if (pending_count_ == pending_.size()) pending_.resize(pending_.size() * 2 + 64);
    pending_[pending_count_++] = id;
  }
  const bool element = kind == NodeKind::Element;
  ParsedDocument::Node& node = doc_.nodes_.append();
  node.kind_and_name = (static_cast<std::uint32_t>(kind) << ParsedDocument::kNameIdBits) | name_id;
  node.parent = parent;
  node.position_and_high = position | static_cast<std::uint32_t>(at >> 32) << ParsedDocument::kPositionBits;
  node.first_attribute = static_cast<std::uint32_t>(element ? first_attribute : attribute_count_);
  node.offset_low = static_cast<std::uint32_t>(at);
  node.words[0] = element ? static_cast<std::uint32_t>(doc_.child_ids_.size()) : static_cast<std::uint32_t>(length);
  node.words[1] = element ? 0 : static_cast<std::uint32_t>(length >> 32);
  node.words[2] = element ? id + 1 : 0;
  ++node_count_;
  return true;
}

template <class Observer>
inline std::uint32_t DocumentBuilder<Observer>::intern(std::string_view raw_name) {
  // The name lies in the source; a word read from its start stays inside
  // when eight bytes are left there.
  const std::size_t at = static_cast<std::size_t>(raw_name.data() - src_.data());
  const std::size_t len = raw_name.size();
  std::uint64_t key = 0;
  std::size_t slot = 0;
  if (len >= 1 && len <= 7 && at + 8 <= src_.size()) {
    std::uint64_t word;
    std::memcpy(&word, src_.data() + at, 8);
    key = (word & ((std::uint64_t{1} << (8 * len)) - 1)) | (static_cast<std::uint64_t>(len) << 56);
    slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56);
    if (spelled_keys_[slot] == key) return spelled_ids_[slot];
  }
  return intern_in_table(raw_name, key, slot);
}

template <class Observer>
std::uint32_t DocumentBuilder<Observer>::intern_in_table(std::string_view raw_name, std::uint64_t key, std::size_t slot) {
  const auto [id, inserted] = names_.intern(raw_name);
  if (key != 0) {
    spelled_keys_[slot] = key;
    spelled_ids_[slot] = id;
  }
  if (inserted) {
    ElementName entry;
    entry.lowercase = std::string(names_.lowercase(id));
    entry.is_void = is_void_element(entry.lowercase);
    entry.is_raw_text = builder_detail::is_raw_text_name(entry.lowercase);
    entry.is_input = entry.lowercase == "input";
    doc_.name_sizes_.push_back(entry.lowercase.size());
    doc_.names_.push_back(std::move(entry));
    open_count_.push_back(0);
  }
  return id;
}

template <class Observer>
inline void DocumentBuilder<Observer>::close_innermost() {
  const Open& top = open_.back();
  ParsedDocument::Node& node = doc_.nodes_[top.node];
  const std::size_t count = pending_count_ - top.first_pending;
  node.words[0] = static_cast<std::uint32_t>(doc_.child_ids_.size());
  node.words[1] = static_cast<std::uint32_t>(count);
  node.words[2] = static_cast<NodeId>(node_count_);
  make_room(doc_.child_ids_, count);
  // make_room saw to the room: one copy, no vector insert.
  doc_.child_ids_.append_reserved(pending_.data() + top.first_pending, count);
  pending_count_ = top.first_pending;
  --open_count_[top.name_id];
  open_.pop_back();
}

template <class Observer>
void DocumentBuilder<Observer>::close_down_to(std::size_t open_index) {
  while (open_.size() > open_index) close_innermost();
}

template <class Observer>
inline std::expected<std::size_t, ParseError> DocumentBuilder<Observer>::start_tag(std::size_t lt) {
  const std::size_t attrs_before = attribute_count_;
  const tokenizer::TagScan tag = tokenizer::scan_start_tag(src_, lt + 1, &doc_.attributes_);
  if (!tag.complete) {
    doc_.attributes_.resize(attrs_before);
    return src_.size();
  }
  const std::string_view raw_name(src_.data() + lt + 1, tag.name_end - lt - 1);
  const std::uint32_t name_id = intern(raw_name);
  attribute_count_ = doc_.attributes_.size();
  if (!add_node(NodeKind::Element, lt + 1, raw_name.size(), name_id, attrs_before))
    return std::unexpected(node_limit());
  const NodeId id = static_cast<NodeId>(node_count_ - 1);
  const ElementName& name = doc_.names_[name_id];
  std::uint8_t observed = 0;
  if constexpr (!std::is_same_v<Observer, NoObserver>)
    observed = observer_->element(id, name_id, name, open_.empty() ? 0 : open_.back().observed);
  if (name.is_input) doc_.inputs_.push_back(id);
  if (tag.self_closing || name.is_void) return tag.end;

  ++open_count_[name_id];
  open_.push_back(Open{id, name_id, static_cast<std::uint32_t>(pending_count_), observed});
  if (!name.is_raw_text) return tag.end;
  // Raw text runs to the element's own end tag, which the main loop reads.
  std::size_t content_end = tokenizer::find_raw_text_end(src_, tag.end, name.lowercase);
  if (content_end == tokenizer::npos) content_end = src_.size();
  if (!add_text(tag.end, content_end)) return std::unexpected(node_limit());
  return content_end;
}

template <class Observer>
inline std::size_t DocumentBuilder<Observer>::end_tag(std::size_t lt) {
  // Most end tags close the innermost element and repeat its name byte
  // for byte: "</" name ">" closes it without a scan or a lookup.
  if (!open_.empty()) {
    const Open& top = open_.back();
    const std::string_view name(src_.data() + doc_.nodes_[top.node].offset(), doc_.name_sizes_[top.name_id]);
    const std::size_t gt = lt + 2 + name.size();
    if (gt < src_.size() && src_[gt] == '>' && builder_detail::same_bytes(src_.data() + lt + 2, name)) {
      close_innermost();
      return gt + 1;
    }
  }
  const tokenizer::TagScan tag = tokenizer::scan_tag(src_, lt + 2, nullptr);
  if (!tag.complete) return src_.size();
  const std::optional<std::uint32_t> name_id = names_.find(src_.substr(lt + 2, tag.name_end - lt - 2));
  if (!name_id || open_count_[*name_id] == 0) return tag.end;
  std::size_t k = open_.size();
  while (open_[--k].name_id != *name_id) {
  }
  close_down_to(k);
  return tag.end;
}

template <class Observer>
std::expected<ParsedDocument, ParseError> DocumentBuilder<Observer>::run() {
  const std::size_t n = src_.size();
  if (n >= ParsedDocument::kMaxSourceBytes)
    return std::unexpected(ParseError{"source_size", "HTML source too large for the node table"});
  std::size_t pos = 0;
  std::size_t text_start = 0;
  while (pos < n) {
    // Tags often follow each other ("</li><li>"): the search starts with the next byte.
    const std::size_t lt = src_[pos] == '<' ? pos : bytes::find_near(src_, '<', pos);
    if (lt == bytes::npos || lt + 1 >= n) break;
    const unsigned char c = static_cast<unsigned char>(src_[lt + 1]);
    std::size_t next;
    if (ascii::is_letter(c)) {
      if (!add_text(text_start, lt)) return std::unexpected(node_limit());
      const auto r = start_tag(lt);
      if (!r) return std::unexpected(r.error());
      next = *r;
    } else if (c == '/') {
      if (lt + 2 >= n) break;  // "</" at the very end is text
      if (!add_text(text_start, lt)) return std::unexpected(node_limit());
      if (ascii::is_letter(static_cast<unsigned char>(src_[lt + 2]))) {
        next = end_tag(lt);
      } else {
        const std::size_t gt = bytes::find(src_, '>', lt + 2);
        next = gt == bytes::npos ? n : gt + 1;
      }
    } else if (c == '!' || c == '?') {
      if (!add_text(text_start, lt)) return std::unexpected(node_limit());
      if (c == '!' && src_.compare(lt, 4, "<!--") == 0) {
        const std::size_t close = tokenizer::find_comment_end(src_, lt + 4);
        const std::size_t markup_size = close == tokenizer::npos ? 0 : close + 3 - lt;
        if (!add_node(NodeKind::Comment, lt, markup_size)) return std::unexpected(node_limit());
        next = close == tokenizer::npos ? n : close + 3;
      } else {
        const std::size_t gt = bytes::find(src_, '>', lt + 2);
        next = gt == bytes::npos ? n : gt + 1;
      }
    } else {
      pos = lt + 1;  // a '<' that starts no markup stays in the text
      continue;
    }
    pos = text_start = next;
  }
  if (!add_text(text_start, n)) return std::unexpected(node_limit());
  close_down_to(0);
  doc_.node_count_.value = node_count_;
  return std::move(doc_);
}

template <class Observer>
std::expected<ParsedDocument, ParseError> parse_html_borrowed(std::string_view source, Observer& observer) {
  return DocumentBuilder<Observer>(source, &observer).run();
}

}  // namespace vornet
