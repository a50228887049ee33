// Random strings and UUIDs.
#include "py/_borrow.h"
#include "text/bytes/random.h"

namespace krel::bindings {
namespace {

// Produces random strings and UUIDs for Python, and reads UUIDs back. The string functions share
// random_body and differ in alphabet and seed slot; the version 4 functions share seeded_uuid4,
// the version 7 ones fresh_uuid7, and each pair differs only in returning text or bytes.
// Generation runs with the interpreter lock released, and its errors pass through random_failure.
// The two inspecting functions accept text or 16 raw bytes through uuid_value, then read fixed
// positions of the byte array.
const py::Signature k_random_string{"random_string", nullptr, {"length", "alphabet"}, 2, {{"seed", false}}};
const py::Signature k_random_hex{"random_hex", nullptr, {"length"}, 1, {{"seed", false}}};
const py::Signature k_random_b62{"random_b62", nullptr, {"length"}, 1, {{"seed", false}}};
const py::Signature k_random_b64url{"random_b64url", nullptr, {"length"}, 1, {{"seed", false}}};
// With no positional arguments the seed sits in slot 0, where seeded_uuid4 reads it.
const py::Signature k_uuid4{"uuid4", nullptr, {}, 0, {{"seed", false}}};
const py::Signature k_uuid4_bytes{"uuid4_bytes", nullptr, {}, 0, {{"seed", false}}};
const py::Signature k_uuid7_timestamp_ms{"uuid7_timestamp_ms", nullptr, {"value"}, 1};
const py::Signature k_uuid_version{"uuid_version", nullptr, {"value"}, 1};
const py::Signature k_uuid_parse{"uuid_parse", nullptr, {"value"}, 1};

// An empty alphabet becomes ValueError and an oversized output MemoryError; other kinds, including
// ones added later, fall to RuntimeError.
Failure random_failure(const RandomError& e) {
  const std::string m = random_error_message(e);
  switch (e.kind) {
    case RandomErrorKind::alphabet_empty: return py::value_error(m);
    case RandomErrorKind::output_too_large: return py::memory_error(m);
    default: return py::runtime_error(m);
  }
}

// length (and the alphabet for random_string) then the seed.
Answer random_body(const Args& a, std::size_t seed_slot, std::optional<std::string_view> fixed) {
  PY_TRY(length, a.i64(0));
  std::string_view alphabet;
  // With a fixed alphabet slot 1 holds the seed, so it must not be read as text; only
  // random_string has its alphabet there.
  if (fixed) {
    alphabet = *fixed;
  } else {
    PY_TRY(al, a.text(1));
    alphabet = al;
  }
  // Has to precede the unsigned cast below: -1 would otherwise ask for 18446744073709551615
  // characters. A length of 0 passes.
  if (length < 0) return std::unexpected(py::value_error("length must be >= 0, got " + std::to_string(length)));
  auto seed = convert_seed(a[seed_slot]);
  if (!seed) return std::unexpected(a.noted(seed_slot, std::move(seed.error())));
  std::expected<std::string, RandomError> out;
  {
    py::GilRelease unlocked;
    out = random_string_from_alphabet(static_cast<std::uint64_t>(length), alphabet, *seed);
  }
  if (!out) return std::unexpected(random_failure(out.error()));
  return new_str(*out);
}

Answer random_string_body(const Args& a) { return random_body(a, 2, std::nullopt); }
Answer random_hex_body(const Args& a) { return random_body(a, 1, kHexChars); }
Answer random_b62_body(const Args& a) { return random_body(a, 1, kBase62Chars); }
Answer random_b64url_body(const Args& a) { return random_body(a, 1, kB64UrlChars); }

Result<Uuid> seeded_uuid4(const Args& a) {
  auto seed = convert_seed(a[0]);
  if (!seed) return std::unexpected(a.noted(0, std::move(seed.error())));
  std::expected<Uuid, RandomError> u;
  {
    py::GilRelease unlocked;
    u = new_uuid4(*seed);
  }
  if (!u) return std::unexpected(random_failure(u.error()));
  return *u;
}

// The result points into u, so u must outlive it; callers pass a named Uuid and use the view
// within the same statement.
std::string_view as_view(const Uuid& u) { return {reinterpret_cast<const char*>(u.data()), u.size()}; }

Answer uuid4_body(const Args& a) {
  PY_TRY(u, seeded_uuid4(a));
  return new_str(uuid_to_text(u));
}

Answer uuid4_bytes_body(const Args& a) {
  PY_TRY(u, seeded_uuid4(a));
  return new_bytes(as_view(u));
}

// Takes no arguments, hence no seed: version 7 values cannot be reproduced the way seeded version
// 4 ones can.
Result<Uuid> fresh_uuid7() {
  std::expected<Uuid, RandomError> u;
  {
    py::GilRelease unlocked;
    u = new_uuid7();
  }
  if (!u) return std::unexpected(random_failure(u.error()));
  return *u;
}

Answer uuid7_body() {
  PY_TRY(u, fresh_uuid7());
  return new_str(uuid_to_text(u));
}

Answer uuid7_bytes_body() {
  PY_TRY(u, fresh_uuid7());
  return new_bytes(as_view(u));
}

// Accepts text only, unlike uuid_value, which also takes the 16 raw bytes.
Answer uuid_parse_body(const Args& a) {
  PY_TRY(text, a.text(0));
  auto u = parse_uuid_text(text);
  if (!u) return std::unexpected(py::value_error(uuid_text_error_message(u.error())));
  return new_bytes(as_view(*u));
}

// The `value` rule of uuid_version and uuid7_timestamp_ms.
Result<Uuid> uuid_value(PyObject* value) {
  if (PyUnicode_Check(value)) {
    auto v = py::utf8_view(value);
    if (!v) return std::unexpected(Failure::pending());
    auto u = parse_uuid_text(*v);
    if (!u) return std::unexpected(py::value_error(uuid_text_error_message(u.error())));
    return *u;
  }
  if (PyBytes_Check(value)) {
    PY_TRY(b, py::convert_bytes(value));
    // The copy below writes b.size() bytes into the fixed array, so the length must be exact. UUID
    // text passed as bytes is refused too: its 36 characters give "got 36".
    if (b.size() != 16)
      return std::unexpected(py::value_error("value must be exactly 16 bytes for a UUID, got " + std::to_string(b.size())));
    Uuid u{};
    std::copy(b.begin(), b.end(), u.begin());
    return u;
  }
  // A bytearray or memoryview also ends here, being neither str nor bytes.
  return std::unexpected(py::type_error("value must be bytes or str, not " + py::type_name(value)));
}

Answer uuid_version_body(const Args& a) {
  PY_TRY(u, uuid_value(a[0]));
  // The version is the high half of byte 6: 0x4a >> 4 is 4. Any value from 0 to 15 is returned as
  // found, so sixteen zero bytes give 0.
  return new_int(u[6] >> 4);
}

Answer uuid7_timestamp_ms_body(const Args& a) {
  PY_TRY(u, uuid_value(a[0]));
  const int version = u[6] >> 4;
  // Other versions do not keep Unix milliseconds in the leading bytes, so decoding them would give
  // a meaningless number.
  if (version != 7)
    return std::unexpected(py::value_error("value must be a version 7 UUID, got version " + std::to_string(version)));
  std::uint64_t ms = 0;
  // The first six bytes are a big-endian 48-bit count: 00 00 00 00 01 02 gives 1 * 256 + 2 = 258.
  // It cannot overflow 64 bits.
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | u[static_cast<std::size_t>(i)];
  return new_uint(ms);
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(random_string, "random_string(length, alphabet, *, seed=None)",
                      "length characters drawn uniformly from alphabet; reproducible with a seed."),
    KREL_FASTCALL_DEF(random_hex, "random_hex(length, *, seed=None)", "length random lowercase hex digits."),
    KREL_FASTCALL_DEF(random_b62, "random_b62(length, *, seed=None)", "length random base-62 characters."),
    KREL_FASTCALL_DEF(random_b64url, "random_b64url(length, *, seed=None)",
                      "length random URL-safe Base64 characters (no padding)."),
    KREL_FASTCALL_DEF(uuid4, "uuid4(*, seed=None)", "Canonical text of a version-4 UUID."),
    KREL_FASTCALL_DEF(uuid4_bytes, "uuid4_bytes(*, seed=None)", "The 16 bytes of a version-4 UUID."),
    KREL_NOARGS_DEF(uuid7, "Canonical text of a version-7 UUID (Unix milliseconds, then random bits)."),
    KREL_NOARGS_DEF(uuid7_bytes, "The 16 bytes of a version-7 UUID."),
    KREL_FASTCALL_DEF(uuid7_timestamp_ms, "uuid7_timestamp_ms(value)",
                      "The Unix milliseconds of a version-7 UUID given as canonical text or 16 bytes."),
    KREL_FASTCALL_DEF(uuid_version, "uuid_version(value)", "The version nibble of a UUID (text or 16 bytes)."),
    KREL_FASTCALL_DEF(uuid_parse, "uuid_parse(value)", "The 16 bytes of canonical (lowercase, hyphenated) UUID text."),
};

}  // namespace

// The span takes its length from the array, so a new entry in the table is picked up without a
// change here.
std::span<PyMethodDef> identifier_methods() { return kMethods; }

}  // namespace krel::bindings
