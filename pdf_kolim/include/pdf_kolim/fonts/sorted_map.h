#pragma once
// A map built once and then only read, kept as pairs sorted by key: one
// allocation for the whole map and binary-search lookups. The font layer
// uses it for tables read out of font programs, which are filled in one
// pass and queried per glyph.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pdf_kolim {

template <typename K, typename V>
class SortedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  SortedMap() = default;
  // Pairs in any order; for a key given twice the later pair wins.
  explicit SortedMap(std::vector<value_type> pairs) : entries_(std::move(pairs)) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      entries_[out++] = entries_[i];
    }
    entries_.resize(out);
  }
  SortedMap(std::initializer_list<value_type> pairs) : SortedMap(std::vector<value_type>(pairs)) {}
  // Pairs already sorted by key, each key once.
  static SortedMap from_sorted(std::vector<value_type> pairs) {
    SortedMap map;
    map.entries_ = std::move(pairs);
    return map;
  }

  const V* find(K key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const value_type& e, K k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
  }
  bool contains(K key) const { return find(key) != nullptr; }
  const V& at(K key) const {
    if (const V* v = find(key)) return *v;
    throw std::out_of_range("SortedMap::at");
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const SortedMap&, const SortedMap&) = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace pdf_kolim
