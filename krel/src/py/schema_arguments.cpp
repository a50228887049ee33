/*
 * Turns a Python schema into a shared immutable JsonValue, and a locale argument into a pair of
 * separators. schema_argument() first swaps an object that has model_json_schema for the schema
 * that method generates, then looks for an equal value among the recent ones, and runs convert()
 * only on a miss. converts_to() has to mirror convert() case by case, because a match stands in
 * for a conversion. The recent list is the only mutable state that calls share, and recent_mutex
 * guards it. Failures are either a ValueError made here or the Python error already pending, so a
 * path that swallows an error must also clear it.
 */
#include "py/schema_arguments.h"

#include <charconv>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>

#include "json_schema/locale_separators.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace krel::bindings {
namespace {

// The root is depth 0 and the test is "greater than", so a value at depth 200 still converts and
// one at 201 is refused. This is also what ends a dict or list that contains itself.
constexpr std::size_t kSchemaDepth = 200;
// Counts visits, not distinct objects. A list that holds the same child twice, repeated over 30
// levels, is tiny in memory but would unfold into about 2^30 arrays; the depth limit alone would
// let it through.
constexpr std::size_t kSchemaContainers = 2'000'000;
constexpr const char* kSchemaKinds = "schema must be a JSON Schema dict, boolean schema, or pydantic v2 model.";
constexpr const char* kSchemaValues = "schema must contain only JSON values (dict, list, str, int, float, bool, None).";
constexpr const char* kLocaleKinds =
    "locale must be a BCP 47 tag string or a {'decimal': ..., 'grouping': ...} dict of single-character separators";

// The text of a Python int as a BigInt holds it.
std::string normalize_int_text(std::string_view text) {
  // The text comes from PyObject_Str, which for an int subclass may be its own __str__, so spaces
  // and a leading "+" are handled too.
  text = platform::unicode::trim_white_space(text);
  bool negative = false;
  if (text.starts_with('+')) text.remove_prefix(1);
  else if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  // Text that is empty or all zeros after the sign becomes "0", so "-0" loses its sign.
  if (text.find_first_not_of('0') == std::string_view::npos) return "0";
  return (negative ? "-" : "") + std::string(text);
}

// Recurses over the object by value. `containers` is one counter for the whole tree, passed by
// reference, while `depth` belongs to the current path. The order of the type tests matters and
// converts_to() repeats it.
Result<JsonValue> convert(PyObject* o, std::size_t depth, std::size_t& containers) {
  if (depth > kSchemaDepth)
    return std::unexpected(py::value_error("Input schema nesting exceeds the supported schema recursion depth."));
  // Must come before the int test: bool is a subclass of int, and True would otherwise become the
  // integer 1.
  if (PyBool_Check(o)) return JsonValue::boolean(o == Py_True);
  if (PyUnicode_Check(o)) {
    auto text = py::utf8_view(o);
    if (!text) return std::unexpected(Failure::pending());
    return JsonValue::string(*text);
  }
  if (PyLong_Check(o)) {
    int overflow = 0;
    // Overflow is reported through the flag without a Python error, so -1 needs the PyErr_Occurred
    // check to tell a real -1 from a failure.
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
    if (!overflow) return JsonValue::integer(v);
    // Only integers outside the 64-bit range get here, such as 2**63; they are kept as decimal
    // text so that no digit is lost.
    Ref text = Ref::steal(PyObject_Str(o));
    if (!text) return std::unexpected(Failure::pending());
    auto view = py::utf8_view(text.get());
    if (!view) return std::unexpected(Failure::pending());
    return JsonValue::big_integer(normalize_int_text(*view));
  }
  if (PyFloat_Check(o)) return JsonValue::floating(PyFloat_AsDouble(o));
  if (o == Py_None) return JsonValue::null();
  const bool dict = PyDict_Check(o), list = PyList_Check(o), tuple = PyTuple_Check(o);
  // The same unsupported object gets a different message by position: at the root the argument
  // itself is of the wrong kind, deeper down only a value inside it is.
  if (!dict && !list && !tuple) return std::unexpected(py::value_error(depth == 0 ? kSchemaKinds : kSchemaValues));
  if (++containers > kSchemaContainers)
    return std::unexpected(py::value_error("Input schema visits too many objects: refusing an unbounded tree."));
  if (dict) {
    JsonObjectBuilder members;
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(o, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) return std::unexpected(py::value_error("Object keys must be strings."));
      auto k = py::utf8_view(key);
      if (!k) return std::unexpected(Failure::pending());
      // PyDict_Next only lends the value. The reference keeps it alive during the recursion, which
      // can run Python code through PyObject_Str.
      Ref hold = Ref::borrow(value);
      auto v = convert(value, depth + 1, containers);
      if (!v) return std::unexpected(std::move(v.error()));
      members.insert(*k, std::move(*v));
    }
    return members.finish();
  }
  const Py_ssize_t n = list ? PyList_Size(o) : PyTuple_Size(o);
  JsonArray elements;
  elements.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The length was read once before the loop. If Python code run by an element shortens the
    // list, PyList_GetItem returns null with an IndexError set, and the next line passes that on.
    Ref item = Ref::borrow(list ? PyList_GetItem(o, i) : PyTuple_GetItem(o, i));
    if (!item) return std::unexpected(Failure::pending());
    auto v = convert(item.get(), depth + 1, containers);
    if (!v) return std::unexpected(std::move(v.error()));
    elements.push_back(std::move(*v));
  }
  return JsonValue::array(std::move(elements));
}

// Whether converting `o` would give exactly `v`: the structure of convert()
// followed without building anything. Anything convert() might refuse, or
// an integer past 64 bits, answers false (the caller converts instead).
// Runs no Python code, so the objects cannot change under it.
bool converts_to(PyObject* o, const JsonValue& v, std::size_t depth) {
  // No container count is needed here: the walk only descends where sizes and kinds agree, so the
  // candidate's own size bounds the work.
  if (depth > kSchemaDepth) return false;
  if (PyBool_Check(o)) return v.is_bool() && v.as_bool() == (o == Py_True);
  if (PyUnicode_Check(o)) {
    if (!v.is_string()) return false;
    // Text that has no UTF-8 form, such as a lone surrogate, counts as a mismatch with the error
    // cleared; convert() then raises it properly.
    auto text = py::utf8_view_or_clear(o);
    return text && *text == v.text();
  }
  if (PyLong_Check(o)) {
    if (!v.is_int()) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (n == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    return !overflow && n == v.as_int();
  }
  if (PyFloat_Check(o)) {
    if (!v.is_float()) return false;
    const double d = PyFloat_AsDouble(o);
    const double mine = v.as_float();
    // Compares bits, not values: 0.0 == -0.0 is true although they are different schemas, and a
    // NaN never equals itself, which would make its schema miss each time.
    return std::memcmp(&d, &mine, sizeof d) == 0;
  }
  if (o == Py_None) return v.is_null();
  if (PyDict_Check(o)) {
    if (!v.is_object() || static_cast<std::size_t>(PyDict_Size(o)) != v.as_object().size()) return false;
    Py_ssize_t pos = 0;
    std::size_t i = 0;
    PyObject *key = nullptr, *value = nullptr;
    const JsonObject& members = v.as_object();
    while (PyDict_Next(o, &pos, &key, &value)) {
      if (i >= members.size() || !PyUnicode_Check(key)) return false;
      auto k = py::utf8_view_or_clear(key);
      // Keys are compared position by position, so {"a": 1, "b": 2} does not match a stored {"b":
      // 2, "a": 1}. Order is part of the value that callers get back.
      if (!k || *k != members[i].key || !converts_to(value, members[i].value, depth + 1)) return false;
      ++i;
    }
    return i == members.size();
  }
  // A tuple matches an array just as a list does, since convert() turns both into one.
  const bool list = PyList_Check(o);
  if (!list && !PyTuple_Check(o)) return false;
  const Py_ssize_t n = list ? PyList_Size(o) : PyTuple_Size(o);
  if (!v.is_array() || static_cast<std::size_t>(n) != v.as_array().size()) return false;
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!converts_to(list ? PyList_GetItem(o, i) : PyTuple_GetItem(o, i), v.as_array()[static_cast<std::size_t>(i)],
                     depth + 1))
      return false;
  return true;
}

// Schemas converted lately, most recent first. A schema reused call after
// call is compared, not converted, and the repair finds its preparation
// by the shared value. Small schemas only; bounded in count.
constexpr std::size_t kRecentSchemas = 8;
// 65536 values. It also caps what a lookup may cost, since find_recent() can compare against each
// stored schema.
constexpr std::size_t kRecentSchemaNodes = 1 << 16;

// Whether `v` holds at most `budget` values in all.
bool fits_nodes(const JsonValue& v, std::size_t& budget) {
  // The budget is shared by the whole walk and each value takes one, containers included. With a
  // budget of 3, [1, 2] fits (the array, 1 and 2), while [1, 2, 3] finds it at 0 and stops there.
  if (budget == 0) return false;
  --budget;
  if (v.is_array()) {
    for (const JsonValue& e : v.as_array())
      if (!fits_nodes(e, budget)) return false;
  } else if (v.is_object()) {
    for (const JsonMember& m : v.as_object())
      if (!fits_nodes(m.value, budget)) return false;
  }
  return true;
}

// Held only while the list is copied or changed, never during a comparison.
std::mutex recent_mutex;
std::vector<std::shared_ptr<const JsonValue>>& recent_schemas() {
  static std::vector<std::shared_ptr<const JsonValue>> recent;
  return recent;
}

// A hit does not move its entry to the front, so the order is that of conversion, not of use.
std::shared_ptr<const JsonValue> find_recent(PyObject* object) {
  std::vector<std::shared_ptr<const JsonValue>> snapshot;
  {
    std::lock_guard<std::mutex> lock(recent_mutex);
    // Copies pointers, not schemas. The copies keep each candidate alive even if another thread
    // drops it from the list during the comparison.
    snapshot = recent_schemas();
  }
  for (auto& candidate : snapshot)
    if (converts_to(object, *candidate, 0)) return candidate;
  return nullptr;
}

// Does not look for an equal entry; schema_argument() calls it only after find_recent() has
// missed.
void remember_recent(const std::shared_ptr<const JsonValue>& schema) {
  std::lock_guard<std::mutex> lock(recent_mutex);
  auto& recent = recent_schemas();
  recent.insert(recent.begin(), schema);
  // One entry goes in per call, so removing one is enough to stay at eight. Callers that hold the
  // dropped schema keep it through their own pointer.
  if (recent.size() > kRecentSchemas) recent.pop_back();
}

// An attribute, or nothing (with the error cleared) when the lookup fails.
Ref attribute_or_clear(PyObject* o, const char* name) {
  Ref a = Ref::steal(PyObject_GetAttrString(o, name));
  if (!a) PyErr_Clear();
  return a;
}

// The member's value for an enum.Enum member, else the object itself.
Result<Ref> enum_member_value(PyObject* o) {
  Ref module = Ref::steal(PyImport_ImportModule("enum"));
  if (!module) return std::unexpected(Failure::pending());
  Ref enum_type = Ref::steal(PyObject_GetAttrString(module.get(), "Enum"));
  if (!enum_type) return std::unexpected(Failure::pending());
  const int is_member = PyObject_IsInstance(o, enum_type.get());
  if (is_member < 0) {
    // An isinstance check that raises is treated as "not a member", so the default is used as it
    // stands.
    PyErr_Clear();
    return Ref::borrow(o);
  }
  if (!is_member) return Ref::borrow(o);
  Ref value = Ref::steal(PyObject_GetAttrString(o, "value"));
  if (!value) return std::unexpected(Failure::pending());
  return value;
}

// Whether a default converts to JSON; a failed conversion leaves no error.
bool is_json_value(PyObject* o) {
  // A dry run: the result is thrown away, and the default is converted again later as part of the
  // whole schema.
  std::size_t containers = 0;
  if (convert(o, 1, containers)) return true;
  PyErr_Clear();
  return false;
}

// Writes the defaults the generated schema leaves out of the optional fields.
Result<void> pydantic_field_defaults(PyObject* model, PyObject* schema) {
  // Edits the generated schema in place and visits only its top-level "properties". A model or
  // schema without the expected shape is left as it is, without an error.
  Ref fields = attribute_or_clear(model, "model_fields");
  if (!fields || !PyDict_Check(fields.get()) || !PyDict_Check(schema)) return {};
  Ref get = attribute_or_clear(schema, "get");
  if (!get) return {};
  Ref properties = Ref::steal(PyObject_CallFunction(get.get(), "s", "properties"));
  if (!properties) {
    PyErr_Clear();
    return {};
  }
  if (!PyDict_Check(properties.get())) return {};
  Py_ssize_t pos = 0;
  PyObject *name = nullptr, *field = nullptr;
  while (PyDict_Next(fields.get(), &pos, &name, &field)) {
    // is_required and the default factory below run Python code, so the borrowed name and field
    // are held for the whole iteration.
    Ref hold_name = Ref::borrow(name), hold_field = Ref::borrow(field);
    Ref required = Ref::steal(PyObject_CallMethod(field, "is_required", nullptr));
    if (!required) {
      PyErr_Clear();
      continue;
    }
    if (!PyBool_Check(required.get()) || required.get() == Py_True) continue;
    // Looks up by field name. pydantic names properties by alias by default, so an aliased field
    // is usually not found and is skipped.
    Ref property = Ref::steal(PyObject_GetItem(properties.get(), name));
    if (!property) {
      PyErr_Clear();
      continue;
    }
    if (!PyDict_Check(property.get())) continue;
    const int has_default = PyDict_Contains(property.get(), Ref::steal(PyUnicode_FromString("default")).get());
    if (has_default < 0) return std::unexpected(Failure::pending());
    if (has_default) continue;
    Ref factory = attribute_or_clear(field, "default_factory");
    if (factory && factory.get() != Py_None) {
      // A factory that wants the validated data cannot be called bare.
      Ref takes_data = attribute_or_clear(field, "default_factory_takes_validated_data");
      if (takes_data && PyObject_IsTrue(takes_data.get()) == 1) continue;
      // PyObject_IsTrue may have failed with -1, and that error must not be pending when the
      // factory is called.
      PyErr_Clear();
      Ref made = Ref::steal(PyObject_CallNoArgs(factory.get()));
      // An exception raised by the factory fails the whole call, whereas a result that is not JSON
      // only leaves the default out.
      if (!made) return std::unexpected(Failure::pending());
      if (!is_json_value(made.get())) continue;
      if (PyDict_SetItemString(property.get(), "default", made.get()) < 0) return std::unexpected(Failure::pending());
      continue;
    }
    Ref value = attribute_or_clear(field, "default");
    if (!value) continue;
    // An enum member has no JSON form of its own, so its value is written instead.
    auto plain = enum_member_value(value.get());
    if (!plain) return std::unexpected(std::move(plain.error()));
    if (PyDict_SetItemString(property.get(), "default", plain->get()) < 0) return std::unexpected(Failure::pending());
  }
  return {};
}

// The major version: digits with an optional "+", at most 2^32 - 1.
std::optional<std::uint32_t> major_version(std::string_view version) {
  // For "2.10.3" this takes "2". Without a dot, find gives npos and substr keeps the whole text.
  std::string_view major = version.substr(0, version.find('.'));
  if (major.starts_with('+')) major.remove_prefix(1);
  if (major.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(major.data(), major.data() + major.size(), v);
  // The end pointer must reach the end of the part, so "2rc1" is refused, not read as 2.
  if (ec != std::errc() || p != major.data() + major.size()) return std::nullopt;
  return v;
}

Result<Ref> model_schema(PyObject* model) {
  Ref pydantic = Ref::steal(PyImport_ImportModule("pydantic"));
  if (!pydantic) {
    PyErr_Clear();
    return std::unexpected(py::value_error(kSchemaKinds));
  }
  // Stays empty if the version cannot be read; major_version() then finds no number and the model
  // is refused like one from pydantic v1.
  std::string version;
  if (Ref v = attribute_or_clear(pydantic.get(), "VERSION")) {
    Ref text = Ref::steal(PyObject_Str(v.get()));
    if (text) {
      if (auto view = py::utf8_view_or_clear(text.get())) version = *view;
    } else {
      PyErr_Clear();
    }
  }
  auto major = major_version(version);
  if (!major || *major < 2) return std::unexpected(py::value_error("pydantic v2 is required for schema models."));
  Ref schema = Ref::steal(PyObject_CallMethod(model, "model_json_schema", nullptr));
  if (!schema) return std::unexpected(Failure::pending());
  if (auto ok = pydantic_field_defaults(model, schema.get()); !ok) return std::unexpected(std::move(ok.error()));
  return schema;
}

Result<char32_t> locale_dict_char(PyObject* dict, const char* key) {
  Ref k = Ref::steal(PyUnicode_FromString(key));
  if (!k) return std::unexpected(Failure::pending());
  // Returns a borrowed reference, and null without an error for a missing key, hence the two
  // different failures below.
  PyObject* value = PyDict_GetItemWithError(dict, k.get());
  if (!value) {
    if (PyErr_Occurred()) return std::unexpected(Failure::pending());
    return std::unexpected(py::value_error("locale dict needs a '" + std::string(key) + "' key"));
  }
  if (!PyUnicode_Check(value))
    return std::unexpected(py::value_error("locale '" + std::string(key) + "' must be a one-character string"));
  auto text = py::utf8_view(value);
  if (!text) return std::unexpected(Failure::pending());
  // Counts code points, not UTF-8 bytes: a no-break space is two bytes but one character, and is
  // accepted.
  if (PyUnicode_GetLength(value) != 1)
    return std::unexpected(py::value_error("locale '" + std::string(key) + "' must be exactly one character, not \"" +
                                           std::string(*text) + "\""));
  std::size_t pos = 0;
  return platform::utf8::next_code_point(*text, pos);
}

// The code points with the Unicode White_Space property. U+200B, the zero width space, is not one
// of them.
bool is_grouping_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

Result<std::shared_ptr<const JsonValue>> schema_argument(PyObject* schema) {
  Ref object = Ref::borrow(schema);
  // A plain dict or a bool has no model method: no failed lookup to pay for.
  if (!PyDict_CheckExact(schema) && !PyBool_Check(schema)) {
    Ref method = Ref::steal(PyObject_GetAttrString(schema, "model_json_schema"));
    if (method) {
      auto generated = model_schema(schema);
      if (!generated) return std::unexpected(std::move(generated.error()));
      object = std::move(*generated);
    } else if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
      PyErr_Clear();
    } else {
      return std::unexpected(Failure::pending());
    }
  }
  // Checked after the model step, so it covers both a plain argument and whatever
  // model_json_schema returned.
  if (!PyDict_Check(object.get()) && !PyBool_Check(object.get()))
    return std::unexpected(py::value_error(kSchemaKinds));
  // For a model this saves only the conversion; pydantic has generated the schema again by now.
  if (auto recent = find_recent(object.get())) return recent;
  std::size_t containers = 0;
  auto converted = convert(object.get(), 0, containers);
  if (!converted) return std::unexpected(std::move(converted.error()));
  auto shared = std::make_shared<const JsonValue>(std::move(*converted));
  std::size_t budget = kRecentSchemaNodes;
  // A schema that is too large is still returned, just not remembered.
  if (fits_nodes(*shared, budget)) remember_recent(shared);
  return shared;
}

Result<LocaleSeparators> locale_argument(PyObject* locale) {
  if (PyUnicode_Check(locale)) {
    auto tag = py::utf8_view_or_clear(locale);
    if (!tag) return std::unexpected(py::value_error(kLocaleKinds));
    if (auto pair = locale_separator_pair(*tag)) return *pair;
    return std::unexpected(py::value_error(
        "locale must be a supported BCP 47 tag like 'en-US' or 'de-DE' (Lakh-style grouping, e.g. en-IN, is not "
        "supported)"));
  }
  if (PyDict_Check(locale)) {
    auto decimal = locale_dict_char(locale, "decimal");
    if (!decimal) return std::unexpected(std::move(decimal.error()));
    auto grouping = locale_dict_char(locale, "grouping");
    if (!grouping) return std::unexpected(std::move(grouping.error()));
    // Any white space chosen for grouping becomes the one marker kWhitespaceGrouping, so U+0020
    // and U+202F give the same result. Another character, such as '.', is kept as it is.
    return LocaleSeparators{*decimal, is_grouping_space(*grouping) ? kWhitespaceGrouping : *grouping};
  }
  return std::unexpected(py::value_error(kLocaleKinds));
}

}  // namespace krel::bindings
