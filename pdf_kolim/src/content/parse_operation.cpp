// One content-stream operation: operands read like PDF objects, then the
// keyword, then the record filled from the operands by position. Numbers
// and names, nearly every operand, are read straight from the lexer; the
// rest goes through the object parser.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "content/append_operation.h"
#include "content/keyword_kind.h"
#include "parser/lexer_inline.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

using content_detail::is_white;

// The operands of one operation. Numbers, nearly all operands, are kept as
// plain values (six inline); other operands as objects on the side.
class Operands {
 public:
  // Left uninitialised until pushed: zeroing the slots cost more than
  // reading most operations.
  struct Slot {
    bool is_number;
    bool is_integer;
    double value;
    std::int64_t integer;
    std::size_t object;
  };

  Operands() = default;
  Operands(const Operands&) = delete;
  Operands& operator=(const Operands&) = delete;
  [[gnu::always_inline]] ~Operands() {
    for (std::size_t k = 0; k < n_objects_ && k < kInlineObjects; ++k) inline_objects_[k].o.~Object();
  }

  std::size_t size() const { return n_; }
  [[gnu::always_inline]] const Slot* slot(std::size_t i) const {
    if (i >= n_) return nullptr;
    return i < kInline ? &inline_[i] : &more_->slots[i - kInline];
  }
  // The operand as an object, when it is no number.
  const Object* object(std::size_t i) const {
    const Slot* s = slot(i);
    return s && !s->is_number ? &object_at(s->object) : nullptr;
  }
  // The text of a name or string operand, to be moved out by the one
  // record that reads it.
  std::string* text(std::size_t i, bool want_name) {
    const Object* o = object(i);
    const std::string* t = !o ? nullptr : want_name ? o->as_name() : o->as_string();
    return const_cast<std::string*>(t);
  }
  const Object* last_object() const { return n_ ? object(n_ - 1) : nullptr; }
  [[gnu::always_inline]] std::optional<double> number(std::size_t i) const {
    const Slot* s = slot(i);
    if (!s) return std::nullopt;
    if (s->is_number) return s->value;
    return object_at(s->object).as_number();
  }
  void push_integer(std::int64_t v) { push(Slot{true, true, static_cast<double>(v), v, 0}); }
  void push_real(double v) { push(Slot{true, false, v, 0, 0}); }
  void push_object(Object o) {
    if (n_objects_ < kInlineObjects)
      new (&inline_objects_[n_objects_].o) Object(std::move(o));
    else
      overflow().objects.push_back(std::move(o));
    push(Slot{false, false, 0, 0, n_objects_++});
  }
  std::vector<Object> take() {
    std::vector<Object> out;
    out.reserve(n_);
    for (std::size_t i = 0; i < n_; ++i) {
      const Slot& s = *slot(i);
      if (!s.is_number)
        out.push_back(std::move(object_at(s.object)));
      else if (s.is_integer)
        out.emplace_back(s.integer);
      else
        out.emplace_back(s.value);
    }
    return out;
  }

 private:
  [[gnu::always_inline]] void push(const Slot& s) {
    if (n_ < kInline)
      inline_[n_] = s;
    else
      overflow().slots.push_back(s);
    ++n_;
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
    Cell() {}
    ~Cell() {}
    Object o;
  };
  static constexpr std::size_t kInline = 6;
  // Names, strings and arrays: rarely more than two to an operation, and a
  // list of their own cost an allocation for each.
  static constexpr std::size_t kInlineObjects = 2;
  std::array<Slot, kInline> inline_;
  std::array<Cell, kInlineObjects> inline_objects_;
  std::unique_ptr<Overflow> more_;
  std::size_t n_ = 0;
  std::size_t n_objects_ = 0;
};

// Byte classes of the operation reader, one lookup a byte.
constexpr std::uint8_t kWhite = 1, kKeyword = 2;
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20) t[u] |= kWhite;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '"' || c == '\'' ||
        c == '*')
      t[u] |= kKeyword;
  }
  return t;
}();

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

bool starts_keyword(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '*';
}

// How many bytes a failed object read looked at: to the end when it ran
// into an unterminated string, else up to the failing byte.
std::size_t failure_extent(std::string_view from_op, const ParseFailure& failure) {
  const std::size_t at = from_op.size() - failure.remaining.size();
  if (failure.remaining.empty()) return from_op.size();
  const char c = failure.remaining.front();
  if (c == '(' || c == '<') return from_op.size();
  return std::min(from_op.size(), at + 1);
}

float num(const Operands& ops, std::size_t i, float fallback) {
  if (auto v = ops.number(i)) return static_cast<float>(*v);
  return fallback;
}
// Each operand is read by one field of the record, so its text is moved.
std::string name(Operands& ops, std::size_t i, std::string_view fallback = {}) {
  if (std::string* n = ops.text(i, true)) return std::move(*n);
  return std::string(fallback);
}
std::string str(Operands& ops, std::size_t i) {
  if (std::string* s = ops.text(i, false)) return std::move(*s);
  return {};
}
std::uint8_t small(const Operands& ops) {
  const Operands::Slot* s = ops.slot(0);
  if (s && s->is_number && s->is_integer) return static_cast<std::uint8_t>(static_cast<std::uint64_t>(s->integer) & 0xFF);
  return 0;
}
std::vector<float> numbers(const Operands& ops) {
  std::vector<float> out;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (auto v = ops.number(i)) out.push_back(static_cast<float>(*v));
  return out;
}
Boxed<std::string> last_name(const Operands& ops) {
  if (const Object* o = ops.last_object())
    if (const std::string* n = o->as_name()) return Boxed<std::string>(*n);
  return {};
}

// "[...] TJ" whose array holds only strings and numbers, read straight into
// the record's elements; false (and `out` to be dropped) for anything else,
// which the general way reads.
bool text_array_then_tj(const char* p, const char* end, std::vector<TextArrayElement>& out, const char*& rest) {
  const char* cur = p + 1;
  out.reserve(8);
  for (;;) {
    cur = lex_inline::skip_whitespace_and_comments(cur, end);
    Token tok;
    const char* after = nullptr;
    if (!lex_inline::token_after_whitespace(cur, end, tok, after)) return false;
    switch (tok.kind) {
      case TokenKind::String: out.push_back(TextArrayElement::text(unescape_literal_string(tok.raw))); break;
      case TokenKind::HexString: out.push_back(TextArrayElement::text(decode_hex_string(tok.raw))); break;
      case TokenKind::Real: out.push_back(TextArrayElement::adjustment(static_cast<float>(tok.real))); break;
      case TokenKind::Integer: {
        // "N G R" is a reference, which the record drops. Only a number can
        // be G: a string after the number is not read twice.
        const char* q = lex_inline::skip_whitespace_and_comments(after, end);
        Token second;
        const char* second_rest = nullptr;
        if (q < end && (lex_inline::is_digit(*q) || *q == '+' || *q == '-' || *q == '.') &&
            lex_inline::number(q, end, second, second_rest) && second.kind == TokenKind::Integer) {
          const char* r = lex_inline::skip_whitespace_and_comments(second_rest, end);
          if (r < end && *r == 'R' && (end - r == 1 || !lex_inline::is_ascii_letter(r[1]))) return false;
        }
        out.push_back(TextArrayElement::adjustment(static_cast<float>(static_cast<double>(tok.integer))));
        break;
      }
      case TokenKind::ArrayEnd: {
        const char* k = skip_white_and_comments(after, end);
        const char* e = k;
        while (e < end && is_keyword_byte(static_cast<unsigned char>(*e))) ++e;
        if (e - k != 2 || k[0] != 'T' || k[1] != 'J') return false;
        rest = e;
        return true;
      }
      default: return false;
    }
    cur = after;
  }
}

// Hands the record to `put`, which builds it where it is kept.
template <typename Put>
void build(OperatorKind kind, std::string_view keyword, Operands& ops, Put&& put) {
  using K = OperatorKind;
  switch (kind) {
    case K::MoveText: return put(op::MoveText{num(ops, 0, 0), num(ops, 1, 0)});
    case K::MoveTextSetLeading: return put(op::MoveTextSetLeading{num(ops, 0, 0), num(ops, 1, 0)});
    case K::SetTextMatrix:
      return put(op::SetTextMatrix{num(ops, 0, 1), num(ops, 1, 0), num(ops, 2, 0),
                               num(ops, 3, 1), num(ops, 4, 0), num(ops, 5, 0)});
    case K::NextLine: return put(op::NextLine{});
    case K::ShowText: return put(op::ShowText{str(ops, 0)});
    case K::ShowTextArray: {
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
    case K::SetFillColorN: return put(op::SetFillColorN{numbers(ops), last_name(ops)});
    case K::SetStrokeColorN: return put(op::SetStrokeColorN{numbers(ops), last_name(ops)});
    case K::BeginText: return put(op::BeginText{});
    case K::EndText: return put(op::EndText{});
    case K::PaintXObject: {
      std::string* n = ops.size() ? ops.text(ops.size() - 1, true) : nullptr;
      return put(op::PaintXObject{n ? std::move(*n) : std::string()});
    }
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
      const Object* props = ops.object(1);
      if (!props && ops.slot(1)) {
        const Operands::Slot& s = *ops.slot(1);
        return put(Operator::marked_content_props(name(ops, 0), s.is_integer ? Object(s.integer) : Object(s.value)));
      }
      return put(Operator::marked_content_props(name(ops, 0), props ? *props : Object()));
    }
    case K::EndMarkedContent: return put(op::EndMarkedContent{});
    case K::InlineImage:  // handled by the caller
    case K::Other: break;
  }
  return put(Operator::other(std::string(keyword), ops.take()));
}

// Reads one operation from the front of `input`, handing its record to
// `put`; gives where the rest starts.
template <typename Put>
std::expected<const char*, ContentParseError> read_operation(std::string_view input, Put&& put) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  Operands ops;
  const char* p = begin;
  // A number token read ahead while looking for "N G R".
  const char* memo_at = nullptr;
  Token memo;
  const char* memo_rest = nullptr;
  for (;;) {
    p = skip_white_and_comments(p, end);
    if (p == end) return std::unexpected(ContentParseError{input.size()});
    const auto c = static_cast<unsigned char>(*p);
    if (starts_keyword(c)) break;
    // Operand: numbers and names straight from the lexer.
    Token tok;
    const char* rest = nullptr;
    if (c == '/') {
      bool escaped = false;
      lex_inline::name(p, end, tok, rest, escaped);
      ops.push_object(Object::name(escaped ? decode_name_escapes(tok.raw) : std::string(tok.raw)));
      p = rest;
      continue;
    }
    if (lex_inline::is_digit(static_cast<char>(c)) || c == '-' || c == '+' || c == '.') {
      bool lexed;
      if (memo_at == p) {
        tok = memo;
        rest = memo_rest;
        lexed = true;
      } else {
        lexed = lex_inline::number(p, end, tok, rest);
      }
      if (lexed) {
        bool plain = true;
        if (tok.kind == TokenKind::Integer) {
          // "N G R" is a reference for the object parser; leave it to it.
          // The integer read ahead is kept for the next operand.
          const char* q = lex_inline::skip_whitespace_and_comments(rest, end);
          if (q < end && lex_inline::is_digit(*q)) {
            Token second;
            const char* after = nullptr;
            if (lex_inline::number(q, end, second, after)) {
              memo_at = q;
              memo = second;
              memo_rest = after;
              if (second.kind == TokenKind::Integer) {
                const char* r = lex_inline::skip_whitespace_and_comments(after, end);
                if (r < end && *r == 'R' && (end - r == 1 || !lex_inline::is_ascii_letter(r[1]))) plain = false;
              }
            }
          }
        }
        if (plain) {
          if (tok.kind == TokenKind::Integer)
            ops.push_integer(tok.integer);
          else
            ops.push_real(tok.real);
          p = rest;
          continue;
        }
      }
    }
    if (c == '(' || (c == '<' && !(end - p > 1 && p[1] == '<'))) {
      // Strings, as the object parser reads them; an unclosed one is left to it.
      const bool literal = c == '(';
      if (literal ? lex_inline::literal_string(p, end, tok, rest) : lex_inline::hex_string(p, end, tok, rest)) {
        ops.push_object(Object::string(literal ? unescape_literal_string(tok.raw) : decode_hex_string(tok.raw)));
        p = rest;
        continue;
      }
    } else if (c == '[' && ops.size() == 0) {
      std::vector<TextArrayElement> elements;
      if (text_array_then_tj(p, end, elements, rest)) {
        put(op::ShowTextArray{std::move(elements)});
        return rest;
      }
    }
    auto parsed = parse_pdf_object(std::string_view(p, static_cast<std::size_t>(end - p)));
    if (!parsed) {
      const std::size_t offset = static_cast<std::size_t>(p - begin);
      return std::unexpected(
          ContentParseError{offset + failure_extent(std::string_view(p, static_cast<std::size_t>(end - p)), parsed.error())});
    }
    ops.push_object(std::move(parsed->object));
    p = parsed->rest.data();
    if (parsed->rest.empty()) p = end;
  }

  const char* k = p;
  while (p < end && is_keyword_byte(static_cast<unsigned char>(*p))) ++p;
  const std::string_view keyword(k, static_cast<std::size_t>(p - k));
  const OperatorKind kind = content_detail::keyword_kind(keyword);
  if (kind == OperatorKind::InlineImage) {
    auto image = parse_inline_image(std::string_view(p, static_cast<std::size_t>(end - p)));
    if (!image) return std::unexpected(ContentParseError{static_cast<std::size_t>(p - begin) + image.error().examined});
    put(std::move(image->operation));
    return end - image->rest.size();
  }
  build(kind, keyword, ops, put);
  return p;
}

}  // namespace

OperationResult parse_operation(std::string_view input) {
  // The record is built inside the result, which is returned as it is.
  OperationResult result = std::unexpected(ContentParseError{0});
  auto read = read_operation(input, [&](auto&& record) {
    result.emplace(std::string_view(), Operator(std::forward<decltype(record)>(record)));
  });
  if (read)
    result->rest = std::string_view(*read, static_cast<std::size_t>(input.data() + input.size() - *read));
  else
    result = std::unexpected(read.error());
  return result;
}

namespace content_detail {

std::expected<std::size_t, ContentParseError> append_operation(std::string_view input, std::vector<Operator>& out) {
  auto read = read_operation(input, [&](auto&& record) { out.emplace_back(std::forward<decltype(record)>(record)); });
  if (!read) return std::unexpected(read.error());
  return static_cast<std::size_t>(input.data() + input.size() - *read);
}

}  // namespace content_detail

std::optional<std::string_view> string_operand(std::span<const Object> operands, std::size_t position) {
  if (position >= operands.size()) return std::nullopt;
  if (const std::string* s = operands[position].as_string()) return std::string_view(*s);
  return std::nullopt;
}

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

std::vector<std::string_view> text_array_strings(std::span<const TextArrayElement> elements) {
  std::vector<std::string_view> out;
  for (const auto& e : elements)
    if (const std::string* s = e.as_text()) out.emplace_back(*s);
  return out;
}

}  // namespace pdf_kolim
