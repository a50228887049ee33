// One content-stream operation: operands read like PDF objects, then the
// keyword, then the record filled from the operands by position. Numbers,
// names and strings, nearly every operand, are read straight from the
// lexer and kept as their bytes until the record takes them; the rest goes
// through the object parser.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "content/append_operations.h"
#include "content/keyword_kind.h"
#include "content/literal_string_end.h"
#include "parser/lexer_inline.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

using content_detail::is_white;
using content_detail::literal_string_end;

// The operands of one operation. Numbers, names and strings are kept as
// values and byte ranges of the input (eight inline); other operands as
// objects on the side.
class Operands {
 public:
  // The Escaped kinds and Hex hold raw bytes that are decoded when taken; Name and Literal are
  // copied as they stand.
  enum class Kind : std::uint8_t { Integer, Real, Name, EscapedName, Literal, EscapedLiteral, Hex, Object };
  // Left uninitialised until pushed: zeroing the slots cost more than
  // reading most operations.
  struct Slot {
    // `kind` tells which member is live. Names and strings are the kinds that also set `end`; for
    // the others it stays unset and must not be read.
    union {
      std::int64_t integer;
      double real;
      // Points into the input, which must therefore outlive the operands.
      const char* begin;
      std::size_t object;
    };
    const char* end;
    Kind kind;
    // An integer written without a sign: it may be the generation of "N G R".
    bool unsigned_integer;
  };

  Operands() = default;
  // The cells hold objects built and destroyed by hand, with n_objects_ as the record of which
  // exist, so copying is ruled out.
  Operands(const Operands&) = delete;
  Operands& operator=(const Operands&) = delete;
  [[gnu::always_inline]] ~Operands() {
    if (n_objects_) [[unlikely]]
      destroy_objects();
  }

  std::size_t size() const { return n_; }
  // Null for a missing operand, which the readers below turn into a fallback. Operand 8 is the
  // first of the overflow list.
  [[gnu::always_inline]] const Slot* slot(std::size_t i) const {
    if (i >= n_) return nullptr;
    return i < kInline ? &inline_[i] : &more_->slots[i - kInline];
  }
  // The operand as an object, when it was read by the object parser.
  Object* object(std::size_t i) {
    const Slot* s = slot(i);
    return s && s->kind == Kind::Object ? &object_at(s->object) : nullptr;
  }
  // Gives nothing for a missing operand, a name or a string, so the caller can tell that apart
  // from a zero.
  [[gnu::always_inline]] std::optional<double> number(std::size_t i) const {
    const Slot* s = slot(i);
    if (!s) return std::nullopt;
    if (s->kind == Kind::Real) return s->real;
    if (s->kind == Kind::Integer) return static_cast<double>(s->integer);
    if (s->kind == Kind::Object) return object_at(s->object).as_number();
    return std::nullopt;
  }
  bool is_name(std::size_t i) const {
    const Slot* s = slot(i);
    if (!s) return false;
    if (s->kind == Kind::Name || s->kind == Kind::EscapedName) return true;
    return s->kind == Kind::Object && object_at(s->object).as_name();
  }
  // The text of a name operand, else `fallback`; of a string operand,
  // else empty. Each operand is read by one field of the record only, so
  // an object's text is moved out. Built where it is returned.
  std::string take_name(std::size_t i, std::string_view fallback = {}) {
    if (const Slot* s = slot(i)) {
      switch (s->kind) {
        case Kind::Name: return std::string(s->begin, s->end);
        case Kind::EscapedName: return decode_name_escapes(view(*s));
        case Kind::Object:
          // The stored object is not const, only the pointer handed back is. Its text is moved
          // from here, so a second take would not find it again.
          if (const std::string* n = object_at(s->object).as_name()) return std::move(*const_cast<std::string*>(n));
          break;
        default: break;
      }
    }
    return std::string(fallback);
  }
  std::string take_string(std::size_t i) {
    if (const Slot* s = slot(i)) {
      switch (s->kind) {
        case Kind::Literal: return std::string(s->begin, s->end);
        case Kind::EscapedLiteral: return unescape_literal_string(view(*s));
        case Kind::Hex: return decode_hex_string(view(*s));
        case Kind::Object:
          if (const std::string* t = object_at(s->object).as_string()) return std::move(*const_cast<std::string*>(t));
          break;
        default: break;
      }
    }
    return {};
  }
  // The operand as the object the object parser would have made.
  Object take_object(std::size_t i) {
    // Unlike the other readers this one does not test the index: i must be below size().
    const Slot& s = *slot(i);
    switch (s.kind) {
      case Kind::Integer: return Object(s.integer);
      case Kind::Real: return Object(s.real);
      case Kind::Name:
      case Kind::EscapedName: return Object::name(take_name(i));
      case Kind::Literal:
      case Kind::EscapedLiteral:
      case Kind::Hex: return Object::string(take_string(i));
      case Kind::Object: break;
    }
    return std::move(object_at(s.object));
  }

  [[gnu::always_inline]] void push_integer(std::int64_t v, bool without_sign) {
    Slot& s = push();
    s.integer = v;
    s.kind = Kind::Integer;
    s.unsigned_integer = without_sign;
  }
  [[gnu::always_inline]] void push_real(double v) {
    Slot& s = push();
    s.real = v;
    s.kind = Kind::Real;
  }
  [[gnu::always_inline]] void push_bytes(Kind kind, const char* begin, const char* end) {
    Slot& s = push();
    s.begin = begin;
    s.end = end;
    s.kind = kind;
  }
  void push_object(Object o) {
    // One running number covers both stores: objects 0 and 1 live in the cells, and object 2 is
    // the first in the overflow list. The slot keeps that number and not an address, which a
    // growing list would change.
    if (n_objects_ < kInlineObjects)
      new (&inline_objects_[n_objects_].o) Object(std::move(o));
    else
      overflow().objects.push_back(std::move(o));
    Slot& s = push();
    s.object = n_objects_++;
    s.kind = Kind::Object;
  }
  // At an "R": when the last two operands are integers, the second without
  // a sign, the three are one reference, as the object parser reads them.
  bool join_reference() {
    if (n_ < 2) return false;
    const Slot& g = *slot(n_ - 1);
    const Slot& id = *slot(n_ - 2);
    if (g.kind != Kind::Integer || !g.unsigned_integer || id.kind != Kind::Integer) return false;
    // The numbers are narrowed to 32 and 16 bits without a range test.
    const ObjectRef ref(static_cast<std::uint32_t>(id.integer), static_cast<std::uint16_t>(g.integer));
    n_ -= 2;
    // Drops the slots of the two integers before the reference is pushed. With nine operands seven
    // remain, the overflow list empties, and the reference lands in the last inline slot.
    if (more_) more_->slots.resize(n_ > kInline ? n_ - kInline : 0);
    push_object(Object(ref));
    return true;
  }
  // Moves the operands out in their order; afterwards the texts and objects held here are spent.
  std::vector<Object> take() {
    std::vector<Object> out;
    out.reserve(n_);
    for (std::size_t i = 0; i < n_; ++i) out.push_back(take_object(i));
    return out;
  }

 private:
  static std::string_view view(const Slot& s) { return std::string_view(s.begin, static_cast<std::size_t>(s.end - s.begin)); }
  // The slot comes back without a kind or value, and the caller must set both. A reference into
  // the overflow list holds only until the next push.
  [[gnu::always_inline]] Slot& push() {
    if (n_ < kInline) [[likely]]
      return inline_[n_++];
    ++n_;
    return overflow().slots.emplace_back();
  }
  void destroy_objects() {
    // Only the cells need this; objects in the overflow list go with their vector.
    for (std::size_t k = 0; k < n_objects_ && k < kInlineObjects; ++k) inline_objects_[k].o.~Object();
  }
  // Operands past the inline ones, made on first need.
  struct Overflow {
    std::vector<Slot> slots;
    std::vector<Object> objects;
  };
  Overflow& overflow() {
    if (!more_) more_ = std::make_unique<Overflow>();
    return *more_;
  }
  Object& object_at(std::size_t k) { return k < kInlineObjects ? inline_objects_[k].o : more_->objects[k - kInlineObjects]; }
  const Object& object_at(std::size_t k) const {
    return k < kInlineObjects ? inline_objects_[k].o : more_->objects[k - kInlineObjects];
  }
  // Built only when pushed: most operations have no such operand.
  union Cell {
    // Empty on purpose: an object's life starts with the placement new in push_object and ends in
    // destroy_objects, so an unused cell costs nothing.
    Cell() {}
    ~Cell() {}
    Object o;
  };
  static constexpr std::size_t kInline = 8;
  // Arrays, dictionaries and references: rarely more than two to an
  // operation, and a list of their own cost an allocation for each.
  static constexpr std::size_t kInlineObjects = 2;
  std::array<Slot, kInline> inline_;
  std::array<Cell, kInlineObjects> inline_objects_;
  std::unique_ptr<Overflow> more_;
  std::size_t n_ = 0;
  std::size_t n_objects_ = 0;
};

// Byte classes of the operation reader, one lookup a byte.
constexpr std::uint8_t kWhite = 1, kKeyword = 2, kKeywordStart = 4, kNumberStart = 8;
// Digits may continue a keyword but not start one, so "d0" is one keyword while "0" begins a
// number. Bytes of class 0, such as "/" or "(", are told apart by the reader itself.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20) t[u] |= kWhite;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '*';
    if (letter) t[u] |= kKeyword | kKeywordStart;
    if (c >= '0' && c <= '9') t[u] |= kKeyword | kNumberStart;
    if (c == '-' || c == '+' || c == '.') t[u] |= kNumberStart;
  }
  return t;
}();

// A comment is crossed up to its line break, which the next turn skips as white space.
[[gnu::always_inline]] inline const char* skip_white_and_comments(const char* p, const char* end) {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (kByteClass[c] & kWhite) {
      ++p;
    } else if (c == '%') {
      while (p < end && *p != '\n' && *p != '\r') ++p;
    } else {
      break;
    }
  }
  return p;
}

[[gnu::always_inline]] inline bool is_keyword_byte(unsigned char c) { return (kByteClass[c] & kKeyword) != 0; }
[[gnu::always_inline]] inline bool starts_number(unsigned char c) { return (kByteClass[c] & kNumberStart) != 0; }

// How many bytes a failed object read looked at: to the end when it ran
// into an unterminated string, else up to the failing byte.
std::size_t failure_extent(std::string_view from_op, const ParseFailure& failure) {
  // Where the read failed, counted from the operand's start. Of 20 bytes with 15 remaining this is
  // 5, so 6 were looked at, unless the remaining part opens a string, which counts all 20.
  const std::size_t at = from_op.size() - failure.remaining.size();
  if (failure.remaining.empty()) return from_op.size();
  const char c = failure.remaining.front();
  if (c == '(' || c == '<') return from_op.size();
  return std::min(from_op.size(), at + 1);
}

// The fallback serves for a missing operand and for one of the wrong type alike.
[[gnu::always_inline]] inline float num(const Operands& ops, std::size_t i, float fallback) {
  if (auto v = ops.number(i)) return static_cast<float>(*v);
  return fallback;
}
[[gnu::always_inline]] inline std::string name(Operands& ops, std::size_t i, std::string_view fallback = {}) {
  return ops.take_name(i, fallback);
}
[[gnu::always_inline]] inline std::string str(Operands& ops, std::size_t i) { return ops.take_string(i); }
// Reads an integer first operand by its low eight bits: 258 gives 2 and -1 gives 255. A real, even
// 1.0, gives 0.
std::uint8_t small(const Operands& ops) {
  const Operands::Slot* s = ops.slot(0);
  if (s && s->kind == Operands::Kind::Integer) return static_cast<std::uint8_t>(static_cast<std::uint64_t>(s->integer) & 0xFF);
  return 0;
}
// Operands that are not numbers are passed over, so a pattern name behind the colour components
// does not disturb them.
std::vector<float> numbers(const Operands& ops) {
  std::vector<float> out;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (auto v = ops.number(i)) out.push_back(static_cast<float>(*v));
  return out;
}
// Leaves the box empty unless the last operand is a name.
Boxed<std::string> last_name(Operands& ops) {
  if (ops.size() && ops.is_name(ops.size() - 1)) return Boxed<std::string>(name(ops, ops.size() - 1));
  return {};
}

// "[...] TJ" whose array holds only strings and numbers, read straight into
// the record's elements; false (and `out` to be dropped) for anything else
// ("N G R" among them, at its "R"), which the general way reads.
bool text_array_then_tj(const char* p, const char* end, std::vector<TextArrayElement>& out, const char*& rest) {
  // Elements are gathered as bytes first, so that the list is made once at
  // its length.
  struct Piece {
    // Both pointers are null for a number; for a string they bound its raw bytes in the input.
    const char* begin;
    const char* end;
    float value;
    Operands::Kind kind;  // Literal, EscapedLiteral, Hex, or Real for a number
  };
  std::array<Piece, 48> pieces;
  std::size_t n = 0;
  auto flush = [&](std::size_t more) {
    // Growth at least doubles the capacity, so a long array is not copied at each flush. `more`
    // asks for room ahead: the first full batch of 48 reserves 96, while a short array gets
    // exactly its length.
    if (const std::size_t want = out.size() + n + more; want > out.capacity())
      out.reserve(std::max(want, 2 * out.capacity()));
    for (std::size_t k = 0; k < n; ++k) {
      const Piece& e = pieces[k];
      const std::string_view raw(e.begin, static_cast<std::size_t>(e.end - e.begin));
      switch (e.kind) {
        case Operands::Kind::Real: out.emplace_back(TextArrayElement::adjustment(e.value)); break;
        case Operands::Kind::Literal: out.emplace_back(TextArrayElement::text(std::string(raw))); break;
        case Operands::Kind::EscapedLiteral: out.emplace_back(TextArrayElement::text(unescape_literal_string(raw))); break;
        default: out.emplace_back(TextArrayElement::text(decode_hex_string(raw))); break;
      }
    }
    n = 0;
  };
  const char* cur = p + 1;
  Token tok;
  for (;;) {
    // Must come before pieces[n] is used: with 48 gathered, the next index would lie past the
    // array.
    if (n == pieces.size()) flush(pieces.size());
    cur = skip_white_and_comments(cur, end);
    if (cur == end) return false;
    const auto c = static_cast<unsigned char>(*cur);
    Piece& e = pieces[n];
    if (c == '(') {
      bool escaped;
      const char* close = literal_string_end(cur, end, escaped);
      // Giving up costs nothing but the second reading: the caller's position has not moved, and
      // the general way reports the error.
      if (!close) return false;
      e = Piece{cur + 1, close, 0, escaped ? Operands::Kind::EscapedLiteral : Operands::Kind::Literal};
      ++n;
      cur = close + 1;
      continue;
    }
    if (starts_number(c)) {
      const char* after = nullptr;
      if (!lex_inline::number(cur, end, tok, after)) return false;
      const double v = tok.kind == TokenKind::Integer ? static_cast<double>(tok.integer) : tok.real;
      e = Piece{nullptr, nullptr, static_cast<float>(v), Operands::Kind::Real};
      ++n;
      cur = after;
      continue;
    }
    if (c == '<') {
      // A dictionary is no text element, so the general way takes over.
      if (end - cur > 1 && cur[1] == '<') return false;
      const char* after = nullptr;
      if (!lex_inline::hex_string(cur, end, tok, after)) return false;
      e = Piece{tok.raw.data(), tok.raw.data() + tok.raw.size(), 0, Operands::Kind::Hex};
      ++n;
      cur = after;
      continue;
    }
    // Names, nested arrays and the "R" of a reference end up here.
    if (c != ']') return false;
    const char* k = skip_white_and_comments(cur + 1, end);
    const char* e_end = k;
    while (e_end < end && is_keyword_byte(static_cast<unsigned char>(*e_end))) ++e_end;
    // The keyword must be TJ exactly. An array before another operator, as in "[3 2] 0 d", is
    // turned down here and read again as an object.
    if (e_end - k != 2 || k[0] != 'T' || k[1] != 'J') return false;
    // The remaining pieces are written out, and `rest` is set, only on success.
    flush(0);
    rest = e_end;
    return true;
  }
}

// Hands the record to `put`, which builds it where it is kept.
template <typename Put>
[[gnu::always_inline]] inline void build(OperatorKind kind, std::string_view keyword, Operands& ops, Put&& put) {
  using K = OperatorKind;
  // Operands are taken by position and a missing one gets the default written in its case, so a
  // short operation still makes a record. Surplus operands are ignored by the cases that read
  // fixed positions.
  switch (kind) {
    case K::MoveText: return put(op::MoveText{num(ops, 0, 0), num(ops, 1, 0)});
    case K::MoveTextSetLeading: return put(op::MoveTextSetLeading{num(ops, 0, 0), num(ops, 1, 0)});
    case K::SetTextMatrix:
      // The defaults are those of the identity matrix, so Tm without operands sets the identity.
      return put(op::SetTextMatrix{num(ops, 0, 1), num(ops, 1, 0), num(ops, 2, 0),
                               num(ops, 3, 1), num(ops, 4, 0), num(ops, 5, 0)});
    case K::NextLine: return put(op::NextLine{});
    case K::ShowText: return put(op::ShowText{str(ops, 0)});
    case K::ShowTextArray: {
      // Reached when the direct reading of the array was turned down. An operand that is no array
      // gives an empty list.
      const Object* o = ops.object(0);
      const Array* a = o ? o->as_array() : nullptr;
      if (!a) return put(op::ShowTextArray{});
      return put(op::ShowTextArray{text_array_elements(a->items())});
    }
    case K::NextLineShowText: return put(op::NextLineShowText{str(ops, 0)});
    case K::NextLineShowTextSpaced: return put(op::NextLineShowTextSpaced{num(ops, 0, 0), num(ops, 1, 0), str(ops, 2)});
    case K::SetCharSpacing: return put(op::SetCharSpacing{num(ops, 0, 0)});
    case K::SetWordSpacing: return put(op::SetWordSpacing{num(ops, 0, 0)});
    case K::SetHorizontalScaling: return put(op::SetHorizontalScaling{num(ops, 0, 100)});
    case K::SetLeading: return put(op::SetLeading{num(ops, 0, 0)});
    case K::SetFont: return put(op::SetFont{name(ops, 0), num(ops, 1, 12)});
    case K::SetTextRenderMode: return put(op::SetTextRenderMode{small(ops)});
    case K::SetTextRise: return put(op::SetTextRise{num(ops, 0, 0)});
    case K::SaveState: return put(op::SaveState{});
    case K::RestoreState: return put(op::RestoreState{});
    case K::ConcatMatrix:
      return put(op::ConcatMatrix{num(ops, 0, 1), num(ops, 1, 0), num(ops, 2, 0),
                              num(ops, 3, 1), num(ops, 4, 0), num(ops, 5, 0)});
    case K::SetFillRgb: return put(op::SetFillRgb{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0)});
    case K::SetStrokeRgb: return put(op::SetStrokeRgb{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0)});
    case K::SetFillGray: return put(op::SetFillGray{num(ops, 0, 0)});
    case K::SetStrokeGray: return put(op::SetStrokeGray{num(ops, 0, 0)});
    case K::SetFillCmyk: return put(op::SetFillCmyk{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0)});
    case K::SetStrokeCmyk: return put(op::SetStrokeCmyk{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0)});
    case K::SetFillColorSpace: return put(op::SetFillColorSpace{name(ops, 0, "DeviceGray")});
    case K::SetStrokeColorSpace: return put(op::SetStrokeColorSpace{name(ops, 0, "DeviceGray")});
    case K::SetFillColor: return put(op::SetFillColor{numbers(ops)});
    case K::SetStrokeColor: return put(op::SetStrokeColor{numbers(ops)});
    // "0.5 /P1 scn" gives one component and the name P1; "/P1 scn" gives no components and the
    // name.
    case K::SetFillColorN: return put(op::SetFillColorN{numbers(ops), last_name(ops)});
    case K::SetStrokeColorN: return put(op::SetStrokeColorN{numbers(ops), last_name(ops)});
    case K::BeginText: return put(op::BeginText{});
    case K::EndText: return put(op::EndText{});
    // The name is the last operand, not the first, so stray operands before it do no harm.
    case K::PaintXObject: return put(op::PaintXObject{ops.size() ? name(ops, ops.size() - 1) : std::string()});
    case K::MoveTo: return put(op::MoveTo{num(ops, 0, 0), num(ops, 1, 0)});
    case K::LineTo: return put(op::LineTo{num(ops, 0, 0), num(ops, 1, 0)});
    case K::CurveTo:
      return put(op::CurveTo{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0), num(ops, 4, 0), num(ops, 5, 0)});
    case K::CurveToV: return put(op::CurveToV{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0)});
    case K::CurveToY: return put(op::CurveToY{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0)});
    case K::ClosePath: return put(op::ClosePath{});
    case K::Rectangle: return put(op::Rectangle{num(ops, 0, 0), num(ops, 1, 0), num(ops, 2, 0), num(ops, 3, 0)});
    case K::Stroke: return put(op::Stroke{});
    case K::Fill: return put(op::Fill{});
    case K::FillEvenOdd: return put(op::FillEvenOdd{});
    case K::CloseStroke: return put(op::CloseStroke{});
    case K::CloseFillStroke: return put(op::CloseFillStroke{});
    case K::FillStroke: return put(op::FillStroke{});
    case K::FillStrokeEvenOdd: return put(op::FillStrokeEvenOdd{});
    case K::CloseFillStrokeEvenOdd: return put(op::CloseFillStrokeEvenOdd{});
    case K::EndPath: return put(op::EndPath{});
    case K::Clip: return put(op::Clip{});
    case K::ClipEvenOdd: return put(op::ClipEvenOdd{});
    case K::SetLineWidth: return put(op::SetLineWidth{num(ops, 0, 1)});
    case K::SetDash: {
      op::SetDash d;
      // "[3 2] 0 d" gives the array 3, 2 and phase 0. Elements that are not numbers are left out,
      // and a missing array leaves the pattern empty.
      if (const Object* o = ops.object(0))
        if (const Array* a = o->as_array())
          for (const Object& e : *a)
            if (auto v = e.as_number()) d.array.push_back(static_cast<float>(*v));
      d.phase = num(ops, 1, 0);
      return put(std::move(d));
    }
    case K::SetLineCap: return put(op::SetLineCap{small(ops)});
    case K::SetLineJoin: return put(op::SetLineJoin{small(ops)});
    case K::SetMiterLimit: return put(op::SetMiterLimit{num(ops, 0, 10)});
    case K::SetRenderingIntent: return put(op::SetRenderingIntent{name(ops, 0, "RelativeColorimetric")});
    case K::SetFlatness: return put(op::SetFlatness{num(ops, 0, 1)});
    case K::SetExtGState: return put(op::SetExtGState{name(ops, 0)});
    case K::PaintShading: return put(op::PaintShading{name(ops, 0)});
    case K::BeginMarkedContent: return put(op::BeginMarkedContent{name(ops, 0)});
    case K::BeginMarkedContentProps: {
      std::string tag = name(ops, 0);
      // The properties are kept as a whole object, whether a name or a dictionary; without them an
      // empty Object stands in.
      return put(Operator::marked_content_props(std::move(tag), ops.slot(1) ? ops.take_object(1) : Object()));
    }
    case K::EndMarkedContent: return put(op::EndMarkedContent{});
    case K::InlineImage:  // handled by the caller
    case K::Other: break;
  }
  // For an unlisted keyword nothing is interpreted: its spelling and all its operands, in order,
  // go into the record.
  return put(Operator::other(std::string(keyword), ops.take()));
}

// Reads one operation from the front of `input`, handing its record to
// `put`; gives where the rest starts.
template <typename Put>
[[gnu::always_inline]] inline std::expected<const char*, ContentParseError> read_operation(std::string_view input, Put&& put) {
  // Error offsets are counted from here, however far p has moved.
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  Operands ops;
  const char* p = begin;
  Token tok;
  for (;;) {
    // One class lookup a byte serves white space and the operand's kind.
    if (p == end) return std::unexpected(ContentParseError{input.size()});
    const auto c = static_cast<unsigned char>(*p);
    const std::uint8_t cls = kByteClass[c];
    if (cls & kWhite) {
      ++p;
      continue;
    }
    if (cls & kKeywordStart) {
      // "N G R" is one operand, a reference.
      if (c == 'R' && (end - p == 1 || !lex_inline::is_ascii_letter(p[1])) && ops.join_reference()) [[unlikely]] {
        // The R belongs to the operand just joined. In "RG" a letter follows, so that stays a
        // keyword.
        ++p;
        continue;
      }
      break;
    }
    // Operands: numbers, names and strings straight from the lexer.
    const char* rest = nullptr;
    if (cls & kNumberStart) {
      // When the lexer turns the number down, control falls through to the object parser below,
      // which then decides whether it is an operand or an error.
      if (lex_inline::number(p, end, tok, rest)) {
        if (tok.kind == TokenKind::Integer)
          ops.push_integer(tok.integer, lex_inline::is_digit(static_cast<char>(c)));
        else
          ops.push_real(tok.real);
        p = rest;
        continue;
      }
    } else if (c == '/') {
      bool escaped = false;
      const char* e = lex_inline::name_end(p + 1, end, escaped);
      // The range leaves out the slash; escapes are only noted here and decoded when the name is
      // taken.
      ops.push_bytes(escaped ? Operands::Kind::EscapedName : Operands::Kind::Name, p + 1, e);
      p = e;
      continue;
    } else if (c == '%') {
      while (p < end && *p != '\n' && *p != '\r') ++p;
      continue;
    } else if (c == '(') {
      // An unclosed string is left to the object parser.
      bool escaped;
      if (const char* close = literal_string_end(p, end, escaped)) {
        ops.push_bytes(escaped ? Operands::Kind::EscapedLiteral : Operands::Kind::Literal, p + 1, close);
        p = close + 1;
        continue;
      }
    } else if (c == '<' && !(end - p > 1 && p[1] == '<')) {
      if (lex_inline::hex_string(p, end, tok, rest)) {
        ops.push_bytes(Operands::Kind::Hex, tok.raw.data(), tok.raw.data() + tok.raw.size());
        p = rest;
        continue;
      }
    } else if (c == '[' && ops.size() == 0) {
      // Tried only for an array that comes first. On success the whole operation is done and its
      // record handed over at once; on failure the elements are dropped and p still stands at the
      // bracket.
      std::vector<TextArrayElement> elements;
      if (text_array_then_tj(p, end, elements, rest)) {
        put(op::ShowTextArray{std::move(elements)});
        return rest;
      }
    }
    // Takes arrays, dictionaries and whatever the branches above left, including bytes that start
    // no operand, for which it supplies the failure.
    auto parsed = parse_pdf_object(std::string_view(p, static_cast<std::size_t>(end - p)));
    if (!parsed) {
      // The extent is counted from the operand, so its own offset is added: 3 bytes looked at in
      // an operand at 10 make 13.
      const std::size_t offset = static_cast<std::size_t>(p - begin);
      return std::unexpected(
          ContentParseError{offset + failure_extent(std::string_view(p, static_cast<std::size_t>(end - p)), parsed.error())});
    }
    ops.push_object(std::move(parsed->object));
    p = parsed->rest.data();
    // An empty rest need not point into the input, so the end is set directly.
    if (parsed->rest.empty()) p = end;
  }

  // Holds at least one byte, because the loop is left only at a byte that can start a keyword.
  const char* k = p;
  while (p < end && is_keyword_byte(static_cast<unsigned char>(*p))) ++p;
  const std::string_view keyword(k, static_cast<std::size_t>(p - k));
  const OperatorKind kind = content_detail::keyword_kind(keyword);
  if (kind == OperatorKind::InlineImage) {
    // p stands just behind BI, where the key-value pairs begin. Operands gathered before BI are
    // not used.
    auto image = parse_inline_image(std::string_view(p, static_cast<std::size_t>(end - p)));
    if (!image) return std::unexpected(ContentParseError{static_cast<std::size_t>(p - begin) + image.error().examined});
    put(std::move(image->operation));
    return end - image->rest.size();
  }
  build(kind, keyword, ops, put);
  return p;
}

}  // namespace

// Reads a single operation and gives the input left behind it, or how many bytes had been examined
// when reading failed.
OperationResult parse_operation(std::string_view input) {
  // The record is built inside the result, which is returned as it is.
  OperationResult result = std::unexpected(ContentParseError{0});
  auto read = read_operation(input, [&](auto&& record) {
    // Called once when reading succeeds and not at all when it fails. The rest is not known yet,
    // so it is left empty here and filled in below.
    result.emplace(std::string_view(), Operator(std::forward<decltype(record)>(record)));
  });
  if (read)
    result->rest = std::string_view(*read, static_cast<std::size_t>(input.data() + input.size() - *read));
  else
    result = std::unexpected(read.error());
  return result;
}

namespace content_detail {

// Appends to `out` without clearing it, reading from offset `from` until the stream ends, an
// operation fails or the cap is met. The offset returned is where reading stopped.
OperationRun append_operations(std::string_view stream, std::size_t from, std::vector<Operator>& out) {
  const char* const begin = stream.data();
  const char* const end = begin + stream.size();
  const char* p = begin + from;
  auto put = [&](auto&& record) { out.emplace_back(std::forward<decltype(record)>(record)); };
  for (;;) {
    // Skipped here first, so that trailing white space or a comment counts as the end and not as
    // an operation cut short.
    p = skip_white_and_comments(p, end);
    if (p == end) return OperationRun{stream.size(), OperationRun::Stop::End, 0, 0};
    // On failure p has not moved, so the offset reported is that of the failing operation's first
    // byte, and earlier records stay in `out`.
    auto read = read_operation(std::string_view(p, static_cast<std::size_t>(end - p)), put);
    if (!read) [[unlikely]]
      return OperationRun{static_cast<std::size_t>(p - begin), OperationRun::Stop::Failed, read.error().examined, 0};
    p = *read;
    // The cap is held against the whole of `out`, including what it held before the call. It is
    // tested after an operation is added, so one is added even when the list was already full.
    if (const std::uint64_t cap = max_ops_per_stream(); out.size() >= cap) [[unlikely]]
      return OperationRun{static_cast<std::size_t>(p - begin), OperationRun::Stop::Cap, 0, cap};
  }
}

}  // namespace content_detail

// The view points into the operand's own string and holds only as long as that operand lives
// unchanged.
std::optional<std::string_view> string_operand(std::span<const Object> operands, std::size_t position) {
  if (position >= operands.size()) return std::nullopt;
  if (const std::string* s = operands[position].as_string()) return std::string_view(*s);
  return std::nullopt;
}

// Elements that are neither strings nor numbers are dropped, so the result can be shorter than the
// array.
std::vector<TextArrayElement> text_array_elements(std::span<const Object> elements) {
  std::vector<TextArrayElement> out;
  out.reserve(elements.size());
  for (const Object& e : elements) {
    if (const std::string* s = e.as_string())
      out.push_back(TextArrayElement::text(*s));
    else if (auto v = e.as_number())
      out.push_back(TextArrayElement::adjustment(static_cast<float>(*v)));
  }
  return out;
}

// Leaves out the adjustments. The views point into `elements`, which must outlive them.
std::vector<std::string_view> text_array_strings(std::span<const TextArrayElement> elements) {
  std::vector<std::string_view> out;
  for (const auto& e : elements)
    if (const std::string* s = e.as_text()) out.emplace_back(*s);
  return out;
}

}  // namespace pdf_kolim
