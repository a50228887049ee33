#include "py/json_value_objects.h"

#include <cstddef>
#include <vector>

#include "py/dict_template.h"
#include "py/json_objects.h"

namespace krel::bindings {

PyObject* leaf_to_py(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: Py_INCREF(Py_None); return Py_None;
    case JsonKind::Bool: {
      PyObject* b = v.as_bool() ? Py_True : Py_False;
      Py_INCREF(b);
      return b;
    }
    case JsonKind::Int: return PyLong_FromLongLong(v.as_int());
    case JsonKind::BigInt: return big_int_to_py(v.text());
    case JsonKind::Float: return PyFloat_FromDouble(v.as_float());
    case JsonKind::String: return new_py_str(v.text());
    case JsonKind::Missing: return PyUnicode_FromStringAndSize("", 0);
    case JsonKind::Array: return PyList_New(0);
    case JsonKind::Object: return PyDict_New();
  }
  return nullptr;
}

Answer json_value_to_py(JsonValue& root, bool consume) {
  if (!root.has_children()) {
    PyObject* leaf = leaf_to_py(root);
    if (!leaf) return std::unexpected(Failure::pending());
    return Ref::steal(leaf);
  }
  GcPause pause;
  KeyCache keys;
  // String values, apart from the keys so neither evicts the other; only
  // short ones, which repeat most (words, codes, enum-like values).
  KeyCache strings(16);
  // One template for each of the outer levels: the open object of a level
  // is the only one of that level until it is done.
  constexpr std::size_t kTemplateLevels = 8;
  DictTemplate templates[kTemplateLevels];
  struct Open {
    JsonValue* node;
    PyObject* target;  // borrowed: its parent (or `result`) owns it
    std::size_t next;
    DictTemplate* shape;  // the template `target` was copied from, or null
  };
  std::vector<Open> stack;
  const auto leaf = [&](const JsonValue& v) -> PyObject* {
    return v.is_string() ? strings.get(v.text()) : leaf_to_py(v);
  };
  // A new container for `v` (a list already at its length), or a leaf.
  const auto make = [&](JsonValue& v) -> PyObject* {
    if (!v.has_children()) return leaf(v);
    DictTemplate* shape = nullptr;
    PyObject* c = nullptr;
    if (v.is_array()) {
      c = PyList_New(static_cast<Py_ssize_t>(v.as_array().size()));
    } else if (stack.size() < kTemplateLevels && templates[stack.size()].fits(v.as_object())) {
      shape = &templates[stack.size()];
      c = shape->copy();
      shape->used();
      // A record of leaves (the usual one) is filled here and now, without
      // a turn of the walk per member.
      JsonObject& members = v.as_object();
      if (c && !v.has_grandchildren()) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          PyObject* item = leaf(members[i].value);
          if (!item || PyDict_SetItem(c, shape->key(i), item) < 0) {
            Py_XDECREF(item);
            Py_DECREF(c);
            return nullptr;
          }
          Py_DECREF(item);
        }
        if (consume) v = JsonValue();
        return c;
      }
    } else {
      c = PyDict_New();
    }
    if (c) {
      try {
        stack.push_back({&v, c, 0, shape});
      } catch (...) {
        Py_DECREF(c);
        throw;
      }
    }
    return c;
  };
  Ref result = Ref::steal(make(root));
  if (!result) return std::unexpected(Failure::pending());
  while (!stack.empty()) {
    const std::size_t top = stack.size() - 1;
    JsonValue& node = *stack[top].node;
    PyObject* target = stack[top].target;
    const std::size_t i = stack[top].next;
    if (node.is_array()) {
      JsonArray& items = node.as_array();
      if (i == items.size()) {
        if (consume) node = JsonValue();  // its containers are released already
        stack.pop_back();
        continue;
      }
      stack[top].next = i + 1;
      PyObject* item = make(items[i]);
      if (!item) return std::unexpected(Failure::pending());
      PyList_SetItem(target, static_cast<Py_ssize_t>(i), item);  // steals
    } else {
      JsonObject& members = node.as_object();
      DictTemplate* shape = stack[top].shape;
      if (i == members.size()) {
        if (!shape && top < kTemplateLevels && !templates[top].offer(target, members))
          return std::unexpected(Failure::pending());
        if (consume) node = JsonValue();
        stack.pop_back();
        continue;
      }
      stack[top].next = i + 1;
      if (shape) {
        // The copy holds the key already: the value replaces its placeholder.
        PyObject* key = shape->key(i);
        Ref item = Ref::steal(make(members[i].value));
        if (!item || PyDict_SetItem(target, key, item.get()) < 0) return std::unexpected(Failure::pending());
        continue;
      }
      Ref key = Ref::steal(keys.get(members[i].key));
      if (!key) return std::unexpected(Failure::pending());
      Ref item = Ref::steal(make(members[i].value));
      if (!item || PyDict_SetItem(target, key.get(), item.get()) < 0) return std::unexpected(Failure::pending());
    }
  }
  return result;
}

}  // namespace krel::bindings
