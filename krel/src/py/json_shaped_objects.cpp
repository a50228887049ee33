#include "py/json_shaped_objects.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "json_schema/shaped_repair_scan.h"
#include "py/gc_pause.h"
#include "py/json_objects.h"
#include "py/json_value_objects.h"

namespace krel::bindings {
namespace {

// Python objects for ShapedRepairScan. A dict holding every property of
// its schema starts as a copy of one holding those keys (to None): the
// copy takes the key table whole at its final size, where inserting key by
// key grows it and hashes each key again.
class PyShapedBuilder {
 public:
  using Value = Ref;
  struct Shape {
    std::vector<Ref> keys;  // one for each property, in schema order
    Ref every;              // every key, each to None; null without properties
  };

  std::optional<Ref> leaf(const JsonValue& v) { return made(v.is_string() ? strings_.get(v.text()) : leaf_to_py(v)); }
  std::optional<Ref> string(std::string_view s) { return made(strings_.get(s)); }
  std::optional<Ref> list(std::size_t n) { return made(PyList_New(static_cast<Py_ssize_t>(n))); }
  bool set_item(Ref& list, std::size_t i, Ref item) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());  // steals
    return true;
  }
  std::optional<Ref> dict() { return made(PyDict_New()); }
  bool set_key(Ref& dict, std::string_view key, Ref item) {
    Ref k = Ref::steal(keys_.get(key));
    if (!k || PyDict_SetItem(dict.get(), k.get(), item.get()) < 0) {
      raised_ = true;
      return false;
    }
    return true;
  }

  const Shape* shape(const ObjectSchemaView& view) {
    auto made_shape = std::make_unique<Shape>();
    made_shape->keys.reserve(view.properties.size());
    for (const JsonMember& p : view.properties) {
      PyObject* key = new_py_str(p.key);
      if (key == nullptr) return failed_shape();
      made_shape->keys.push_back(Ref::steal(key));
    }
    if (!made_shape->keys.empty()) {
      made_shape->every = Ref::steal(PyDict_New());
      if (!made_shape->every) return failed_shape();
      for (const Ref& key : made_shape->keys)
        if (PyDict_SetItem(made_shape->every.get(), key.get(), Py_None) < 0) return failed_shape();
    }
    shapes_.push_back(std::move(made_shape));
    return shapes_.back().get();
  }
  std::optional<Ref> object(const Shape& s, bool every_property) {
    return made(every_property && s.every ? PyDict_Copy(s.every.get()) : PyDict_New());
  }
  bool set_member(Ref& dict, const Shape& s, std::size_t property, Ref item) {
    if (PyDict_SetItem(dict.get(), s.keys[property].get(), item.get()) < 0) {
      raised_ = true;
      return false;
    }
    return true;
  }

  bool progressed() {
    build_.value_made();
    return true;
  }

  bool raised() const { return raised_; }

 private:
  std::optional<Ref> made(PyObject* p) {
    if (p == nullptr) {
      raised_ = true;
      return std::nullopt;
    }
    return Ref::steal(p);
  }
  const Shape* failed_shape() {
    raised_ = true;
    return nullptr;
  }

  PausedBuild build_;
  KeyCache keys_;  // of objects kept as read
  // Short string values, which repeat most (words, codes, enum-like values).
  KeyCache strings_{16};
  std::vector<std::unique_ptr<Shape>> shapes_;
  bool raised_ = false;
};

}  // namespace

std::optional<Ref> shaped_repair_to_py(RepairStart& start, const RepairOptions& options) {
  using Scan = ShapedRepairScan<PyShapedBuilder>;
  if (!Scan::applies(start, options)) return std::nullopt;
  std::optional<Ref> out;
  {
    PyShapedBuilder builder;
    {
      Scan scan(*start.context, builder);
      out = scan.run(start.text);
    }
    if (builder.raised()) {
      // The repair meets the same failure, or does not: it decides.
      PyErr_Clear();
      out.reset();
    }
  }
  return out;
}

}  // namespace krel::bindings
