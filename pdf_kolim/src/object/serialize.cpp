/*
 * Writes objects as PDF syntax, appended to whatever `out` already holds. serialize_object walks
 * arrays and dictionaries with a stack of frames and hands other values to write_scalar, which
 * picks the number, string, name or reference writer. Dictionary entries are sorted by key, so the
 * text does not depend on the order in which a map iterates. The frames keep pointers into the
 * object, which must stay unchanged until the call returns.
 */
#include "pdf_kolim/serialize.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "object/fixed_decimal.h"

namespace pdf_kolim {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Each byte's two upper-case hex digits.
constexpr std::array<char, 512> kHexPairs = [] {
  std::array<char, 512> t{};
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = kHexDigits[b >> 4];
    t[2 * b + 1] = kHexDigits[b & 0x0F];
  }
  return t;
}();

// Name bytes written as #XX: everything outside "!".."~" below 0x80, the
// delimiters and "#". Bytes from 0x80 stay raw: the lexer reads #80..#FF in
// a UTF-8 name as U+0080..U+00FF, so escaping them would change the name.
constexpr std::array<bool, 256> make_name_escapes() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x21; ++c) t[c] = true;
  t[0x7F] = true;
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%', '#'}) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kNameEscapes = make_name_escapes();

void append_integer(std::string& out, std::int64_t value) {
  // Room for the longest value, -9223372036854775808 with its 20 characters, so the result's error
  // code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_reference(std::string& out, ObjectRef ref) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, ref.id);
  out.append(buf, r.ptr);
  out.push_back(' ');
  // The id is already copied out, so the buffer can be reused: id 12 and gen 0 give "12 0 R".
  r = std::to_chars(buf, buf + sizeof buf, ref.gen);
  out.append(buf, r.ptr);
  out += " R";
}

// Every kind but Array and Dictionary.
void write_scalar(std::string& out, const Object& object) {
  switch (object.type()) {
    case Object::Type::Null: out += "null"; break;
    case Object::Type::Boolean: out += *object.as_bool() ? "true" : "false"; break;
    case Object::Type::Integer: append_integer(out, *object.as_integer()); break;
    case Object::Type::Real: append_fixed6(out, *object.as_real()); break;
    case Object::Type::String: serialize_string(out, *object.as_string()); break;
    case Object::Type::Name: serialize_name(out, *object.as_name()); break;
    case Object::Type::Stream: out += "(stream)"; break;
    case Object::Type::Reference: append_reference(out, *object.as_reference()); break;
    case Object::Type::Array:
    case Object::Type::Dictionary: break;
  }
}

// Streams are left out here, so write_scalar gets them and their dictionary is not walked.
bool is_container(const Object& o) { return o.is_array() || o.is_dictionary(); }

// One open array or dictionary; an explicit stack, so nesting depth is
// bounded by memory, not by the call stack.
struct Frame {
  // Null marks a dictionary frame, even one with no entries.
  const Array* array = nullptr;
  std::vector<std::pair<std::string_view, const Object*>> entries;  // dictionaries, by key
  std::size_t next = 0;
};

void open_container(std::string& out, std::vector<Frame>& stack, const Object& object) {
  Frame frame;
  if (const auto* array = object.as_array()) {
    frame.array = array;
    out.push_back('[');
  } else {
    const auto& map = object.as_dictionary()->entries();
    frame.entries.reserve(map.size());
    for (const auto& [key, value] : map) frame.entries.emplace_back(key, &value);
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out += "<<";
  }
  stack.push_back(std::move(frame));
}

}  // namespace

// One byte outside 32..126 switches the whole string to hex: "a(b" gives (a\(b), while "A" plus a
// line feed gives <410A>. An empty string counts as printable and gives (). `bytes` must not point
// into `out`, which may reallocate while it is being read.
void serialize_string(std::string& out, std::string_view bytes) {
  const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 126;
  });
  if (printable) {
    out.push_back('(');
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c != '(' && c != ')' && c != '\\') continue;
      out.append(bytes.data() + run, i - run);
      out.push_back('\\');
      // The run restarts at the character itself, so it is copied after its backslash with the
      // next run.
      run = i;
    }
    out.append(bytes.data() + run, bytes.size() - run);
    out.push_back(')');
    return;
  }
  const std::size_t at = out.size();
  // Old content plus two brackets and two digits per byte; the callback writes from `at` on, so
  // the earlier text stays.
  const std::size_t size = at + 2 + 2 * bytes.size();
  // g++ 12 may hand the callback the grown capacity instead of `size`, so
  // the size is returned as computed here.
  out.resize_and_overwrite(size, [&](char* buf, std::size_t) {
    char* p = buf + at;
    *p++ = '<';
    for (char c : bytes) {
      std::memcpy(p, &kHexPairs[2 * static_cast<unsigned char>(c)], 2);
      p += 2;
    }
    *p = '>';
    return size;
  });
}

void serialize_name(std::string& out, std::string_view name) {
  out.push_back('/');
  std::size_t run = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (!kNameEscapes[b]) continue;
    out.append(name.data() + run, i - run);
    const char escape[3] = {'#', kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
    out.append(escape, 3);
    // Skips the byte, since its escape has replaced it: "A B#" gives /A#20B#23.
    run = i + 1;
  }
  out.append(name.data() + run, name.size() - run);
}

// A dictionary with A = 1 and B = [2 3] gives <</A 1/B [2 3]>>: array items are separated by
// spaces, while the slash of the next key is enough to separate entries.
void serialize_object(std::string& out, const Object& object) {
  if (!is_container(object)) {
    write_scalar(out, object);
    return;
  }
  std::vector<Frame> stack;
  open_container(out, stack, object);
  while (!stack.empty()) {
    // Refers into `stack`, so it may dangle once open_container pushes a frame; `next` is advanced
    // before that, and `child` points into the object rather than the stack.
    Frame& frame = stack.back();
    const Object* child;
    if (frame.array) {
      if (frame.next == frame.array->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out.push_back(' ');
      child = &(*frame.array)[frame.next++];
    } else {
      if (frame.next == frame.entries.size()) {
        out += ">>";
        stack.pop_back();
        continue;
      }
      const auto& [key, value] = frame.entries[frame.next++];
      serialize_name(out, key);
      out.push_back(' ');
      child = value;
    }
    if (is_container(*child))
      open_container(out, stack, *child);  // `frame` is not used past this point
    else
      write_scalar(out, *child);
  }
}

}  // namespace pdf_kolim
