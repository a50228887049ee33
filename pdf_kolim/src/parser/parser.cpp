#include "pdf_kolim/parser.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "object/object_internals.h"
#include "parser/lexer_inline.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kTarget = "pdf_kolim::parser";

inline std::unexpected<ParseFailure> fail(std::string_view at, ParseKind kind) {
  return std::unexpected(ParseFailure{ParseSeverity::Error, at, kind, std::nullopt});
}

void spec_warning(std::string message, std::string_view section) {
  LOG_WARN(kTarget, "{}", message);
  push_thread_warning(StructuredWarning{WarningCategory::SpecViolation, std::nullopt, std::move(message), section});
}

// Reads objects through the inline lexer. Tokens are plain values; the one
// token read ahead (after an integer, or after ">>") is kept for the next
// read at that position, and container items are built in place.
class Parser {
 public:
  Parser(std::string_view input, const platform::SharedBytes* source)
      : end_(input.data() + input.size()), source_(source) {}

  ParseResult parse(const char* at) {
    // Built in place: a result is not moved on its way out.
    ParseResult result(std::in_place);
    const char* rest = nullptr;
    if (parse_value(at, result->object, rest))
      result->rest = lex_inline::view(rest, end_);
    else
      result = std::unexpected(failure_);
    return result;
  }

 private:
  // A token with what the parser needs to know beside it.
  struct Read {
    Token token;
    const char* rest = nullptr;
    bool name_escaped = false;
  };

  void set_failure(const char* at, ParseKind kind) {
    failure_ = ParseFailure{ParseSeverity::Error, lex_inline::view(at, end_), kind, std::nullopt};
  }

  // White space, then one token, as read_token reads it; on failure
  // `failure_` holds its failure.
  [[gnu::always_inline]] bool read_at(const char* at, Read& r) {
    const char* p = lex_inline::skip_whitespace_and_comments(at, end_);
    if (lex_inline::token_after_whitespace(p, end_, r.token, r.rest, r.name_escaped)) return true;
    set_failure(p, ParseKind::Char);
    return false;
  }
  // The same, served from the token read ahead when it was read at `at`.
  [[gnu::always_inline]] bool next(const char* at, Read& r) {
    if (have_memo_ && at == memo_at_) {
      have_memo_ = false;
      r = memo_;
      return true;
    }
    return read_at(at, r);
  }
  void remember(const char* at, const Read& r) {
    have_memo_ = true;
    memo_at_ = at;
    memo_ = r;
  }

  // After the integer `n`, reads the next token into `r`. When it is an
  // integer followed by "R" (no other alternative yields R, so a byte test
  // after white space is exact), `ref_end` is set past the "R" and a
  // reference is made.
  [[gnu::always_inline]] bool reference_after(std::int64_t n, const char* after, Read& r, bool& read, ObjectRef& ref,
                                               const char*& ref_end) {
    read = read_at(after, r);
    if (!read || r.token.kind != TokenKind::Integer) return false;
    const char* q = lex_inline::skip_whitespace_and_comments(r.rest, end_);
    if (q < end_ && *q == 'R' && (end_ - q == 1 || !lex_inline::is_ascii_letter(q[1]))) {
      ref = ObjectRef(static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(r.token.integer));
      ref_end = q + 1;
      return true;
    }
    return false;
  }

  struct DepthGuard {
    std::uint32_t& d;
    explicit DepthGuard(std::uint32_t& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  bool parse_value(const char* at, Object& out, const char*& out_rest) {
    Read r;
    if (!next(at, r)) return false;
    return value(r, at, out, out_rest);
  }

  // Fills `out` with the name of a Name token.
  static void set_name(const Read& r, Object& out) {
    if (r.token.bare_word || !r.name_escaped)
      ObjectInternals::emplace_name(out).append(r.token.raw);
    else
      ObjectInternals::emplace_name(out) = decode_name_escapes(r.token.raw);
  }

  // The value whose first token `r` was read at `at`.
  bool value(const Read& r, const char* at, Object& out, const char*& out_rest) {
    const Token& t = r.token;
    out_rest = r.rest;
    switch (t.kind) {
      case TokenKind::Integer: {
        Read la;
        bool read = false;
        ObjectRef ref;
        if (reference_after(t.integer, r.rest, la, read, ref, out_rest)) {
          ObjectInternals::emplace<ObjectRef>(out, ref);
        } else {
          ObjectInternals::emplace<std::int64_t>(out, t.integer);
          if (read) remember(r.rest, la);
        }
        return true;
      }
      case TokenKind::Real: ObjectInternals::emplace<double>(out, t.real); return true;
      case TokenKind::String:
        ObjectInternals::emplace<PdfString>(out, unescape_literal_string(t.raw));
        return true;
      case TokenKind::HexString: ObjectInternals::emplace<PdfString>(out, decode_hex_string(t.raw)); return true;
      case TokenKind::Name: set_name(r, out); return true;
      case TokenKind::True: ObjectInternals::emplace<bool>(out, true); return true;
      case TokenKind::False: ObjectInternals::emplace<bool>(out, false); return true;
      case TokenKind::Null: ObjectInternals::emplace<std::monostate>(out); return true;
      case TokenKind::ArrayStart:
        if (depth_ >= limits::kMaxObjectNesting) {
          set_failure(lex_inline::skip_whitespace_and_comments(at, end_), ParseKind::NestingLimit);
          return false;
        }
        return array(r.rest, out, out_rest);
      case TokenKind::DictStart:
        if (depth_ >= limits::kMaxObjectNesting) {
          set_failure(lex_inline::skip_whitespace_and_comments(at, end_), ParseKind::NestingLimit);
          return false;
        }
        return dictionary(r.rest, out, out_rest);
      default: set_failure(r.rest, ParseKind::Tag); return false;
    }
  }

  bool array(const char* cur, Object& out, const char*& out_rest) {
    DepthGuard guard(depth_);
    Array::Items items;
    items.reserve(16);
    Read r;
    bool read = next(cur, r);
    for (;;) {
      if (!read) {
        // Input that ends inside an array ends the array.
        if (cur != end_) return false;
        ObjectInternals::emplace<Array>(out, std::move(items));
        out_rest = cur;
        return true;
      }
      // The common items are built in place, and the token read after an
      // integer is the next one.
      switch (r.token.kind) {
        case TokenKind::ArrayEnd:
          ObjectInternals::emplace<Array>(out, std::move(items));
          out_rest = r.rest;
          return true;
        case TokenKind::Integer: {
          const std::int64_t n = r.token.integer;
          const char* after = r.rest;
          ObjectRef ref;
          const char* ref_end = nullptr;
          if (reference_after(n, after, r, read, ref, ref_end)) {
            items.emplace_back(ref);
            cur = ref_end;
            break;
          }
          items.emplace_back(n);
          cur = after;
          continue;
        }
        case TokenKind::Real:
          items.emplace_back(r.token.real);
          cur = r.rest;
          break;
        case TokenKind::Name:
          set_name(r, items.emplace_back());
          cur = r.rest;
          break;
        default:
          if (!value(r, cur, items.emplace_back(), cur)) return false;
      }
      read = next(cur, r);
    }
  }

  bool dictionary(const char* cur, Object& out, const char*& out_rest) {
    Dictionary dict;
    {
      DepthGuard guard(depth_);
      Read r;
      for (;;) {
        if (!next(cur, r)) {
          if (cur != end_) return false;
          ObjectInternals::emplace<Dictionary>(out, std::move(dict));
          out_rest = cur;
          return true;
        }
        if (r.token.kind == TokenKind::DictEnd) {
          cur = r.rest;
          break;
        }
        if (r.token.kind != TokenKind::Name) {
          set_failure(lex_inline::skip_whitespace_and_comments(cur, end_), ParseKind::Tag);
          return false;
        }
        std::string key = r.name_escaped ? decode_name_escapes(r.token.raw) : std::string(r.token.raw);
        const char* value_at = r.rest;
        Object v;
        const char* v_rest = nullptr;
        if (!parse_value(value_at, v, v_rest)) {
          if (failure_.kind == ParseKind::NestingLimit) return false;
          // A value that is no object may be a bare word.
          const char* p = lex_inline::skip_whitespace_and_comments(value_at, end_);
          Read w;
          bool read = lex_inline::token_after_whitespace(p, end_, w.token, w.rest, w.name_escaped);
          if (!read) {
            w = Read{};
            read = lex_inline::bare_word(p, end_, w.token, w.rest);
          }
          if (read && w.token.kind == TokenKind::Name) {
            set_name(w, v);
            v_rest = w.rest;
          } else {
            if (value_at == end_) {
              ObjectInternals::emplace<Dictionary>(out, std::move(dict));
              out_rest = value_at;
              return true;
            }
            if (read)
              set_failure(value_at, ParseKind::Alt);
            else
              set_failure(p, ParseKind::TakeWhile1);
            return false;
          }
        }
        dict.entries_mut().insert_or_assign(std::move(key), std::move(v));
        cur = v_rest;
      }
    }
    // A closed dictionary may be the head of a stream.
    Read r;
    bool read = next(cur, r);
    if (read && r.token.kind == TokenKind::StreamStart) {
      auto s = parse_stream_object(lex_inline::view(r.rest, end_), dict, source_);
      if (!s) {
        failure_ = s.error();
        return false;
      }
      ObjectInternals::emplace<Stream>(out, std::move(dict), std::move(s->data));
      out_rest = s->rest.data();
      return true;
    }
    if (read) remember(cur, r);
    ObjectInternals::emplace<Dictionary>(out, std::move(dict));
    out_rest = cur;
    return true;
  }

  const char* end_;
  const platform::SharedBytes* source_;
  std::uint32_t depth_ = 0;
  bool have_memo_ = false;
  const char* memo_at_ = nullptr;
  Read memo_;
  ParseFailure failure_;
};

}  // namespace

ParseResult parse_pdf_object(std::string_view input, const platform::SharedBytes* source) {
  Parser p(input, source);
  return p.parse(input.data());
}

std::expected<StreamData, ParseFailure> parse_stream_object(std::string_view in, const Dictionary& dict,
                                                            const platform::SharedBytes* source) {
  // Stream bytes that lie in `source` are shared with it rather than copied.
  auto bytes_of = [source](std::string_view raw) {
    return source ? source->slice(raw) : platform::SharedBytes::copy_of(raw);
  };
  if (in.starts_with("\r\n")) {
    in.remove_prefix(2);
  } else if (in.starts_with("\n")) {
    in.remove_prefix(1);
  } else if (in.starts_with("\r")) {
    spec_warning(
        "SPEC VIOLATION: Stream keyword followed by CR alone (should be CRLF or LF). Accepting in lenient mode for "
        "compatibility. PDF Spec: ISO 32000-1:2008, Section 7.3.8.1",
        "7.3.8.1");
    in.remove_prefix(1);
  } else {
    spec_warning(
        "SPEC VIOLATION: No newline after stream keyword (should be CRLF or LF). PDF Spec: ISO 32000-1:2008, Section "
        "7.3.8.1",
        "7.3.8.1");
  }

  if (const Object* length = dict.get("Length"); length && length->is_integer()) {
    std::int64_t declared = *length->as_integer();
    auto len = static_cast<std::uint64_t>(declared);
    if (len <= in.size()) {
      // The declared length stands only when "endstream" follows it; a
      // short length with other bytes after it would silently cut the data.
      std::string_view after = in.substr(len);
      std::size_t k = 0;
      while (k < after.size() && lex::is_ascii_whitespace(static_cast<unsigned char>(after[k]))) ++k;
      if (after.substr(k).starts_with("endstream"))
        return StreamData{after.substr(k + 9), bytes_of(in.substr(0, len))};
    }
    spec_warning(fmt::format("Stream /Length {} is incorrect, falling back to endstream scan", declared), "7.3.8.2");
  }

  std::size_t p = in.size() < 9 ? std::string_view::npos : in.find("endstream");
  if (p == std::string_view::npos) return fail(in, ParseKind::Eof);
  std::size_t end = p;
  if (end > 0 && in[end - 1] == '\n') {
    --end;
    if (end > 0 && in[end - 1] == '\r') --end;
  } else if (end > 0 && in[end - 1] == '\r') {
    --end;
  }
  return StreamData{in.substr(p + 9), bytes_of(in.substr(0, end))};
}

std::string unescape_literal_string(std::string_view raw) {
  // No escape lengthens the text, so it is written straight into room for
  // all of the raw bytes, with one allocation and no appends.
  std::string out;
  out.resize_and_overwrite(raw.size(), [raw](char* const buf, std::size_t) {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    char* w = buf;
    while (p < end) {
      if (*p != '\\') {
        // Runs without a backslash are copied whole; short ones byte by byte.
        if (end - p < 32) {
          *w++ = *p++;
          continue;
        }
        const auto* slash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        const char* const stop = slash ? slash : end;
        std::memcpy(w, p, static_cast<std::size_t>(stop - p));
        w += stop - p;
        p = stop;
        continue;
      }
      if (p + 1 >= end) {
        *w++ = '\\';
        break;
      }
      const char e = p[1];
      switch (e) {
        case 'n': *w++ = '\n'; p += 2; break;
        case 'r': *w++ = '\r'; p += 2; break;
        case 't': *w++ = '\t'; p += 2; break;
        case 'b': *w++ = '\b'; p += 2; break;
        case 'f': *w++ = '\f'; p += 2; break;
        case '(': case ')': case '\\': *w++ = e; p += 2; break;
        case '\n': p += 2; break;
        case '\r':
          p += 2;
          if (p < end && *p == '\n') ++p;
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = 0;
            const char* q = p + 1;
            for (int k = 0; k < 3 && q < end && *q >= '0' && *q <= '7'; ++k, ++q)
              value = value * 8 + static_cast<unsigned>(*q - '0');
            *w++ = static_cast<char>(value & 0xFF);
            p = q;
          } else {
            *w++ = '\\';  // unknown escape: keep the backslash, then the byte as usual
            ++p;
          }
      }
    }
    return static_cast<std::size_t>(w - buf);
  });
  return out;
}

namespace {

// Hex digit values; white space (HT LF FF CR SP, not NUL) is skipped and
// any other byte reads as 0.
constexpr std::uint8_t kSkip = 0xFF;
constexpr std::array<std::uint8_t, 256> kNibbles = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (unsigned char c : {0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] = kSkip;
  return t;
}();

}  // namespace

std::string decode_hex_string(std::string_view raw) {
  std::string out;
  out.resize_and_overwrite(raw.size() / 2 + 1, [raw](char* const buf, std::size_t) {
    char* w = buf;
    bool high = true;
    unsigned acc = 0;
    for (unsigned char c : raw) {
      const std::uint8_t v = kNibbles[c];
      if (v == kSkip) continue;
      if (high)
        acc = static_cast<unsigned>(v) << 4;
      else
        *w++ = static_cast<char>(acc | v);
      high = !high;
    }
    if (!high) *w++ = static_cast<char>(acc);
    return static_cast<std::size_t>(w - buf);
  });
  return out;
}

std::string strip_whitespace_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes)
    if (!lex::is_ascii_whitespace(c)) out += static_cast<char>(c);
  return out;
}

}  // namespace pdf_kolim
