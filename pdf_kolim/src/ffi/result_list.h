#pragma once
// The object behind every result-list handle: one header (capacity, element
// array, element count) shared by all element kinds, so a single count
// routine serves them all, and the records it owns. A list never changes
// after the export that made it returns it.
#include <cstdint>
#include <vector>

namespace pdf_kolim::ffi {

struct ListHeader {
  std::uint64_t capacity = 0;
  const void* elements = nullptr;
  std::uint64_t count = 0;
};

template <typename T>
class ResultList : public ListHeader {
 public:
  explicit ResultList(std::vector<T> items) : items_(std::move(items)) {
    capacity = items_.capacity();
    elements = items_.data();
    count = items_.size();
  }
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
};

// 0 for null, else the element count cut to its low 32 bits.
inline int list_count(const ListHeader* list) {
  return list ? static_cast<int>(static_cast<std::uint32_t>(list->count)) : 0;
}

// How a standard accessor judges its index: 1 for a null list or negative
// index, 6 past the end, else 0 with the element.
template <typename T>
int locate(const ResultList<T>* list, int index, const T*& element) {
  if (!list || index < 0) return 1;
  if (static_cast<std::uint64_t>(index) >= list->count) return 6;
  element = &list->items()[static_cast<std::size_t>(index)];
  return 0;
}

}  // namespace pdf_kolim::ffi
