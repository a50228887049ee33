#pragma once
// A dict for an object whose keys repeat those of the objects before it (an
// array of records) starts as a copy of a dict holding those keys: the copy
// takes the key table whole, at its final size, where inserting key by key
// grows the table (a record of six members outgrows the first one) and
// hashes each key again. The member values then replace the placeholders,
// in place. The interpreter lock is held.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "platform/short_equal.h"
#include "py/_borrow.h"

namespace krel::bindings {

class DictTemplate {
 public:
  DictTemplate() = default;
  DictTemplate(const DictTemplate&) = delete;
  DictTemplate& operator=(const DictTemplate&) = delete;
  ~DictTemplate() { clear(); }

  // Whether the members' keys are, in order, the template's.
  bool fits(const platform::json::JsonObject& members) const {
    if (dict_ == nullptr || members.size() != names_.size()) return false;
    for (std::size_t i = 0; i < members.size(); ++i)
      if (!platform::same_bytes(names_[i], members[i].key)) return false;
    return true;
  }

  // A new dict with the template's keys (values None), or nullptr with the
  // error set.
  PyObject* copy() const { return PyDict_Copy(dict_); }
  // The key object of member `i` (borrowed).
  PyObject* key(std::size_t i) const { return keys_[i]; }

  // Takes the keys of `dict`, just built from `members`, when every member
  // gave its own entry (no key repeated). Worth it only past a few members,
  // and tried again only after the template served, so objects of ever new
  // shapes pay little. False with the error set when Python failed.
  bool offer(PyObject* dict, const platform::json::JsonObject& members) {
    const std::size_t n = members.size();
    if (n < kMinMembers || n > kMaxMembers) return true;
    if (dict_ != nullptr && uses_ == 0 && ++skipped_ % kRetryEvery != 0) return true;
    if (PyDict_Size(dict) != static_cast<Py_ssize_t>(n)) return true;
    clear();
    PyObject* fresh = PyDict_New();
    if (fresh == nullptr) return false;
    keys_.reserve(n);
    ends_.reserve(n);
    // Entries in insertion order; with no key repeated, entry i is member i.
    Py_ssize_t pos = 0;
    PyObject* k = nullptr;
    PyObject* v = nullptr;
    for (std::size_t i = 0; i < n && PyDict_Next(dict, &pos, &k, &v); ++i) {
      if (PyDict_SetItem(fresh, k, Py_None) < 0) {
        Py_DECREF(fresh);
        clear();
        return false;
      }
      Py_INCREF(k);
      keys_.push_back(k);
      text_.append(members[i].key);
      ends_.push_back(text_.size());
    }
    if (keys_.size() != n) {
      Py_DECREF(fresh);
      clear();
      return true;
    }
    std::size_t at = 0;
    names_.reserve(n);
    for (std::size_t end : ends_) {
      names_.push_back(std::string_view(text_).substr(at, end - at));
      at = end;
    }
    dict_ = fresh;
    return true;
  }

  void used() { ++uses_; }

 private:
  static constexpr std::size_t kMinMembers = 4;
  static constexpr std::size_t kMaxMembers = 64;
  static constexpr std::size_t kRetryEvery = 64;

  void clear() {
    for (PyObject* k : keys_) Py_DECREF(k);
    keys_.clear();
    ends_.clear();
    names_.clear();
    text_.clear();
    Py_XDECREF(dict_);
    dict_ = nullptr;
    uses_ = 0;
    skipped_ = 0;
  }

  PyObject* dict_ = nullptr;      // owned: the keys, each to None
  std::vector<PyObject*> keys_;   // owned references, in member order
  std::string text_;              // the keys' bytes, one after another
  std::vector<std::size_t> ends_;  // where each key ends in text_
  std::vector<std::string_view> names_;  // the keys' bytes, each in text_
  std::size_t uses_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace krel::bindings
