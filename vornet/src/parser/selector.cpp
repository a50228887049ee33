/*
 * Parses a comma-separated selector list into compounds of simple tests and matches it against a
 * parsed document. Parser reads the text with one cursor, and syntax it does not take rejects the
 * whole list. Matching runs step over elements from the root down, handing each the state computed
 * for its parent, and is_match reads the last compound's bit. SelectorList::matches does this
 * along one element's ancestors, select_all over the whole arena, where it relies on parents
 * having lower ids than their children.
 */
#include "parser/selector.h"

#include "platform/utf8.h"
#include "text/ascii.h"

namespace vornet {

namespace {

// Compounds of one complex selector: one bit each in the match state.
constexpr std::size_t kMaxCompounds = 64;

using Simple = SelectorList::Simple;
using SimpleKind = SelectorList::SimpleKind;
using Compound = SelectorList::Compound;
using Combinator = SelectorList::Combinator;
using Complex = SelectorList::Complex;

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_hex(char c) { return ascii::is_digit(static_cast<unsigned char>(c)) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Bytes from 0x80 up count as name characters, so UTF-8 names pass through byte by byte without
// being decoded.
bool is_name_start(char c) {
  const auto u = static_cast<unsigned char>(c);
  return ascii::is_letter(u) || c == '_' || u >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || c == '-' || ascii::is_digit(static_cast<unsigned char>(c)); }

// Recursive descent over s_, with i_ as the shared cursor. On success a method leaves i_ just past
// what it read; on failure i_ is not restored, so a nullopt has to end the whole parse, not lead
// to another attempt.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Each comma must be followed by another selector, so an empty text, "a," and "a,,b" all fail in
  // compound().
  std::optional<std::vector<Complex>> list() {
    std::vector<Complex> out;
    while (true) {
      skip_space();
      auto complex = complex_selector();
      if (!complex) return std::nullopt;
      out.push_back(std::move(*complex));
      skip_space();
      if (at_end()) return out;
      if (s_[i_] != ',') return std::nullopt;
      ++i_;
    }
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // Yields '\0' past the end, so callers can compare without a bounds check; at_end() is what
  // tells the end from a NUL in the text.
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool skip_space() {
    const std::size_t start = i_;
    while (!at_end() && is_css_space(s_[i_])) ++i_;
    return i_ > start;
  }

  std::optional<Complex> complex_selector() {
    Complex out;
    auto first = compound();
    if (!first) return std::nullopt;
    out.push_back(std::move(*first));
    while (true) {
      // Space alone is the descendant combinator, but only if a compound follows: in "a > b" the
      // '>' overrides it, and in "a , b" or "a " it is just padding.
      const bool space = skip_space();
      Combinator comb = Combinator::Descendant;
      if (peek() == '>') {
        comb = Combinator::Child;
        ++i_;
        skip_space();
      } else if (!space || at_end() || peek() == ',') {
        return out;
      }
      auto next = compound();
      // A 65th compound would have no bit in the 64-bit match state, so the list is refused.
      if (!next || out.size() >= kMaxCompounds) return std::nullopt;
      // The combinator is kept on the right-hand compound and says how it relates to the one
      // before; the first compound's is not read in matching.
      next->combinator = comb;
      out.push_back(std::move(*next));
    }
  }

  std::optional<Compound> compound() {
    Compound out;
    if (peek() == '*') {
      ++i_;
      out.simples.push_back(Simple{SimpleKind::Universal, false, {}, {}});
    } else if (starts_ident()) {
      auto name = ident();
      if (!name) return std::nullopt;
      // Type names are compared with the document's lower-case element names by plain equality, so
      // they are lowered here once.
      for (char& c : *name) c = ascii::to_lower(c);
      out.simples.push_back(Simple{SimpleKind::Type, false, std::move(*name), {}});
    }
    while (!at_end()) {
      if (peek() == ':') {
        // ":not(" is the one pseudo-class taken, in any letter case. It holds a single simple
        // selector, and since simple_selector() accepts no ':', it cannot nest.
        if (!ascii::iequals_at(s_, i_, ":not(")) return std::nullopt;
        i_ += 5;
        skip_space();
        auto inner = simple_selector();
        if (!inner) return std::nullopt;
        skip_space();
        if (peek() != ')') return std::nullopt;
        ++i_;
        inner->negated = true;
        out.simples.push_back(std::move(*inner));
        continue;
      }
      if (peek() != '.' && peek() != '#' && peek() != '[') break;
      auto simple = simple_selector();
      if (!simple) return std::nullopt;
      out.simples.push_back(std::move(*simple));
    }
    if (out.simples.empty()) return std::nullopt;
    return out;
  }

  // One simple selector: type, '*', class, id or attribute.
  std::optional<Simple> simple_selector() {
    const char c = peek();
    if (c == '*') {
      ++i_;
      return Simple{SimpleKind::Universal, false, {}, {}};
    }
    if (c == '.' || c == '#') {
      ++i_;
      auto name = ident();
      if (!name) return std::nullopt;
      return Simple{c == '.' ? SimpleKind::Class : SimpleKind::Id, false, {}, std::move(*name)};
    }
    if (c == '[') {
      ++i_;
      return attribute_selector();
    }
    if (!starts_ident()) return std::nullopt;
    auto name = ident();
    if (!name) return std::nullopt;
    for (char& ch : *name) ch = ascii::to_lower(ch);
    return Simple{SimpleKind::Type, false, std::move(*name), {}};
  }

  std::optional<Simple> attribute_selector() {
    skip_space();
    auto name = ident();
    if (!name) return std::nullopt;
    skip_space();
    // The name keeps its spelling, as attribute_named ignores case when matching.
    Simple out{SimpleKind::AttributeExists, false, std::move(*name), {}};
    if (peek() == ']') {
      ++i_;
      return out;
    }
    switch (peek()) {
      case '=': out.kind = SimpleKind::AttributeEquals; break;
      case '~': out.kind = SimpleKind::AttributeWord; break;
      case '^': out.kind = SimpleKind::AttributePrefix; break;
      case '$': out.kind = SimpleKind::AttributeSuffix; break;
      case '*': out.kind = SimpleKind::AttributeSubstring; break;
      default: return std::nullopt;
    }
    // '=' is one character, the other operators are two with '=' second. Either way i_ stands on
    // the '=' after this block.
    if (out.kind != SimpleKind::AttributeEquals) {
      ++i_;
      if (peek() != '=') return std::nullopt;
    }
    ++i_;
    skip_space();
    // An unquoted value must be an identifier: [a=x1] parses, [a=1] does not.
    auto value = (peek() == '"' || peek() == '\'') ? quoted() : ident();
    if (!value) return std::nullopt;
    out.value = std::move(*value);
    skip_space();
    if (peek() != ']') return std::nullopt;
    ++i_;
    return out;
  }

  // After an optional '-', a name needs a start character, a second '-' or a backslash with
  // something behind it. So "-a" and "--" begin names, "-1" does not.
  bool starts_ident() const {
    std::size_t k = 0;
    if (peek(k) == '-') ++k;
    if (peek(k) == '-') return true;
    return is_name_start(peek(k)) || (peek(k) == '\\' && i_ + k + 1 < s_.size());
  }

  // A backslash escape at i_ (past the backslash on return).
  bool escape(std::string& out) {
    ++i_;
    if (at_end() || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\f') return false;
    if (!is_hex(s_[i_])) {
      out.push_back(s_[i_++]);
      return true;
    }
    char32_t cp = 0;
    // At most six hex digits belong to the escape, and one whitespace character after them is
    // swallowed as its end. "\31 0" gives 3 * 16 + 1 = 0x31, '1', and the '0' then follows as an
    // ordinary character: "10".
    for (int k = 0; k < 6 && !at_end() && is_hex(s_[i_]); ++k, ++i_)
      cp = cp * 16 + static_cast<char32_t>(ascii::is_digit(static_cast<unsigned char>(s_[i_])) ? s_[i_] - '0'
                                                                                             : (s_[i_] | 0x20) - 'a' + 10);
    if (!at_end() && is_css_space(s_[i_])) ++i_;
    platform::utf8::append_code_point(out, cp == 0 ? 0xFFFD : cp);
    return true;
  }

  std::optional<std::string> ident() {
    if (!starts_ident()) return std::nullopt;
    std::string out;
    while (!at_end()) {
      if (s_[i_] == '\\') {
        if (!escape(out)) return std::nullopt;
      } else if (is_name_char(s_[i_])) {
        out.push_back(s_[i_++]);
      } else {
        break;
      }
    }
    return out;
  }

  // Called with i_ on the opening quote. An empty string is a valid value; a raw line feed or a
  // missing closing quote fails.
  std::optional<std::string> quoted() {
    const char q = s_[i_++];
    std::string out;
    while (!at_end() && s_[i_] != q) {
      if (s_[i_] == '\n') return std::nullopt;
      if (s_[i_] == '\\') {
        if (!escape(out)) return std::nullopt;
      } else {
        out.push_back(s_[i_++]);
      }
    }
    if (at_end()) return std::nullopt;
    ++i_;
    return out;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// When an attribute is repeated on an element, the first one counts.
const Attribute* attribute_named(const ParsedDocument& doc, NodeId id, std::string_view name) {
  for (const Attribute& a : doc.attributes(id))
    if (ascii::iequals(a.name, name)) return &a;
  return nullptr;
}

// Compares whole words, case-sensitively: "btn" is in "btn primary" but not in "btn-primary". An
// empty word is never found, because empty runs are skipped.
bool has_word(std::string_view list, std::string_view word) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_css_space(list[i])) ++i;
    std::size_t j = i;
    while (j < list.size() && !is_css_space(list[j])) ++j;
    if (j > i && list.substr(i, j - i) == word) return true;
    i = j;
  }
  return false;
}

bool matches_one(const Simple& s, const ParsedDocument& doc, NodeId id) {
  switch (s.kind) {
    case SimpleKind::Universal: return true;
    case SimpleKind::Type: return doc.element_name(doc.name_id(id)).lowercase == s.name;
    case SimpleKind::Class: {
      const Attribute* a = attribute_named(doc, id, "class");
      return a && has_word(a->value, s.value);
    }
    case SimpleKind::Id: {
      const Attribute* a = attribute_named(doc, id, "id");
      return a && a->value == s.value;
    }
    default: break;
  }
  // The remaining kinds all need the named attribute to be present, so it is looked up once for
  // them.
  const Attribute* a = attribute_named(doc, id, s.name);
  if (!a) return false;
  const std::string_view v = a->value;
  switch (s.kind) {
    case SimpleKind::AttributeExists: return true;
    case SimpleKind::AttributeEquals: return v == s.value;
    case SimpleKind::AttributeWord:
      for (char c : s.value)
        if (is_css_space(c)) return false;
      return !s.value.empty() && has_word(v, s.value);
    // Every string starts with, ends with and contains the empty string; the emptiness tests here
    // and below keep [a^=""] and its like from matching each element that has the attribute.
    case SimpleKind::AttributePrefix: return !s.value.empty() && v.starts_with(s.value);
    case SimpleKind::AttributeSuffix: return !s.value.empty() && v.ends_with(s.value);
    case SimpleKind::AttributeSubstring: return !s.value.empty() && v.find(s.value) != std::string_view::npos;
    default: return false;
  }
}

bool matches_compound(const Compound& c, const ParsedDocument& doc, NodeId id) {
  // A test fails the compound when its result equals `negated`: a plain one when it is false, one
  // inside :not() when it is true.
  for (const Simple& s : c.simples)
    if (matches_one(s, doc, id) == s.negated) return false;
  return true;
}

// Matching runs top-down. For one complex selector of compounds c0..ck a
// node's state is a bit set: bit j when c0..cj match the node and its
// ancestors with cj on the node itself ("at"), and the same for the node
// or any ancestor ("inherited", what a descendant combinator needs). Each
// node's state follows from its parent's, so a whole-document query is
// linear in nodes times compounds, whatever the depth.
struct State {
  std::uint64_t at = 0;
  std::uint64_t inherited = 0;
};

// For "ul > li a", a ul gives at = 1, inherited = 1. Its li child sees bit 0 in parent.at, giving
// at = 2, inherited = 3. A span in that li gets at = 0 but keeps inherited = 3, so an a inside the
// span finds bit 1 there and gets at = 4, the last compound's bit.
State step(const Complex& sel, const ParsedDocument& doc, NodeId id, const State& parent) {
  State s;
  for (std::size_t j = 0; j < sel.size(); ++j) {
    if (j > 0) {
      const std::uint64_t need = std::uint64_t{1} << (j - 1);
      const std::uint64_t have = sel[j].combinator == Combinator::Child ? parent.at : parent.inherited;
      // Testing the parent's bit first spares the attribute lookups on elements that could not
      // match anyway.
      if (!(have & need)) continue;
    }
    if (matches_compound(sel[j], doc, id)) s.at |= std::uint64_t{1} << j;
  }
  s.inherited = parent.inherited | s.at;
  return s;
}

bool is_match(const Complex& sel, const State& s) { return (s.at >> (sel.size() - 1)) & 1; }

}  // namespace

std::optional<SelectorList> SelectorList::parse(std::string_view text) {
  auto parsed = Parser(text).list();
  if (!parsed) return std::nullopt;
  SelectorList out;
  out.selectors_ = std::move(*parsed);
  return out;
}

// Rebuilds the states along the whole ancestor chain for each selector, so asking this of every
// node costs depth times nodes; select_all shares the parents' states instead.
bool SelectorList::matches(const ParsedDocument& doc, NodeId id) const {
  if (!doc.is_element(id)) return false;
  std::vector<NodeId> chain;  // id and its ancestors, innermost first
  for (NodeId n = id; n != kNoNode; n = doc.parent(n)) chain.push_back(n);
  for (const Complex& sel : selectors_) {
    State s;
    // The chain is stored innermost first and walked in reverse, since step needs the parent's
    // state; the root starts from an empty one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = step(sel, doc, *it, s);
    if (is_match(sel, s)) return true;
  }
  return false;
}

std::vector<NodeId> select_all(const ParsedDocument& doc, const SelectorList& selectors) {
  const std::size_t n = doc.node_count();
  // Shared by all selectors of the list, so an element that several of them match is returned
  // once, and the result comes out in document order.
  std::vector<bool> hit(n, false);
  std::vector<State> states(n);
  for (const SelectorList::Complex& sel : selectors.selectors_) {
    // Parents come before their children in the arena.
    for (NodeId id = 0; id < n; ++id) {
      if (!doc.is_element(id)) continue;
      const NodeId p = doc.parent(id);
      // `states` is not cleared between selectors. An element's parent is itself an element with a
      // lower id, so its entry was already rewritten for this selector.
      states[id] = step(sel, doc, id, p == kNoNode ? State{} : states[p]);
      if (is_match(sel, states[id])) hit[id] = true;
    }
  }
  std::vector<NodeId> out;
  for (NodeId id = 0; id < n; ++id)
    if (hit[id]) out.push_back(id);
  return out;
}

}  // namespace vornet
