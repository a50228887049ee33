// parse_xml: one part's bytes to its element tree, in one pass over the
// pull tokenizer's tokens with an explicit stack of open elements.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "dovrel/limits.h"
#include "dovrel/xml.h"
#include "package/xml_storage.h"
#include "platform/encoding/encoding.h"
#include "platform/encoding/utf16.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "platform/xml/pull_reader.h"
#include "shared/white_space.h"

namespace dovrel {

// Hands a parsed document node the storage its tree views into.
struct XmlStorageAccess {
  static void adopt(XmlElement& document, std::unique_ptr<XmlStorage> storage) {
    document.storage_.reset(storage.release());
  }
};

namespace {

constexpr std::string_view kTarget = "dovrel::package::xml";
constexpr std::string_view kStrictPrefix = "http://purl.oclc.org/ooxml/";
constexpr std::size_t kDeclarationWindow = 200;

namespace px = platform::xml;
namespace enc = platform::encoding;

// ---- encoding ---------------------------------------------------------------

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The label of `encoding = "..."` in the text, if it is written out whole.
std::optional<std::string_view> declared_label(std::string_view head) {
  std::size_t i = head.find("encoding");
  if (i == std::string_view::npos) return std::nullopt;
  i += 8;
  while (i < head.size() && xml_space(head[i])) ++i;
  if (i >= head.size() || head[i] != '=') return std::nullopt;
  ++i;
  while (i < head.size() && xml_space(head[i])) ++i;
  if (i >= head.size() || (head[i] != '"' && head[i] != '\'')) return std::nullopt;
  const std::size_t close = head.find(head[i], i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return head.substr(i + 1, close - i - 1);
}

// The part as UTF-8 text: `text` views either the input or `owned`.
struct PartText {
  std::string owned;
  std::string_view text;
  bool valid = true;  // the whole text is well-formed UTF-8
};

void decode_part(std::string_view data, PartText& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  if (data.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const auto order = byte(0) == 0xFF ? enc::Utf16ByteOrder::little : enc::Utf16ByteOrder::big;
    out.owned = enc::decode_utf16_replace(data.substr(2), order);
    out.text = out.owned;
    return;
  }
  if (data.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    out.text = data.substr(3);
    out.valid = platform::utf8::is_valid(out.text);
    return;
  }
  const std::string_view head = data.substr(0, std::min(data.size(), kDeclarationWindow));
  if (platform::utf8::is_valid(head)) {
    if (auto label = declared_label(head)) {
      const std::optional<enc::Encoding> e = enc::encoding_for_label(*label);
      // A UTF-16 label read in ASCII-compatible bytes cannot be right: the
      // bytes are read as UTF-8, as browsers do for the same mistake.
      if (e && *e != enc::Encoding::Utf8 && *e != enc::Encoding::Utf16Le && *e != enc::Encoding::Utf16Be) {
        out.owned = enc::decode_to_utf8(*e, data);
        out.text = out.owned;
        return;
      }
    }
  }
  out.text = data;
  out.valid = platform::utf8::is_valid(data);
}

// ---- references -------------------------------------------------------------

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

// XML's five, then the HTML names office documents carry.
constexpr NamedReference kNamedReferences[] = {
    {"lt", "<"},           {"gt", ">"},           {"amp", "&"},          {"apos", "'"},
    {"quot", "\""},        {"nbsp", "\u00A0"},    {"shy", "\u00AD"},     {"copy", "\u00A9"},
    {"reg", "\u00AE"},     {"trade", "\u2122"},   {"deg", "\u00B0"},     {"plusmn", "\u00B1"},
    {"times", "\u00D7"},   {"divide", "\u00F7"},  {"middot", "\u00B7"},  {"frac12", "\u00BD"},
    {"frac14", "\u00BC"},  {"cent", "\u00A2"},    {"pound", "\u00A3"},   {"yen", "\u00A5"},
    {"euro", "\u20AC"},    {"sect", "\u00A7"},    {"para", "\u00B6"},    {"bull", "\u2022"},
    {"hellip", "\u2026"},  {"mdash", "\u2014"},   {"ndash", "\u2013"},   {"lsquo", "\u2018"},
    {"rsquo", "\u2019"},   {"ldquo", "\u201C"},   {"rdquo", "\u201D"},   {"laquo", "\u00AB"},
    {"raquo", "\u00BB"},   {"auml", "\u00E4"},    {"ouml", "\u00F6"},    {"uuml", "\u00FC"},
    {"szlig", "\u00DF"},   {"aring", "\u00E5"},   {"aelig", "\u00E6"},   {"oslash", "\u00F8"},
    {"agrave", "\u00E0"},  {"eacute", "\u00E9"},  {"egrave", "\u00E8"},  {"ccedil", "\u00E7"},
};
constexpr std::size_t kXmlReferenceCount = 5;

std::optional<std::string_view> named_reference(std::string_view name, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (kNamedReferences[i].name == name) return kNamedReferences[i].text;
  return std::nullopt;
}

// The text after '#' of a character reference: "x"/"X" and hexadecimal
// digits, or decimal digits, one '+' allowed first; a Unicode scalar value.
std::optional<char32_t> character_reference(std::string_view ref) {
  unsigned base = 10;
  if (!ref.empty() && (ref[0] == 'x' || ref[0] == 'X')) {
    base = 16;
    ref.remove_prefix(1);
  }
  if (!ref.empty() && ref[0] == '+') ref.remove_prefix(1);
  if (ref.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : ref) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// An attribute value with XML's five entities and character references
// resolved; nothing when it holds any other reference or a broken one.
std::optional<std::string> unescape_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (!name.empty() && name[0] == '#') {
      const std::optional<char32_t> c = character_reference(name.substr(1));
      if (!c) return std::nullopt;
      platform::utf8::append_code_point(out, *c);
    } else if (auto text = named_reference(name, kXmlReferenceCount)) {
      out.append(*text);
    } else {
      return std::nullopt;
    }
    i = semi + 1;
  }
  return out;
}

// ---- namespaces --------------------------------------------------------------

// The URIs nearly every office part declares. Their texts live as long as
// the process, so trees refer to them without a shared count.
constexpr std::string_view kCommonNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/package/2006/relationships",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "http://schemas.openxmlformats.org/presentationml/2006/main",
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://schemas.openxmlformats.org/package/2006/content-types",
    "http://schemas.openxmlformats.org/officeDocument/2006/math",
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "http://schemas.microsoft.com/office/powerpoint/2010/main",
    "http://schemas.microsoft.com/office/word/2010/wordml",
    "http://schemas.microsoft.com/office/word/2006/wordml",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
    "http://schemas.microsoft.com/office/drawing/2010/main",
    "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac",
    "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main",
    "urn:schemas-microsoft-com:vml",
    "urn:schemas-microsoft-com:office:office",
    "urn:schemas-microsoft-com:office:word",
    "http://www.w3.org/2001/XMLSchema-instance",
    "http://purl.org/dc/elements/1.1/",
    "http://purl.org/dc/terms/",
    "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "http://www.w3.org/1999/xhtml",
    "http://www.w3.org/1999/xlink",
};

// The process-lifetime copy of `uri` when it is a common one, else null.
const std::string* common_namespace(std::string_view uri) {
  // Never destroyed: trees of other threads may still point into it at exit.
  static const std::vector<std::string>* const kTexts = [] {
    auto* texts = new std::vector<std::string>();
    for (std::string_view u : kCommonNamespaces) texts->emplace_back(u);
    return texts;
  }();
  for (const std::string& text : *kTexts)
    if (text == uri) return &text;
  return nullptr;
}

// ---- the tree ---------------------------------------------------------------

// A node of the tree while its parent is still open: plain values only, so
// the working lists grow and shrink without running any constructor. Each
// node is built once, in its final place, when its parent closes.
struct PendingNode {
  std::string_view text;            // a text node's text, or an element's local name
  const std::string* ns = nullptr;  // an element's namespace text (process- or storage-lifetime)
  XmlAttribute* attributes = nullptr;
  XmlNode* children = nullptr;
  std::uint32_t attribute_count = 0;
  std::uint32_t child_count = 0;
  bool element = false;
};

struct Open {
  PendingNode node;
  std::size_t first_child = 0;  // where its children start in the pending list
};

// The builder's working lists, kept per thread between parts so that their
// growth is paid once; a list grown past kKeptNodes is let go after use.
struct BuildLists {
  std::vector<PendingNode> pending;  // children of every open element, innermost last
  std::vector<Open> open;            // open[0] is the document node
};
constexpr std::size_t kKeptNodes = 65'536;

BuildLists& build_lists() {
  thread_local BuildLists lists;
  return lists;
}

XmlNamespace tree_namespace(const std::string* text) { return text ? XmlNamespace::of_static(*text) : XmlNamespace(); }

// The element `node` says, built at `out`; its lists borrow from the storage.
void place_element(XmlNode* out, const PendingNode& node) {
  ::new (static_cast<void*>(out))
      XmlNode(std::in_place_type<XmlElement>, XmlString::view_of(node.text),
              XmlList<XmlAttribute>::borrowed(node.attributes, node.attribute_count),
              XmlList<XmlNode>::borrowed(node.children, node.child_count), tree_namespace(node.ns));
}

class TreeBuilder {
 public:
  TreeBuilder(const px::PullReader& reader, bool valid_utf8, BuildLists& lists, XmlStorage& storage)
      : reader_(reader), valid_(valid_utf8), open_(lists.open), pending_(lists.pending), storage_(storage) {
    open_.clear();
    pending_.clear();
    open_.emplace_back();
  }
  ~TreeBuilder() {
    open_.clear();
    pending_.clear();
    if (pending_.capacity() > kKeptNodes) std::vector<PendingNode>().swap(pending_);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  DocResult<void> on_token(px::Token token) {
    switch (token) {
      case px::Token::StartTag: {
        if (open_.size() - 1 + skipped_.size() >= limits::kMaxXmlDepth.value)
          return std::unexpected(DocError::resource_limit(
              limits::kMaxXmlDepth, fmt::format("element nesting exceeds {}", limits::kMaxXmlDepth.value)));
        if (++nodes_ > limits::kMaxXmlNodes.value) return too_many_nodes();
        if (pruning_ && leave_out()) {
          skipped_.push_back(reader_.local_name());
          return {};
        }
        end_text_run();
        Open& open = open_.emplace_back();
        open.first_child = pending_.size();
        build_element(open.node);
        return {};
      }
      case px::Token::EmptyTag: {
        if (++nodes_ > limits::kMaxXmlNodes.value) return too_many_nodes();
        if (pruning_ && leave_out()) return {};
        end_text_run();
        build_element(pending_.emplace_back());
        return {};
      }
      case px::Token::EndTag: {
        if (!skipped_.empty()) {
          const std::string_view local = reader_.local_name();
          const std::string_view open_name = skipped_.back();
          if (valid_ ? local != open_name
                     : platform::utf8::decode_lossy(local) != platform::utf8::decode_lossy(open_name))
            mismatch_ = true;
          skipped_.pop_back();
          return {};
        }
        if (open_.size() == 1) return {};  // the tokenizer refuses such an end tag first
        std::string_view local = reader_.local_name();
        const std::string_view open_name = open_.back().node.text;
        if (valid_ ? !same_name(local, open_name) : platform::utf8::decode_lossy(local) != open_name) mismatch_ = true;
        close_innermost();
        return {};
      }
      case px::Token::Text: {
        if (++nodes_ > limits::kMaxXmlNodes.value) return too_many_nodes();
        if (!skipped_.empty()) return {};
        append_text(reader_.text(), valid_);
        return {};
      }
      case px::Token::CData: {
        if (++nodes_ > limits::kMaxXmlNodes.value) return too_many_nodes();
        if (!skipped_.empty()) return {};
        append_text(reader_.text(), false);
        return {};
      }
      case px::Token::Reference: {
        if (++nodes_ > limits::kMaxXmlNodes.value) return too_many_nodes();
        if (!skipped_.empty()) return {};
        append_reference(reader_.name());
        return {};
      }
      case px::Token::End: return {};
    }
    return {};
  }

  void prune(const XmlPruning& pruning) {
    pruning_ = &pruning;
    skip_names_ = NameIndex(pruning.skip);
    wanted_names_ = NameIndex(pruning.wanted);
  }
  // A left-out subtree held a wanted element: the tree would mislead.
  bool wanted_left_out() const { return wanted_left_out_; }

  // The document node; its lists borrow from the storage, which the
  // caller hands it next.
  XmlElement finish() {
    const bool unclosed = open_.size() > 1 || !skipped_.empty();
    while (open_.size() > 1) close_innermost();
    if (unclosed || mismatch_) LOG_WARN(kTarget, "recovered malformed xml (unclosed or mismatched elements)");
    end_text_run();
    XmlElement document;
    const std::size_t n = pending_.size();
    if (n) document.children = XmlList<XmlNode>::borrowed(place_pending(0), n);
    pending_.clear();
    return document;
  }

 private:
  static DocResult<void> too_many_nodes() {
    return std::unexpected(DocError::resource_limit(
        limits::kMaxXmlNodes, fmt::format("part exceeds {} xml nodes", limits::kMaxXmlNodes.value)));
  }

  static bool named_in(std::span<const XmlName> names, const std::string* ns, std::string_view local) {
    for (const XmlName& n : names)
      if (n.local == local && ns && *ns == n.ns) return true;
    return false;
  }

  // The names of a list chained by a hash of their local name (length,
  // first, middle and last byte): an element is compared only with the
  // names of its own chain, mostly none. Lists too long for the small
  // chain indices are walked whole.
  class NameIndex {
   public:
    NameIndex() = default;
    explicit NameIndex(std::span<const XmlName> names) : names_(names) {
      if (names.size() >= kMaxNames) return;
      for (std::size_t i = names.size(); i-- > 0;) {
        const unsigned h = slot(names[i].local);
        next_[i] = head_[h];
        head_[h] = static_cast<std::uint8_t>(i + 1);
      }
    }
    bool holds(const std::string* ns, std::string_view local) const {
      if (names_.size() >= kMaxNames) return named_in(names_, ns, local);
      for (unsigned k = head_[slot(local)]; k != 0; k = next_[k - 1]) {
        const XmlName& n = names_[k - 1];
        if (n.local == local && ns && *ns == n.ns) return true;
      }
      return false;
    }

   private:
    static constexpr std::size_t kMaxNames = 255;
    static unsigned slot(std::string_view local) {
      if (local.empty()) return 0;
      const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(local[i])); };
      const unsigned h = static_cast<unsigned>(local.size()) * 0x9Eu + byte(0) * 0x3Bu +
                         byte(local.size() / 2) * 0x11u + byte(local.size() - 1);
      return (h ^ (h >> 9)) % 512;
    }
    std::span<const XmlName> names_;
    std::array<std::uint8_t, 512> head_{};  // 1 + the first name's index, 0 for none
    std::array<std::uint8_t, kMaxNames> next_{};
  };

  // Whether the element just read stays out of the tree: it is named to be
  // skipped or lies in a skipped subtree. Its attribute faults are logged
  // as if it were built.
  bool leave_out() {
    const std::string* ns = namespace_for(reader_.element_namespace());
    std::string decoded;
    std::string_view local = reader_.local_name();
    if (!valid_) {
      decoded = platform::utf8::decode_lossy(local);
      local = decoded;
    }
    if (skipped_.empty()) {
      if (!skip_names_.holds(ns, local)) return false;
    } else if (wanted_names_.holds(ns, local)) {
      wanted_left_out_ = true;
    }
    for (const px::AttributeFault& f : reader_.attribute_faults())
      LOG_DEBUG(kTarget, "dropping undecodable attribute: {}", f.describe());
    return true;
  }

  std::string decode(std::string_view raw) const {
    return valid_ ? std::string(raw) : platform::utf8::decode_lossy(raw);
  }

  // Text of the part as tree text: a view into the part when it is valid
  // UTF-8 (the storage holds the part), else a repaired copy.
  std::string_view tree_text(std::string_view raw) const {
    if (valid_) return raw;
    return storage_.copy(platform::utf8::decode_lossy(raw));
  }

  // The namespace text of a tokenizer id, null for none. Either way the
  // text outlives the tree, so nodes refer to it without a shared count.
  const std::string* namespace_for(std::uint32_t id) {
    if (id == px::kNoNamespace) return nullptr;
    if (id < by_id_.size() && by_id_[id]) return by_id_[id];
    return resolve_namespace(id);
  }

  // Kept out of line: inlined, its set-up made every cached lookup above pay
  // for saving registers.
#if defined(__GNUC__)
  [[gnu::noinline]]
#endif
  const std::string* resolve_namespace(std::uint32_t id) {
    if (id >= by_id_.size()) by_id_.resize(reader_.namespace_count());
    const std::string_view written = reader_.namespace_uri(id);
    const std::string* known = common_namespace(written);
    if (!known) {
      std::string uri = strict_to_transitional(platform::utf8::decode_lossy(written));
      known = common_namespace(uri);
      if (!known) {
        storage_.uris.push_front(std::move(uri));
        known = &storage_.uris.front();
      }
    }
    by_id_[id] = known;
    return known;
  }

  // Records the element just read; its attributes go straight into one
  // block of the storage.
  void build_element(PendingNode& e) {
    e.element = true;
    e.text = tree_text(reader_.local_name());
    e.ns = namespace_for(reader_.element_namespace());
    for (const px::AttributeFault& f : reader_.attribute_faults())
      LOG_DEBUG(kTarget, "dropping undecodable attribute: {}", f.describe());
    const auto& attributes = reader_.attributes();
    if (attributes.empty()) return;
    XmlAttribute* const block = storage_.allocate<XmlAttribute>(attributes.size());
    XmlAttribute* out = block;
    for (const px::Attribute& a : attributes) {
      ::new (static_cast<void*>(out)) XmlAttribute{XmlString::view_of(tree_text(a.local_name)), XmlString(),
                                                   XmlNamespace()};
      const bool plain = a.raw_value.find('&') == std::string_view::npos;
      const bool valid = valid_ || platform::utf8::is_valid(a.raw_value);
      if (plain && valid) {
        out->value = XmlString::view_of(a.raw_value);
      } else if (valid) {
        std::optional<std::string> unescaped = unescape_value(a.raw_value);
        out->value = XmlString::view_of(unescaped ? storage_.copy(*unescaped) : a.raw_value);
      } else {
        out->value = XmlString::view_of(storage_.copy(platform::utf8::decode_lossy(a.raw_value)));
      }
      if (a.ns != px::kNoNamespace) out->ns = tree_namespace(namespace_for(a.ns));
      ++out;
    }
    e.attributes = block;
    e.attribute_count = static_cast<std::uint32_t>(attributes.size());
    if (e.text == "Choice" && e.ns && *e.ns == kMarkupCompatibilityNs) rewrite_requires(block, attributes.size());
  }

  // mc:Choice names required namespaces by prefix; the tree keeps no
  // prefixes, so the prefixes become their URIs here, in the tag's scope.
  void rewrite_requires(XmlAttribute* attributes, std::size_t count) {
    for (XmlAttribute& a : std::span(attributes, count)) {
      if (a.local_name != "Requires") continue;
      std::string rewritten;
      for_each_white_space_piece(a.value, [&](std::string_view piece) {
        if (!rewritten.empty()) rewritten += ' ';
        const std::uint32_t id = reader_.lookup_prefix(piece);
        if (id == px::kNoNamespace) rewritten += piece;
        else if (const std::string* ns = namespace_for(id)) rewritten += *ns;
      });
      a.value = XmlString::view_of(storage_.copy(rewritten));
      return;
    }
  }

  // Adjacent texts, CDATA sections and references make one text node. Its
  // place in the pending list is taken at once; its text is settled when
  // the run ends. A run of one valid piece of the part stays a view into it.
  void append_text(std::string_view raw, bool valid, bool in_part = true) {
    if (!run_open_) {
      pending_.emplace_back();
      run_open_ = true;
      if (valid && in_part) {
        run_view_ = raw;
        run_is_view_ = true;
        return;
      }
      run_.clear();
      run_is_view_ = false;
    } else if (run_is_view_) {
      run_.assign(run_view_);
      run_is_view_ = false;
    }
    if (valid) run_.append(raw);
    else platform::utf8::append_lossy(run_, raw);
  }

  void end_text_run() {
    if (!run_open_) return;
    run_open_ = false;
    pending_.back().text = run_is_view_ ? run_view_ : storage_.copy(run_);
  }

  // The pending nodes from `first` on, built in one block of the storage;
  // the caller drops them from the pending list.
  XmlNode* place_pending(std::size_t first) {
    const std::size_t n = pending_.size() - first;
    XmlNode* const block = storage_.allocate<XmlNode>(n);
    XmlNode* out = block;
    for (const PendingNode* p = pending_.data() + first, *end = pending_.data() + pending_.size(); p != end; ++p, ++out) {
      if (p->element) {
        place_element(out, *p);
      } else {
        ::new (static_cast<void*>(out)) XmlNode(XmlString::view_of(p->text));
      }
    }
    return block;
  }

  void append_reference(std::string_view name) {
    std::string resolved;
    if (!name.empty() && name[0] == '#') {
      if (auto c = character_reference(name.substr(1))) platform::utf8::append_code_point(resolved, *c);
    } else if (auto text = named_reference(name, std::size(kNamedReferences))) {
      resolved = *text;
    }
    if (resolved.empty()) {
      // Unknown or broken: kept as written.
      resolved = "&";
      resolved += decode(name);
      resolved += ';';
    }
    append_text(resolved, true, false);
  }

  void close_innermost() {
    end_text_run();
    Open& top = open_.back();
    PendingNode node = top.node;
    const std::size_t first = top.first_child;
    const std::size_t n = pending_.size() - first;
    if (n) {
      node.children = place_pending(first);
      node.child_count = static_cast<std::uint32_t>(n);
      pending_.resize(first);
    }
    open_.pop_back();
    pending_.push_back(node);
  }

  const px::PullReader& reader_;
  const bool valid_;
  std::vector<Open>& open_;
  std::vector<PendingNode>& pending_;
  std::uint64_t nodes_ = 0;
  bool mismatch_ = false;
  const XmlPruning* pruning_ = nullptr;
  NameIndex skip_names_, wanted_names_;
  std::vector<std::string_view> skipped_;  // raw names of the open left-out elements
  bool wanted_left_out_ = false;
  std::vector<const std::string*> by_id_;  // the part's namespace texts, by tokenizer id
  XmlStorage& storage_;
  bool run_open_ = false;  // the last pending node is a text node still growing
  bool run_is_view_ = false;
  std::string_view run_view_;
  std::string run_;
};
}  // namespace

std::string strict_to_transitional(std::string_view uri) {
  if (uri.starts_with(kStrictPrefix)) {
    const std::string_view rest = uri.substr(kStrictPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos)
      return fmt::format("http://schemas.openxmlformats.org/{}/2006/{}", rest.substr(0, slash),
                         rest.substr(slash + 1));
  }
  return std::string(uri);
}

namespace {

// `shared`, when given, holds `data`: a part that needs no decoding is then
// kept by reference instead of copied.
DocResult<std::optional<XmlElement>> parse_with(std::string_view data, const XmlPruning* pruning,
                                                const platform::SharedBytes* shared = nullptr) {
  PartText part;
  decode_part(data, part);
  // The storage keeps the part's text, so names, values and texts of the
  // tree view into it; decoded text moves in, bytes given by the caller are
  // copied once.
  auto storage = std::make_unique<XmlStorage>(std::clamp<std::size_t>(part.text.size() * 2, 4096, 4u << 20));
  if (!part.owned.empty()) {
    storage->owned = std::move(part.owned);
    storage->text = storage->owned;
  } else if (shared) {
    storage->shared = *shared;
    storage->text = part.text;
  } else {
    storage->keep_copy_of(part.text);
  }
  px::PullReader reader(storage->text, px::Options{limits::kMaxXmlAttributes.value});
  TreeBuilder builder(reader, part.valid, build_lists(), *storage);
  if (pruning) builder.prune(*pruning);
  for (;;) {
    auto token = reader.next();
    if (!token) {
      const px::Error& e = token.error();
      if (e.kind == px::Error::Kind::AttributeLimit)
        return std::unexpected(DocError::resource_limit(
            limits::kMaxXmlAttributes,
            fmt::format("part exceeds {} xml attributes", limits::kMaxXmlAttributes.value)));
      return std::unexpected(DocError::malformed("unparseable xml: " + e.message));
    }
    if (auto r = builder.on_token(*token); !r) return std::unexpected(std::move(r.error()));
    if (builder.wanted_left_out()) return std::nullopt;
    if (*token == px::Token::End) break;
  }
  XmlElement document = builder.finish();
  XmlStorageAccess::adopt(document, std::move(storage));
  return document;
}

}  // namespace

DocResult<XmlElement> parse_xml(std::string_view data) {
  auto parsed = parse_with(data, nullptr);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(**parsed);
}

DocResult<std::optional<XmlElement>> parse_xml_pruned(std::string_view data, const XmlPruning& pruning) {
  return parse_with(data, &pruning);
}

DocResult<XmlElement> parse_xml(const platform::SharedBytes& data) {
  auto parsed = parse_with(data.view(), nullptr, &data);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(**parsed);
}

DocResult<std::optional<XmlElement>> parse_xml_pruned(const platform::SharedBytes& data, const XmlPruning& pruning) {
  return parse_with(data.view(), &pruning, &data);
}

}  // namespace dovrel
