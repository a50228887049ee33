// Daitch-Mokotoff Soundex with branching: letter groups that have two
// readings fork the code, and every branch yields one six-digit code.
#include <array>
#include <cstdint>

#include "phonetic/ascii_letters.h"
#include "platform/phonetic.h"

namespace platform::phonetic {
namespace {

constexpr std::size_t kCodeLength = 6;

// A code of up to two digits, packed four bits per digit, last digit lowest.
struct Code {
  std::uint16_t digits = 0;
  std::uint8_t length = 0;
  constexpr Code(const char* text) {
    for (; *text; ++text, ++length) digits = static_cast<std::uint16_t>(digits << 4 | (*text - '0'));
  }
};

struct Codes {
  std::array<Code, 2> alternatives;
  std::uint8_t count;
};

struct Rule {
  const char* pattern;
  std::uint8_t length;
  Codes at_start, before_vowel, elsewhere;
};

// The rule table, generated at build time from the reference rule file.
#include "dm_rules.inc"

constexpr Rule kRules[] = {KREL_DM_RULES};
struct Span {
  std::uint8_t first, count;
};
constexpr Span kIndex[26] = {KREL_DM_RULE_INDEX};

bool vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// One branch: the digits so far (at most six, packed four bits each, the
// latest lowest) and the code last added, which suppresses an immediate
// repeat of itself.
struct Branch {
  static constexpr std::uint8_t kNothingYet = 0xFF;
  std::uint32_t digits = 0;
  std::uint8_t size = 0;
  std::uint8_t last_length = kNothingYet;
  std::uint16_t last = 0;

  bool full() const { return size == kCodeLength; }
  // Unique per digit string (its length included), never 0.
  std::uint32_t key() const { return 0x80000000u | std::uint32_t{size} << 24 | digits; }
  std::string code() const {
    std::string out(kCodeLength, '0');
    for (std::uint8_t i = 0; i < size; ++i) out[i] = static_cast<char>('0' + (digits >> (4 * (size - 1 - i)) & 0xF));
    return out;
  }

  void add(Code c, bool force) {
    const bool repeat = last_length != kNothingYet && last_length >= c.length &&
                        (last & ((1u << (4 * c.length)) - 1)) == c.digits;
    if (!repeat || force) {
      for (int i = c.length - 1; i >= 0 && size < kCodeLength; --i) {
        digits = digits << 4 | (c.digits >> (4 * i) & 0xF);
        ++size;
      }
    }
    last = c.digits;
    last_length = c.length;
  }
};

// Branch codes to node ids (0: none): open addressing with linear probing
// and backward-shift deletion; codes are small integers, never 0.
class CodeIndex {
 public:
  CodeIndex() : slots_(64) {}
  // The slot holding `key`: its id, or 0 in a free slot where the caller may
  // store the key (call reserve() first).
  std::pair<std::uint32_t*, bool> find_or_slot(std::uint32_t key) {
    for (std::size_t i = hash(key);; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return {&slots_[i].id, true};
      if (slots_[i].key == 0) {
        slots_[i].key = key;
        ++used_;
        return {&slots_[i].id, false};
      }
    }
  }
  // Room for one more key.
  void reserve() {
    if (2 * (used_ + 1) > slots_.size()) grow();
  }
  // Removes `key` if it maps to `id`.
  void erase(std::uint32_t key, std::uint32_t id) {
    std::size_t i = hash(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == 0) return;
      i = (i + 1) & mask();
    }
    if (slots_[i].id != id) return;
    // Shift later members of the probe run back over the hole.
    for (std::size_t j = (i + 1) & mask(); slots_[j].key != 0; j = (j + 1) & mask()) {
      const std::size_t home = hash(slots_[j].key);
      if (((j - home) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --used_;
  }

 private:
  struct Slot {
    std::uint32_t key = 0, id = 0;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  // The high bits of a Fibonacci product: every bit of the code counts.
  std::size_t hash(std::uint32_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask();
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.key == 0) continue;
      std::size_t i = hash(s.key);
      while (slots_[i].key != 0) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The branches in order of creation, where branches with equal digits are
// one (the earlier keeps its place). A branch holding six digits can never
// change again, so each letter only visits the branches still growing: the
// list is linked, ordered by labels, and indexed by code.
class BranchList {
 public:
  BranchList() {
    nodes_.push_back(Node{});  // the list head
    nodes_[0].next = 0;
    nodes_[0].prev = 0;
    insert_after(0, Branch{});
    growing_.push_back(1);
  }

  bool growing() const { return !growing_.empty(); }

  // Replaces every growing branch by its copies with `codes` added, in
  // place and in order, then merges equal branches.
  void step(const Codes& codes, bool force) {
    // A single code that every growing branch added last (and need not
    // repeat) changes nothing: runs of vowels and the like cost nothing.
    if (codes.count == 1) {
      const Code c = codes.alternatives[0];
      if (uniform_last_ && last_.digits == c.digits && last_.length == c.length && (!force || c.length == 0)) return;
      uniform_last_ = true;
      last_ = c;
    } else {
      uniform_last_ = false;
    }
    for (std::uint32_t id : growing_) forget(id);
    next_growing_.clear();
    for (std::uint32_t id : growing_) {
      // The copies take the parent's place, in order; merging comes after.
      const Branch parent = nodes_[id].branch;
      std::uint32_t made[2] = {id, 0};
      for (std::uint8_t a = 0; a < codes.count; ++a) {
        Branch child = parent;
        child.add(codes.alternatives[a], force);
        if (a == 0) nodes_[id].branch = child;
        else made[a] = insert_after(made[a - 1], child);
      }
      for (std::uint8_t a = 0; a < codes.count; ++a) place(made[a]);
    }
    growing_.swap(next_growing_);
  }

  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (std::uint32_t id = nodes_[0].next; id != 0; id = nodes_[id].next) out.push_back(nodes_[id].branch.code());
    return out;
  }

 private:
  struct Node {
    Branch branch;
    std::uint64_t label = 0;
    std::uint32_t prev = 0, next = 0;
  };

  void forget(std::uint32_t id) { by_code_.erase(nodes_[id].branch.key(), id); }

  // Indexes a branch just made, or drops whichever of it and an equal
  // branch comes later.
  void place(std::uint32_t id) {
    by_code_.reserve();
    const auto [slot, taken] = by_code_.find_or_slot(nodes_[id].branch.key());
    if (taken) {
      if (nodes_[*slot].label < nodes_[id].label) {
        unlink(id);
        return;
      }
      unlink(*slot);
    }
    *slot = id;
    if (!nodes_[id].branch.full()) next_growing_.push_back(id);
  }

  std::uint32_t insert_after(std::uint32_t at, const Branch& b) {
    const std::uint32_t after = nodes_[at].next;
    const std::uint64_t lo = nodes_[at].label;
    const std::uint64_t hi = after == 0 ? lo + 2 * kGap : nodes_[after].label;
    std::uint32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
    } else {
      id = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back(Node{});
    }
    nodes_[id].branch = b;
    nodes_[id].prev = at;
    nodes_[id].next = after;
    nodes_[at].next = id;
    nodes_[after].prev = id;
    if (hi - lo < 2) {
      relabel();
    } else {
      nodes_[id].label = lo + (hi - lo) / 2;
    }
    return id;
  }

  void unlink(std::uint32_t id) {
    nodes_[nodes_[id].prev].next = nodes_[id].next;
    nodes_[nodes_[id].next].prev = nodes_[id].prev;
    free_.push_back(id);
  }

  void relabel() {
    std::uint64_t label = 0;
    for (std::uint32_t id = nodes_[0].next; id != 0; id = nodes_[id].next) nodes_[id].label = (label += kGap);
  }

  static constexpr std::uint64_t kGap = std::uint64_t{1} << 32;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> growing_, next_growing_;
  CodeIndex by_code_;
  bool uniform_last_ = false;  // every growing branch added `last_` last
  Code last_{""};
};

}  // namespace

std::vector<std::string> daitch_mokotoff(std::string_view letters) {
  std::string input;
  input.reserve(letters.size());
  for (char c : letters)
    if (detail::is_ascii_letter(c)) input.push_back(static_cast<char>(c | 0x20));

  BranchList branches;
  char last_char = '\0';
  for (std::size_t i = 0; i < input.size() && branches.growing(); ++i) {
    const char ch = input[i];
    const std::string_view rest(input.data() + i, input.size() - i);
    const Span span = kIndex[ch - 'a'];
    const Rule* rule = nullptr;
    for (std::size_t r = span.first; r < std::size_t{span.first} + span.count; ++r) {
      if (rest.starts_with(std::string_view(kRules[r].pattern, kRules[r].length))) {
        rule = &kRules[r];
        break;
      }
    }
    if (rule == nullptr) continue;  // every letter has a rule of its own; kept for safety

    const Codes* codes;
    if (last_char == '\0') codes = &rule->at_start;
    else if (rule->length < rest.size() && vowel(rest[rule->length])) codes = &rule->before_vowel;
    else codes = &rule->elsewhere;
    // "mn" and "nm" keep both nasals even when their codes repeat.
    const bool force = (last_char == 'm' && ch == 'n') || (last_char == 'n' && ch == 'm');
    branches.step(*codes, force);
    i += rule->length - 1;
    last_char = ch;
  }
  return branches.codes();
}

}  // namespace platform::phonetic
