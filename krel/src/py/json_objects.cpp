#include "py/json_objects.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krel::bindings {
namespace {

bool is_ascii(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    high |= w;
  }
  for (; i < s.size(); ++i) high |= p[i];
  return (high & 0x8080808080808080ull) == 0;
}

// Eight bytes to eight wide characters.
inline void widen_eight(const unsigned char* from, wchar_t* to) {
#if defined(__SSE2__)
  if constexpr (sizeof(wchar_t) == 4) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i units = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(units, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(units, zero));
    return;
  }
#endif
  for (int k = 0; k < 8; ++k) to[k] = static_cast<wchar_t>(from[k]);
}

}  // namespace

// A str from valid UTF-8 (a repaired String always is). ASCII goes through
// the interpreter's UTF-8 decoder, whose ASCII path is a copy; other text
// is decoded here into wide characters and handed over in one piece, which
// spares the interpreter's decoder its repeated widening of mixed text.
PyObject* new_py_str(std::string_view utf8) {
  if (utf8.size() < 16 || is_ascii(utf8))
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
  thread_local std::vector<wchar_t> wide;
  if (wide.size() < utf8.size()) wide.resize(utf8.size());  // never more code units than bytes
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0, out = 0;
  wchar_t* const buf = wide.data();  // the thread-local looked up once
  while (i < n) {
    const unsigned char l = p[i];
    if (l < 0x80 && n - i >= 8) {
      // The ASCII bytes opening a word, all eight widened (out never
      // passes i, so the word's room is there): a run, or the space
      // between two words of another script, in one step.
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      widen_eight(p + i, buf + out);
      const std::uint64_t high = w & 0x8080808080808080ull;
      const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(high) >> 3);
      i += ascii;
      out += ascii;
      continue;
    }
    // Two- and three-byte characters (most scripts) with room to spare.
    if (l >= 0xC0 && l < 0xF0 && n - i >= 3) {
      if (l < 0xE0) {
        buf[out++] = static_cast<wchar_t>((l & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
        i += 2;
      } else {
        buf[out++] = static_cast<wchar_t>((l & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
        i += 3;
      }
      continue;
    }
    const unsigned char c = l;
    char32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if (c < 0xE0 && i + 1 < n) {
      cp = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (c < 0xF0 && i + 2 < n) {
      cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else if (i + 3 < n) {
      cp = (c & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
      i += 4;
    } else {
      // Cut short: not the text this is for; let the interpreter decide.
      return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        buf[out++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
        cp = 0xDC00 + (cp & 0x3FF);
      }
    }
    buf[out++] = static_cast<wchar_t>(cp);
  }
  PyObject* str = PyUnicode_FromWideChar(buf, static_cast<Py_ssize_t>(out));
  if (wide.size() > (1u << 20)) std::vector<wchar_t>().swap(wide);  // keep no large buffer between calls
  return str;
}

// builtins.int(text, 10): the interpreter's own limit on integer text
// applies, and its ValueError reaches the caller as json.loads' would.
PyObject* big_int_to_py(std::string_view digits) {
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!builtins) return nullptr;
  Ref int_type = Ref::steal(PyObject_GetAttrString(builtins.get(), "int"));
  if (!int_type) return nullptr;
  Ref text = Ref::steal(KeyCache::decode(digits));
  if (!text) return nullptr;
  return PyObject_CallFunction(int_type.get(), "Oi", text.get(), 10);
}

}  // namespace krel::bindings
