// Random objects written by the serialiser read back through the parser as
// the same objects, reals compared at the six decimals they are written
// with.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "object/fixed_decimal.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/serialize.h"

namespace pdf_kolim {
namespace {

// The engine is seeded and nothing else feeds it, so a failing run repeats with the same build.
// Two draws passed as arguments to one call have no fixed order in C++, so another compiler may
// build other objects from the same seed.
class RandomObjects {
 public:
  explicit RandomObjects(std::uint64_t seed) : rng_(seed) {}

  // An object whose containers nest exactly `depth` levels.
  Object make(int depth) {
    if (depth == 0) return scalar();
    const bool dict = coin();
    // One to four children, of which just the one at `deep_at` goes on nesting. Size therefore
    // grows in line with depth: 100 levels hold at most 400 children, where nesting all of them
    // could give 4^100.
    const int width = static_cast<int>(below(4)) + 1;
    const int deep_at = static_cast<int>(below(static_cast<std::uint64_t>(width)));
    if (dict) {
      Dictionary d;
      for (int i = 0; i < width; ++i) d.set(name_text(), i == deep_at ? make(depth - 1) : scalar());
      if (d.size() == 0) d.set("K", make(depth - 1));
      return d;
    }
    Array a;
    for (int i = 0; i < width; ++i) a.push_back(i == deep_at ? make(depth - 1) : scalar());
    return a;
  }

  // Gives 0 to n - 1. `n` must not be zero, since the remainder would be undefined.
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  bool coin() { return (rng_() & 1) != 0; }

 private:
  Object scalar() {
    switch (below(8)) {
      case 0: return Object(nullptr);
      case 1: return Object(coin());
      case 2: {
        switch (below(4)) {
          // The lexer reads no integer below -(2^63 - 1).
          case 0: return Object::integer(std::numeric_limits<std::int64_t>::min() + 1);
          case 1: return Object::integer(std::numeric_limits<std::int64_t>::max());
          default: {
            // The first shift leaves 0 to 2^63 - 1 and the second drops up to 62 more bits, so
            // small and large magnitudes both turn up. Negating such a value cannot overflow.
            const auto magnitude = static_cast<std::int64_t>(rng_() >> 1) >> below(63);
            return Object::integer(coin() ? magnitude : -magnitude);
          }
        }
      }
      case 3: return Object::real(real());
      case 4: return Object::string(bytes(below(12)));
      case 5: return Object::name(name_text());
      case 6: return Object::reference(static_cast<std::uint32_t>(rng_()), static_cast<std::uint16_t>(rng_()));
      default: return Object::real(static_cast<double>(static_cast<float>(real())));
    }
  }

  double real() {
    // Dropping 11 of 64 bits leaves 53, which a double holds exactly. Dividing by 2^53 gives [0,
    // 1), so `unit` lies in [-0.5, 0.5).
    const double unit = static_cast<double>(rng_() >> 11) / 9007199254740992.0 - 0.5;
    switch (below(4)) {
      case 0: return unit;
      case 1: return unit * 1e6;
      case 2: return std::ldexp(unit, static_cast<int>(below(200)) - 100);
      // Gives -0.0, -0.0000001 or -0.0000002. At six decimals these come to zero with a minus
      // sign, which has to survive both reading and writing again.
      default: return -0.0000001 * static_cast<double>(below(3));
    }
  }

  std::string bytes(std::uint64_t n) {
    std::string s;
    for (std::uint64_t i = 0; i < n; ++i) s.push_back(static_cast<char>(rng_()));
    return s;
  }

  // Names mixing plain letters, spaces, delimiters, "#", UTF-8 text and
  // bytes that are not UTF-8.
  std::string name_text() {
    // The NUL piece needs its length, because a view made from the bare literal would end at once.
    // "#20" looks like an escape already, so its "#" must itself be escaped on writing.
    static const std::string_view pieces[] = {
        "Type", "F1", " ", "#", "/", "(", ")", "<", ">", "[", "]", "{", "}", "%", "\t", "\n", std::string_view("\0", 1),
        "\x7F", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\x80", "#20", "a", "Z", "9", ".",
    };
    std::string s;
    // Zero pieces is a valid draw, so the empty name is tested too.
    const auto n = below(6);
    for (std::uint64_t i = 0; i < n; ++i) s += pieces[below(std::size(pieces))];
    return s;
  }

  std::mt19937_64 rng_;
};

std::string fixed6(double v) {
  std::string s;
  append_fixed6(s, v);
  return s;
}

// Structural equality with reals compared at six decimals.
::testing::AssertionResult same(const Object& a, const Object& b) {
  // Equal types come first; the array and dictionary branches rely on this when they use `b`'s
  // pointer unchecked.
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << a.type_name() << " read back as " << b.type_name();
  if (a.is_real()) {
    if (fixed6(*a.as_real()) == fixed6(*b.as_real())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fixed6(*a.as_real()) << " vs " << fixed6(*b.as_real());
  }
  if (const auto* x = a.as_array()) {
    const auto* y = b.as_array();
    if (x->size() != y->size()) return ::testing::AssertionFailure() << "array sizes differ";
    for (std::size_t i = 0; i < x->size(); ++i)
      if (auto r = same((*x)[i], (*y)[i]); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (const auto* x = a.as_dictionary()) {
    const auto* y = b.as_dictionary();
    // With equal sizes, finding each key of `a` in `b` is enough to show that the key sets match.
    if (x->size() != y->size()) return ::testing::AssertionFailure() << "dictionary sizes differ";
    for (const auto& [key, value] : *x) {
      const Object* other = y->get(key);
      if (!other) return ::testing::AssertionFailure() << "key lost";
      if (auto r = same(value, *other); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.debug() << " read back as " << b.debug();
}

TEST(SerializeRoundTrip, RandomObjectsReadBackEqual) {
  RandomObjects gen(20);
  for (int i = 0; i < 10'000; ++i) {
    // One object in ten nests 0 to 100 levels and the rest 0 to 3, which keeps 10,000 rounds
    // quick.
    const int depth = i % 10 == 0 ? static_cast<int>(gen.below(101)) : static_cast<int>(gen.below(4));
    const Object original = gen.make(depth);
    std::string text;
    serialize_object(text, original);
    auto parsed = parse_pdf_object(text);
    ASSERT_TRUE(parsed) << parsed.error().to_error(text).display() << "\n" << text;
    ASSERT_TRUE(same(original, parsed->object)) << text;
    // Nothing but spaces and newlines may remain, or the parser stopped before the end of the
    // object.
    ASSERT_TRUE(parsed->rest.find_first_not_of(" \n") == std::string_view::npos) << text;
    // Written again, the parsed object gives the very same bytes.
    std::string again;
    // This is stricter than same(), which would pass a changed key order or another spelling of a
    // string.
    serialize_object(again, parsed->object);
    ASSERT_EQ(again, text);
  }
}

}  // namespace
}  // namespace pdf_kolim
