#pragma once
// Cross-reference data: where each object number is stored.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

enum class XrefEntryType : std::uint8_t { Free = 0, Uncompressed = 1, Compressed = 2 };
// "Free", "Uncompressed", "Compressed"
std::string_view xref_entry_type_name(XrefEntryType t);

struct XrefEntry {
  XrefEntryType entry_type = XrefEntryType::Free;
  // Uncompressed: byte offset of the object header. Compressed: number of
  // the object stream. Free: as written.
  std::uint64_t offset = 0;
  // Uncompressed: generation. Compressed: index inside the object stream.
  std::uint16_t generation = 0;
  bool in_use = false;
  friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

// Object number to entry. Numbers up to a bound proportional to the number
// of entries sit in a dense array (the usual case: a file numbers its
// objects from 1 up), any others in a hash map, so a hostile number costs no
// memory. Iteration visits the dense numbers in ascending order, then the
// others in an unspecified order.
class XrefTable {
 public:
  // What iteration yields.
  using value_type = std::pair<std::uint32_t, XrefEntry>;

 private:
  struct Slot {
    value_type item;
    bool present = false;
  };
  using Sparse = std::unordered_map<std::uint32_t, value_type>;

 public:
  std::optional<Dictionary> trailer;

  const XrefEntry* get(std::uint32_t number) const {
    if (number < dense_.size()) return dense_[number].present ? &dense_[number].item.second : nullptr;
    if (sparse_.empty()) return nullptr;
    auto it = sparse_.find(number);
    return it == sparse_.end() ? nullptr : &it->second.second;
  }
  // Replaces an entry of the same number.
  void insert(std::uint32_t number, XrefEntry entry) {
    if (number < dense_.size()) {
      Slot& slot = dense_[number];
      count_ += slot.present ? 0 : 1;
      slot.item.first = number;
      slot.item.second = entry;
      slot.present = true;
      return;
    }
    insert_outside(number, entry);
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Room for the numbers below `numbers` when `entries` more entries are
  // coming (a section's declared size), within the dense bound.
  void reserve(std::uint64_t numbers, std::uint64_t entries);

  // Yields (number, entry) pairs.
  class const_iterator {
   public:
    using value_type = XrefTable::value_type;
    const value_type& operator*() const {
      if (index_ < table_->dense_.size()) return table_->dense_[index_].item;
      return sparse_->second;
    }
    const value_type* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (index_ < table_->dense_.size()) {
        ++index_;
        skip_absent();
      } else {
        ++sparse_;
      }
      return *this;
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_ && sparse_ == o.sparse_; }

   private:
    friend class XrefTable;
    const_iterator(const XrefTable* table, std::size_t index, Sparse::const_iterator sparse)
        : table_(table), index_(index), sparse_(sparse) {
      skip_absent();
    }
    void skip_absent() {
      while (index_ < table_->dense_.size() && !table_->dense_[index_].present) ++index_;
    }
    const XrefTable* table_;
    std::size_t index_;
    Sparse::const_iterator sparse_;
  };
  const_iterator begin() const { return const_iterator(this, 0, sparse_.begin()); }
  const_iterator end() const { return const_iterator(this, dense_.size(), sparse_.end()); }

  // Adds the entries of an older section whose numbers are not present;
  // keeps this trailer, or takes the older one when there is none.
  void merge(XrefTable older);
  // Adds `delta` (wrapping) to the offset of every in-use uncompressed entry.
  void shift_offsets(std::int64_t delta);

 private:
  // Largest dense array for the entries held (plus `adding`).
  std::size_t dense_bound(std::size_t adding) const { return 2 * (count_ + adding) + 4096; }
  void grow_dense(std::size_t size);
  void insert_outside(std::uint32_t number, XrefEntry entry);

  std::vector<Slot> dense_;
  Sparse sparse_;
  std::size_t count_ = 0;
};

}  // namespace pdf_kolim
