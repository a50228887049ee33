// content_hash(obj): the SHA-256 of the canonical JSON text of a Python
// value (json.dumps with sorted keys and compact separators). With the
// interpreter lock held, the walk visits the object graph without recursion
// and builds a tree that borrows every text it needs from objects it keeps
// alive; with the lock released, the tree is written into the hash and torn
// down.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/float_repr.h"
#include "py/_borrow.h"
#include "text/json/canonical_digest.h"

namespace krel::bindings {
namespace {

// Limits of one call on untrusted object graphs.
constexpr std::size_t kMaxVisitedObjects = 2'000'000;    // the root, containers and leaves (not keys)
constexpr std::size_t kMaxTotalDepth = 150'000;          // containers open at once
constexpr std::size_t kMaxProtocolItems = 1'000'000;     // objects from one subclass __iter__ / items()
constexpr std::size_t kMaxDelegatedSortKeys = 100'000;   // pairs in one interpreter sort
// The test against this is a strict "greater than", so five sorts of 100,000 pairs just fit, and
// one more delegated pair fails the call.
constexpr std::size_t kMaxTotalDelegatedPairs = 500'000; // pairs over all interpreter sorts of a call

constexpr const char kTooManyObjects[] = "content_hash() argument visits too many objects: refusing an unbounded tree";
constexpr const char kCycle[] = "circular reference detected in the content_hash() argument";
constexpr const char kSubclassDepth[] = "maximum recursion depth exceeded while walking a subclass container";
constexpr const char kTooDeep[] = "content_hash() nesting exceeds the untrusted-input ceiling";
constexpr const char kHookTooMany[] =
    "content_hash() subclass hook yielded too many items: refusing an unbounded hook result";
constexpr const char kDictSortTooMany[] =
    "content_hash() dict has too many keys requiring interpreter sort: refusing an unbounded delegated sort";
constexpr const char kHookSortTooMany[] =
    "content_hash() subclass hook yielded too many items to sort: refusing an unbounded delegated sort";
constexpr const char kSortWorkTooMuch[] =
    "content_hash() walked too many interpreter-sorted pairs: refusing unbounded delegated-sort work";
constexpr const char kSortMutated[] =
    "content_hash() dict sort returned a pair the walk did not build: a key's comparison hook mutated the entries "
    "mid-sort";
constexpr const char kNotTwoTuples[] = "items must return 2-tuples";

Failure recursion_error(std::string m) { return Failure(PyExc_RecursionError, std::move(m)); }

// `__name__` of the object's type, or "unknown".
std::string type_name_or_unknown(PyObject* obj) {
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (!name || !PyUnicode_Check(name.get())) {
    // The lookup is only for the wording of another error, so a failure here must not stay pending
    // and replace that error.
    PyErr_Clear();
    return "unknown";
  }
  auto view = py::utf8_view_or_clear(name.get());
  return view ? std::string(*view) : "unknown";
}

bool exact(PyObject* obj, PyTypeObject* type) { return Py_TYPE(obj) == type; }

// Texts the walk spells itself (keys, big integers), in stable storage.
class TextArena {
 public:
  std::string_view add(std::string_view text) {
    // A text over 16 KiB gets an allocation of its own, so the tail left unused when a shared
    // block is replaced stays below 16 KiB.
    if (text.size() > kBlock / 4) {
      big_.push_back(std::make_unique<char[]>(text.size()));
      std::memcpy(big_.back().get(), text.data(), text.size());
      return {big_.back().get(), text.size()};
    }
    // With used_ at 65,530 only 6 bytes remain, so a text of 10 bytes starts a new block at offset
    // 0. The old block is kept, since earlier views point into it.
    if (blocks_.empty() || kBlock - used_ < text.size()) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_, big_;
  std::size_t used_ = 0;
};

// A container whose items are being visited.
struct Frame {
  enum class Kind : std::uint8_t { sequence, entries, pairs };
  Kind kind = Kind::sequence;
  bool subclass = false;
  PyObject* identity = nullptr;  // in the cycle guard while the frame is open
  // sequence: a list or tuple the walk holds; pairs: the ordered pair objects.
  PyObject* items = nullptr;
  // True only for an exact tuple, which is read directly. A tuple subclass has been collected into
  // a list, so it is read with the list calls.
  bool tuple_items = false;
  std::vector<PyObject*> pairs;
  // entries: (key text, value) in canonical order.
  std::vector<std::pair<std::string_view, PyObject*>> entries;
  std::size_t cursor = 0, count = 0;
  // The key of the child now being visited. It must stay unchanged until that child is placed,
  // which for a container happens only when its own frame is popped.
  std::string_view open_key;
  CanonicalNode node;
};

// Turns one Python value into a CanonicalNode tree. Call setup() first, then run() once, both with
// the interpreter lock held. The tree borrows texts from held_ and arena_, so the Walk must
// outlive it.
class Walk {
 public:
  ~Walk() {
    // Frames and partial nodes first, then the references (lock held).
    frames_.clear();
    // Dropping a last reference can run a Python finalizer, so this too needs the interpreter
    // lock.
    for (PyObject* o : held_) Py_DECREF(o);
  }

  Result<void> setup() {
    PyObject* fn = PySys_GetObject("getrecursionlimit");  // borrowed
    if (!fn) return std::unexpected(py::runtime_error("lost sys.getrecursionlimit"));
    Ref limit = Ref::steal(PyObject_CallNoArgs(fn));
    if (!limit) return std::unexpected(Failure::pending());
    const unsigned long long v = PyLong_AsUnsignedLongLong(limit.get());
    // The all-ones value doubles as the error marker, so only a pending exception tells a failure
    // from a real result.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::unexpected(Failure::pending());
    recursion_limit_ = v;
    // Fetched from int itself, so that big_int_text() can spell an int subclass by its numeric
    // value even when the subclass overrides __repr__.
    int_repr_ = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyLong_Type), "__repr__"));
    if (!int_repr_) return std::unexpected(Failure::pending());
    return {};
  }

  // Each turn either closes the top frame or takes one child from it and visits that child. For
  // [1, [2]] the outer frame places 1, the inner list is pushed, takes 2 and is popped into the
  // outer one, which then becomes the root.
  Result<CanonicalNode> run(PyObject* root) {
    PY_TRY(pushed, visit(root));
    (void)pushed;
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      // An empty container has count 0 and so is closed on the first turn after it was pushed.
      if (top.cursor == top.count) {
        pop();
        continue;
      }
      PyObject* next = nullptr;
      switch (top.kind) {
        case Frame::Kind::sequence:
          next = top.tuple_items ? PyTuple_GetItem(top.items, static_cast<Py_ssize_t>(top.cursor))
                                 : PyList_GetItem(top.items, static_cast<Py_ssize_t>(top.cursor));
          ++top.cursor;
          break;
        case Frame::Kind::entries: {
          const auto& [key, value] = top.entries[top.cursor++];
          top.open_key = key;
          next = value;
          break;
        }
        case Frame::Kind::pairs: {
          PyObject* pair = top.pairs[top.cursor++];
          // Checked here, after sorting, because order_hook_items() passes through elements of
          // other shapes. A tuple subclass of size two is accepted.
          if (!PyTuple_Check(pair) || PyTuple_Size(pair) != 2) return std::unexpected(py::value_error(kNotTwoTuples));
          PY_TRY(key, spell_key(PyTuple_GetItem(pair, 0)));
          frames_.back().open_key = key;
          next = PyTuple_GetItem(pair, 1);
          break;
        }
      }
      if (!next) return std::unexpected(Failure::pending());
      // visit() may push onto frames_ and move its storage, so the reference `top` must not be
      // used after this call.
      PY_TRY(opened, visit(next));
      (void)opened;
    }
    // The root is set by now: a leaf root was placed by the first visit(), and a container root
    // was placed when the last frame was popped.
    return std::move(*root_);
  }

 private:
  // Puts a finished value where it belongs: into the open container, or as
  // the root.
  template <typename T, typename... A>
  void place(std::in_place_type_t<T> kind, A&&... args) {
    if (frames_.empty()) {
      root_.emplace(kind, std::forward<A>(args)...);
      return;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::sequence) {
      std::get<CanonicalNode::List>(top.node.value).emplace_back(kind, std::forward<A>(args)...);
    } else {
      std::get<CanonicalNode::Object>(top.node.value)
          .push_back(CanonicalEntry{top.open_key, CanonicalNode(kind, std::forward<A>(args)...)});
    }
  }

  void place_node(CanonicalNode node) {
    if (frames_.empty()) {
      root_.emplace(std::move(node));
      return;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::sequence) {
      std::get<CanonicalNode::List>(top.node.value).push_back(std::move(node));
    } else {
      std::get<CanonicalNode::Object>(top.node.value).push_back(CanonicalEntry{top.open_key, std::move(node)});
    }
  }

  // Places a leaf, or pushes a frame for a container (true).
  Result<bool> visit(PyObject* obj) {
    if (++visited_ > kMaxVisitedObjects) return std::unexpected(py::value_error(kTooManyObjects));
    PyTypeObject* type = Py_TYPE(obj);
    // The exact list and dict comparisons only spare those types the PyUnicode_Check call. A str
    // subclass is hashed by its stored text, with none of its methods called.
    if (type == &PyUnicode_Type || (type != &PyList_Type && type != &PyDict_Type && PyUnicode_Check(obj))) {
      auto view = py::utf8_view(obj);
      if (!view) return std::unexpected(Failure::pending());
      place(std::in_place_type<CanonicalNode::String>, *view);
      return false;
    }
    if (type == &PyFloat_Type) {
      place(std::in_place_type<double>, PyFloat_AsDouble(obj));
      return false;
    }
    if (obj == Py_None) {
      place(std::in_place_type<std::monostate>);
      return false;
    }
    // bool is a subclass of int, so this must come before the PyLong_Check branch, or True would
    // be written as 1.
    if (type == &PyBool_Type) {
      place(std::in_place_type<bool>, obj == Py_True);
      return false;
    }
    if (PyLong_Check(obj)) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
      // On overflow the call returns -1 without raising, so overflow has to be looked at before -1
      // is taken as a possible error.
      if (overflow == 0) {
        if (v == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
        place(std::in_place_type<std::int64_t>, v);
        return false;
      }
      PY_TRY(text, big_int_text(obj));
      place(std::in_place_type<CanonicalNode::IntegerText>, text);
      return false;
    }
    if (PyFloat_Check(obj)) {
      const double v = PyFloat_AsDouble(obj);
      if (v == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
      place(std::in_place_type<double>, v);
      return false;
    }
    const bool is_list = PyList_Check(obj), is_tuple = !is_list && PyTuple_Check(obj);
    const bool is_dict = !is_list && !is_tuple && PyDict_Check(obj);
    if (!is_list && !is_tuple && !is_dict) {
      return std::unexpected(py::type_error(
          "content_hash() values must be str, int, float, bool, None, list, tuple, or dict, not " +
          type_name_or_unknown(obj)));
    }
    const bool subclass = type != &PyList_Type && type != &PyTuple_Type && type != &PyDict_Type;
    // Only open subclass containers count towards the interpreter's limit. With a limit of 1000, a
    // thousand may be open and the next is refused; exact lists, tuples and dicts are bound by
    // kMaxTotalDepth alone.
    if (subclass && open_subclasses_ >= recursion_limit_) return std::unexpected(recursion_error(kSubclassDepth));
    if (frames_.size() >= kMaxTotalDepth) return std::unexpected(recursion_error(kTooDeep));

    Frame frame;
    frame.kind = Frame::Kind::sequence;
    frame.subclass = subclass;
    frame.identity = obj;
    if (is_list || is_tuple) {
      if (subclass) {
        // The iteration runs before the cycle check, so an error raised by __iter__ is reported
        // ahead of a cycle through the same object.
        PY_TRY(items, collect(Ref::steal(PyObject_GetIter(obj))));
        frame.items = items;
        if (auto cycle = guard(obj)) return std::unexpected(std::move(*cycle));
      } else {
        if (auto cycle = guard(obj)) return std::unexpected(std::move(*cycle));
        // A list is copied because hooks run later in the walk could change it, which would free
        // borrowed children and make count wrong. A tuple cannot change, so an extra reference is
        // enough.
        PyObject* snapshot = is_list ? PyList_GetSlice(obj, 0, PyList_Size(obj)) : (Py_INCREF(obj), obj);
        if (!snapshot) return std::unexpected(Failure::pending());
        held_.push_back(snapshot);
        frame.items = snapshot;
        frame.tuple_items = is_tuple;
      }
      frame.count = static_cast<std::size_t>(frame.tuple_items ? PyTuple_Size(frame.items) : PyList_Size(frame.items));
      frame.node.value = CanonicalNode::List();
      std::get<CanonicalNode::List>(frame.node.value).reserve(frame.count);
    } else {
      if (subclass && PyDict_Size(obj) == 0) {
        // Nothing is called on an empty dict subclass.
        place(std::in_place_type<CanonicalNode::Object>);
        return false;
      }
      // For dicts the check comes before items() or any key comparison is called, so a cycle is
      // reported without running those hooks again.
      if (auto cycle = guard(obj)) return std::unexpected(std::move(*cycle));
      if (!subclass) {
        frame.kind = Frame::Kind::entries;
        PY_TRY(entries, order_dict_entries(obj));
        frame.entries = std::move(entries);
        frame.count = frame.entries.size();
      } else {
        frame.kind = Frame::Kind::pairs;
        PY_TRY(pairs, order_hook_items(obj));
        frame.pairs = std::move(pairs);
        frame.count = frame.pairs.size();
      }
      frame.node.value = CanonicalNode::Object();
      std::get<CanonicalNode::Object>(frame.node.value).reserve(frame.count);
    }
    // Counted only once the frame is certain to be pushed, to pair with the decrement in pop().
    if (subclass) ++open_subclasses_;
    frames_.push_back(std::move(frame));
    return true;
  }

  // The cycle guard: a container already open is a cycle.
  std::optional<Failure> guard(PyObject* container) {
    // Identity is compared, not equality, and only with containers still open. A failed insert
    // means obj is its own ancestor.
    if (!open_.insert(container).second) return py::value_error(kCycle);
    return std::nullopt;
  }

  void pop() {
    Frame& top = frames_.back();
    // Without this erase a shared but acyclic value such as [a, a] would be refused as circular at
    // the second a.
    open_.erase(top.identity);
    if (top.subclass) --open_subclasses_;
    // The node is moved out before pop_back() destroys its frame. The parent is then on top, its
    // open_key still naming this child, so place_node() files it correctly.
    CanonicalNode node = std::move(top.node);
    frames_.pop_back();
    place_node(std::move(node));
  }

  // Every object an iterator yields, in a new list the walk holds.
  Result<PyObject*> collect(Ref iterator) {
    if (!iterator) return std::unexpected(Failure::pending());
    Ref list = Ref::steal(PyList_New(0));
    if (!list) return std::unexpected(Failure::pending());
    std::size_t n = 0;
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      // The limit is tested per item, so an endless iterator stops at item 1,000,001 instead of
      // filling memory.
      if (++n > kMaxProtocolItems) return std::unexpected(py::value_error(kHookTooMany));
      if (PyList_Append(list.get(), item.get()) < 0) return std::unexpected(Failure::pending());
    }
    // PyIter_Next returns null both at the end and on failure; only a pending exception tells them
    // apart.
    if (PyErr_Occurred()) return std::unexpected(Failure::pending());
    // The walk takes ownership, so callers get a borrowed list whose items live as long as the
    // Walk.
    held_.push_back(list.release());
    return held_.back();
  }

  Result<std::string_view> big_int_text(PyObject* obj) {
    // Decimal conversion of a large integer is slow, so an object met again reuses its text. The
    // map is keyed by address, which is sound only while the object stays alive and its address
    // cannot be reused.
    if (auto it = big_ints_.find(obj); it != big_ints_.end()) return it->second;
    Ref text = Ref::steal(exact(obj, &PyLong_Type) ? PyObject_Repr(obj)
                                                   : PyObject_CallFunctionObjArgs(int_repr_.get(), obj, nullptr));
    if (!text) return std::unexpected(Failure::pending());
    if (!PyUnicode_Check(text.get())) return std::unexpected(py::type_error("int.__repr__ returned a non-string"));
    auto view = py::utf8_view(text.get());
    if (!view) return std::unexpected(Failure::pending());
    // The view points into `text`, which is released on return, so the characters must be copied
    // first.
    const std::string_view kept = arena_.add(*view);
    big_ints_.emplace(obj, kept);
    return kept;
  }

  // The key's text: null, true/false, integer digits, the float's repr (or
  // NaN, Infinity, -Infinity), or the string's UTF-8.
  Result<std::string_view> spell_key(PyObject* key) {
    if (key == Py_None) return std::string_view("null");
    if (exact(key, &PyBool_Type)) return std::string_view(key == Py_True ? "true" : "false");
    if (PyUnicode_Check(key)) {
      auto view = py::utf8_view(key);
      if (!view) return std::unexpected(Failure::pending());
      return *view;
    }
    if (PyLong_Check(key)) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(key, &overflow);
      if (overflow != 0) return big_int_text(key);
      if (v == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
      // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot
      // run out of room.
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      return arena_.add(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    if (PyFloat_Check(key)) {
      const double v = PyFloat_AsDouble(key);
      if (v == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
      // NaN is the only value unequal to itself. The three special values are spelled here and so
      // never reach format_float_repr().
      if (v != v) return std::string_view("NaN");
      if (v == std::numeric_limits<double>::infinity()) return std::string_view("Infinity");
      if (v == -std::numeric_limits<double>::infinity()) return std::string_view("-Infinity");
      char buf[platform::kFloatReprCapacity];
      return arena_.add(std::string_view(buf, platform::format_float_repr(v, buf)));
    }
    return std::unexpected(
        py::type_error("content_hash() keys must be str, int, float, bool, or None, not " + type_name_or_unknown(key)));
  }

  // A key as an integer for the native numeric order: an exact bool, or an
  // exact int within 64 bits.
  static std::optional<std::int64_t> small_int_key(PyObject* key) {
    if (exact(key, &PyBool_Type)) return key == Py_True ? 1 : 0;
    // An int subclass is turned away because it may define its own comparison, which only the
    // interpreter's sort would honour.
    if (!exact(key, &PyLong_Type)) return std::nullopt;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(key, &overflow);
    if (overflow != 0) return std::nullopt;
    return v;
  }

  Result<void> count_delegated(std::size_t n) {
    // The sum sticks at SIZE_MAX instead of wrapping round to a small total that would pass the
    // limit.
    total_delegated_ = n > SIZE_MAX - total_delegated_ ? SIZE_MAX : total_delegated_ + n;
    if (total_delegated_ > kMaxTotalDelegatedPairs) return std::unexpected(py::value_error(kSortWorkTooMuch));
    return {};
  }

  // memcmp compares unsigned bytes, and UTF-8 byte order equals code point order, so this gives
  // the order Python gives to str. For "a" and "ab" the shared byte ties and the shorter text
  // comes first.
  static bool bytes_less(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
  }

  // Snapshots the dict, then picks the cheapest sort that gives the interpreter's order: bytes for
  // exact str keys, numbers for small ints and bools, otherwise the interpreter itself.
  Result<std::vector<std::pair<std::string_view, PyObject*>>> order_dict_entries(PyObject* dict) {
    std::vector<std::pair<PyObject*, PyObject*>> items;
    items.reserve(static_cast<std::size_t>(PyDict_Size(dict)));
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    bool all_str = true;
    // PyDict_Next needs a dict that does not change, and nothing in this loop runs Python code.
    // Both references are taken now because a comparison hook in the later sort could alter the
    // dict and free its entries.
    while (PyDict_Next(dict, &pos, &key, &value)) {
      Py_INCREF(key);
      held_.push_back(key);
      Py_INCREF(value);
      held_.push_back(value);
      items.emplace_back(key, value);
      all_str = all_str && exact(key, &PyUnicode_Type);
    }
    std::vector<std::pair<std::string_view, PyObject*>> out;
    out.reserve(items.size());
    if (all_str) {
      for (const auto& [k, v] : items) {
        auto view = py::utf8_view(k);
        if (!view) return std::unexpected(Failure::pending());
        out.emplace_back(*view, v);
      }
      // An unstable sort will do: exact str keys of one dict are distinct, so there are no ties.
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return bytes_less(a.first, b.first); });
      return out;
    }
    std::vector<PyObject*> order;  // keys in canonical order, paired with `values`
    std::vector<PyObject*> values;
    // A single entry needs no comparison, so any supported key type is accepted here and nothing
    // is charged to the delegated total.
    if (items.size() < 2) {
      for (const auto& [k, v] : items) order.push_back(k), values.push_back(v);
    } else if (auto numeric = numeric_order(items)) {
      for (std::uint64_t i : *numeric) order.push_back(items[i].first), values.push_back(items[i].second);
    } else {
      if (items.size() > kMaxDelegatedSortKeys) return std::unexpected(py::value_error(kDictSortTooMany));
      if (auto counted = count_delegated(items.size()); !counted) return std::unexpected(std::move(counted.error()));
      PY_TRY(sorted, delegated_sort(items));
      for (std::size_t i : sorted) order.push_back(items[i].first), values.push_back(items[i].second);
    }
    // Texts are made after sorting, so the order follows the key values: 2 comes before 10,
    // although the text "10" sorts before "2".
    for (std::size_t i = 0; i < order.size(); ++i) {
      PY_TRY(text, spell_key(order[i]));
      out.emplace_back(text, values[i]);
    }
    return out;
  }

  // Entry positions in numeric key order when every key is an exact bool or
  // an exact int within 64 bits.
  std::optional<std::vector<std::uint64_t>> numeric_order(const std::vector<std::pair<PyObject*, PyObject*>>& items) {
    std::vector<IntegerKey> keys;
    keys.reserve(items.size());
    for (const auto& [k, v] : items) {
      auto n = small_int_key(k);
      if (!n) return std::nullopt;
      keys.push_back({exact(k, &PyBool_Type) ? IntegerKey::Kind::boolean : IntegerKey::Kind::integer, *n});
    }
    auto pairs = int_key_sort_pairs(keys);
    // The keys were already checked, so an error here is an internal fault and is thrown, not
    // returned as a Failure about the argument.
    if (!pairs) throw std::logic_error(pairs.error());
    std::vector<std::uint64_t> order;
    order.reserve(pairs->size());
    for (const auto& p : *pairs) order.push_back(p.second);
    return order;
  }

  // The interpreter sorts (key, value) tuples; each sorted element is
  // matched back to the entry it was built from.
  Result<std::vector<std::size_t>> delegated_sort(const std::vector<std::pair<PyObject*, PyObject*>>& items) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return std::unexpected(Failure::pending());
    for (std::size_t i = 0; i < items.size(); ++i) {
      PyObject* t = PyTuple_Pack(2, items[i].first, items[i].second);
      if (!t) return std::unexpected(Failure::pending());
      // PyList_SetItem takes over the reference to t, so it is not released here.
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    // This can call __lt__ and __eq__ of the keys, and of the values when keys compare equal. Keys
    // that cannot be ordered, such as a str and an int, raise TypeError, which is passed on.
    if (PyList_Sort(list.get()) < 0) return std::unexpected(Failure::pending());
    struct PairHash {
      std::size_t operator()(const std::pair<PyObject*, PyObject*>& p) const {
        return std::hash<PyObject*>()(p.first) * 31 + std::hash<PyObject*>()(p.second);
      }
    };
    std::unordered_map<std::pair<PyObject*, PyObject*>, std::size_t, PairHash> built;
    // Entries are matched by the addresses of key and value, so the check itself calls no Python
    // comparison.
    for (std::size_t i = 0; i < items.size(); ++i) built.emplace(items[i], i);
    std::vector<bool> used(items.size());
    std::vector<std::size_t> order;
    order.reserve(items.size());
    const Py_ssize_t n = PyList_Size(list.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* t = PyList_GetItem(list.get(), i);
      auto it = (t && PyTuple_Check(t) && PyTuple_Size(t) == 2)
                    ? built.find({PyTuple_GetItem(t, 0), PyTuple_GetItem(t, 1)})
                    : built.end();
      // Refuses a foreign element and also a second sighting of the same entry, so no entry can
      // stand in for another.
      if (it == built.end() || used[it->second]) return std::unexpected(py::value_error(kSortMutated));
      used[it->second] = true;
      order.push_back(it->second);
    }
    // With duplicates ruled out above, equal sizes prove the result is a permutation of all the
    // entries.
    if (order.size() != items.size()) return std::unexpected(py::value_error(kSortMutated));
    return order;
  }

  // Orders what a dict subclass's items() yields. Unlike a real dict it may repeat keys or yield
  // things that are not pairs, so the native sorts are used only where they surely agree with the
  // interpreter's sort.
  Result<std::vector<PyObject*>> order_hook_items(PyObject* obj) {
    Ref result = Ref::steal(PyObject_CallMethod(obj, "items", nullptr));
    if (!result) return std::unexpected(Failure::pending());
    PY_TRY(list, collect(Ref::steal(PyObject_GetIter(result.get()))));
    const std::size_t n = static_cast<std::size_t>(PyList_Size(list));
    std::vector<PyObject*> pairs(n);
    for (std::size_t i = 0; i < n; ++i) pairs[i] = PyList_GetItem(list, static_cast<Py_ssize_t>(i));
    if (n == 0) return pairs;

    // A tuple subclass may compare in its own way, so only exact tuples qualify for the native
    // sorts.
    const auto exact_pair = [](PyObject* p) { return exact(p, &PyTuple_Type) && PyTuple_Size(p) == 2; };
    bool all_str = true, all_int = true;
    for (PyObject* p : pairs) {
      if (!exact_pair(p)) {
        all_str = all_int = false;
        break;
      }
      PyObject* k = PyTuple_GetItem(p, 0);
      all_str = all_str && exact(k, &PyUnicode_Type);
      all_int = all_int && small_int_key(k).has_value();
    }
    if (all_str) {
      std::vector<std::pair<std::string_view, PyObject*>> keyed;
      keyed.reserve(n);
      for (PyObject* p : pairs) {
        auto view = py::utf8_view(PyTuple_GetItem(p, 0));
        if (!view) return std::unexpected(Failure::pending());
        keyed.emplace_back(*view, p);
      }
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return bytes_less(a.first, b.first); });
      bool distinct = true;
      // Python compares whole tuples, so with equal keys the values decide: ("a", 2) and ("a", 1)
      // must swap. The native sort sees keys only, so any repeat falls through to the interpreter.
      for (std::size_t i = 1; i < n && distinct; ++i) distinct = keyed[i - 1].first != keyed[i].first;
      if (distinct) {
        for (std::size_t i = 0; i < n; ++i) pairs[i] = keyed[i].second;
        return pairs;
      }
    } else if (all_int) {
      std::vector<IntegerKey> keys;
      keys.reserve(n);
      for (PyObject* p : pairs) {
        PyObject* k = PyTuple_GetItem(p, 0);
        keys.push_back({exact(k, &PyBool_Type) ? IntegerKey::Kind::boolean : IntegerKey::Kind::integer,
                        *small_int_key(k)});
      }
      auto sorted = int_key_sort_pairs(keys, "the all-num guard");
      if (!sorted) throw std::logic_error(sorted.error());
      bool distinct = true;
      // Equal numbers are neighbours after sorting, so comparing each with the one before finds
      // every repeat. As with str keys, a repeat leaves the decision to the interpreter.
      for (std::size_t i = 1; i < n && distinct; ++i) distinct = (*sorted)[i - 1].first != (*sorted)[i].first;
      if (distinct) {
        std::vector<PyObject*> ordered(n);
        for (std::size_t i = 0; i < n; ++i) ordered[i] = pairs[(*sorted)[i].second];
        return ordered;
      }
    }
    if (n > kMaxDelegatedSortKeys) return std::unexpected(py::value_error(kHookSortTooMany));
    if (auto counted = count_delegated(n); !counted) return std::unexpected(std::move(counted.error()));
    // This sorts the held list in place, so the pairs are read from it again below; the earlier
    // pointers are still in the old order.
    if (PyList_Sort(list) < 0) return std::unexpected(Failure::pending());
    const std::size_t after = static_cast<std::size_t>(PyList_Size(list));
    pairs.resize(after);
    for (std::size_t i = 0; i < after; ++i) pairs[i] = PyList_GetItem(list, static_cast<Py_ssize_t>(i));
    return pairs;
  }

  std::vector<Frame> frames_;
  std::optional<CanonicalNode> root_;
  // The identities of the containers in frames_, that is, the path from the root to the current
  // object.
  std::unordered_set<PyObject*> open_;
  std::vector<PyObject*> held_;  // strong references kept until the digest is taken
  std::unordered_map<PyObject*, std::string_view> big_ints_;
  TextArena arena_;
  Ref int_repr_;
  std::size_t visited_ = 0;
  std::size_t open_subclasses_ = 0;
  std::size_t total_delegated_ = 0;
  unsigned long long recursion_limit_ = 0;
};

Answer content_hash_body(const Args& a) {
  // Declared before the tree and destroyed after the lock is taken back, as the tree borrows its
  // texts and the destructor releases Python references.
  Walk walk;
  if (auto ready = walk.setup(); !ready) return std::unexpected(std::move(ready.error()));
  PY_TRY(tree, walk.run(a[0]));
  std::string digest;
  {
    // Nothing in this scope may touch a Python object. Hashing reads only text that the Walk keeps
    // alive, so other threads can run meanwhile.
    py::GilRelease unlocked;
    // Moved into a local declared after `unlocked`: locals are destroyed in reverse order, so the
    // tree goes first and the lock returns afterwards.
    CanonicalNode root = std::move(tree);
    digest = canonical_json_sha256(root);
  }  // the tree is torn down here, still without the lock
  // Creating the Python string needs the lock, so the digest is carried out of the unlocked scope
  // in a std::string.
  return new_str(digest);
}

const py::Signature k_content_hash{"content_hash", nullptr, {"obj"}, 1};

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(content_hash, "content_hash(obj)",
                      "SHA-256 (64 lowercase hex digits) of obj's canonical JSON text: json.dumps(obj, "
                      "sort_keys=True, separators=(',', ':'))."),
};

}  // namespace

// The span refers to a static table, so it stays valid after the call.
std::span<PyMethodDef> content_hash_methods() { return kMethods; }

}  // namespace krel::bindings
