#pragma once
// Asking early for the records a walk reads next. A walk over a long list
// of large records that reads a few fields of each lands on lines further
// apart than the hardware's own read-ahead runs, so it waits on memory at
// every record; asking for a record's lines some records before the walk
// reaches it hides that wait. The request is a hint: it reads nothing a
// caller sees and cannot fault.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// How many records ahead a walk asks: far enough to cover the memory's
// latency for records of a few hundred bytes read with little work each,
// near enough that the lines are still cached when the walk gets there.
inline constexpr std::size_t kReadAheadRecords = 128;
// The bytes one request brings in.
inline constexpr std::size_t kReadAheadLine = 64;

namespace read_ahead_detail {

// A field lies within one line when it fits in a block of its record's
// alignment (at most a line) or of its own, which the record starts or the
// field does at a multiple of: its first byte's request then covers it.
// The field's place in the record is a constant the compiler folds.
template <typename T, typename F>
[[gnu::always_inline]] inline void ask_last_byte(const T& record, const F& field) {
  constexpr std::size_t block = alignof(T) < kReadAheadLine ? alignof(T) : kReadAheadLine;
  const auto at = static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&record));
  const bool within_own = sizeof(F) <= alignof(F) && kReadAheadLine % alignof(F) == 0;
  const bool within_record = at % block + sizeof(F) <= block;
  if (!within_own && !within_record) __builtin_prefetch(reinterpret_cast<const char*>(&field + 1) - 1);
}

}  // namespace read_ahead_detail

// Asks for the lines holding the fields `Fields` (members of T) of the
// record kReadAheadRecords after position `i`, when there is one: the
// first and the last byte of each, so a field that crosses a line is
// asked for whole. Called by a walk at each position it reads, with the
// fields it reads. Always inlined, and the requests spelled out: a call
// that does nothing the compiler can see would be dropped.
// Fields that lie together within a line's length touch at most the lines
// of their first and their last byte, which two requests cover.
// read_ahead_by asks `kAhead` records ahead instead of kReadAheadRecords,
// for a walk that reads two lines of most records, whose requests take
// longer to be met.
template <std::size_t kAhead, auto... Fields, typename T>
[[gnu::always_inline]] inline void read_ahead_by(std::span<const T> records, std::size_t i) {
  if (records.size() - i <= kAhead) return;
  const T& record = records[i + kAhead];
  const char* const base = reinterpret_cast<const char*>(&record);
  const auto first_of = [&](const auto& field) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - base);
  };
  const auto end_of = [&](const auto& field) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&field + 1) - base);
  };
  std::size_t lo = SIZE_MAX;
  std::size_t hi = 0;
  ((lo = first_of(record.*Fields) < lo ? first_of(record.*Fields) : lo), ...);
  ((hi = end_of(record.*Fields) > hi ? end_of(record.*Fields) : hi), ...);
  if (sizeof...(Fields) > 1 && hi - lo <= kReadAheadLine) {
    __builtin_prefetch(base + lo);
    __builtin_prefetch(base + hi - 1);
    return;
  }
  (__builtin_prefetch(&(record.*Fields)), ...);
  (read_ahead_detail::ask_last_byte(record, record.*Fields), ...);
}

template <auto... Fields, typename T>
[[gnu::always_inline]] inline void read_ahead(std::span<const T> records, std::size_t i) {
  read_ahead_by<kReadAheadRecords, Fields...>(records, i);
}

// Asks for the characters of the text field `Text` (a string) of the
// record half as far ahead, for a walk that reads the texts: a long text
// lies apart from its record, and waiting on it at every record undoes the
// asking above. The record's own lines were asked for that many positions
// earlier, so reading where its text lies costs no wait.
// A short text held inside the record itself is asked for no further.
template <auto Text, typename T>
[[gnu::always_inline]] inline void read_ahead_text(std::span<const T> records, std::size_t i) {
  constexpr std::size_t kAhead = kReadAheadRecords / 2;
  if (records.size() - i <= kAhead) return;
  const T& record = records[i + kAhead];
  const auto& text = record.*Text;
  const char* first = text.data();
  const auto at = reinterpret_cast<std::uintptr_t>(first) - reinterpret_cast<std::uintptr_t>(&record);
  if (at < sizeof(T)) return;
  __builtin_prefetch(first);
  __builtin_prefetch(first + (text.empty() ? 0 : text.size() - 1));
}

// Asks for every line of one record, for a walk that jumps between
// records in an order it knows ahead (a permutation followed cycle by
// cycle) and reads or writes each whole.
template <typename T>
[[gnu::always_inline]] inline void read_ahead_whole(const T& record) {
  const char* p = reinterpret_cast<const char*>(&record);
  for (std::size_t at = 0; at < sizeof(T); at += kReadAheadLine) __builtin_prefetch(p + at);
  __builtin_prefetch(p + sizeof(T) - 1);
}

}  // namespace platform
