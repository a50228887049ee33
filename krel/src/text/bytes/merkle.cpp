/*
 * Hashes chunks into a binary SHA-256 tree and returns its root as hex, or lists the positions
 * where two chunk lists differ.
 */
#include "text/bytes/merkle.h"

#include <algorithm>

#include "text/bytes/hex.h"
#include "text/bytes/sha256_stream.h"

namespace krel {

Digest32 merkle_leaf_hash(std::string_view chunk) {
  Sha256Stream h;
  // Leaves start with 0x00 and inner nodes with 0x01, so a chunk made of two joined hashes cannot
  // pass for a node.
  const unsigned char prefix = 0x00;
  h.update(&prefix, 1);
  h.update(chunk);
  return h.finish();
}

namespace {

Digest32 node_hash(const Digest32& l, const Digest32& r) {
  Sha256Stream h;
  const unsigned char prefix = 0x01;
  h.update(&prefix, 1);
  h.update(l.data(), l.size());
  h.update(r.data(), r.size());
  return h.finish();
}

}  // namespace

std::optional<std::string> merkle_root_core(std::span<const std::string_view> chunks) {
  if (chunks.empty()) return std::nullopt;
  std::vector<Digest32> level;
  level.reserve(chunks.size());
  for (std::string_view c : chunks) level.push_back(merkle_leaf_hash(c));
  while (level.size() > 1) {
    std::size_t w = 0;
    // Works in place: w never passes i, so no unread hash is overwritten. An odd last hash moves
    // up unchanged, so 5 leaves go to 3, 2, 1.
    for (std::size_t i = 0; i < level.size(); i += 2)
      level[w++] = (i + 1 < level.size()) ? node_hash(level[i], level[i + 1]) : level[i];
    level.resize(w);
  }
  return hex_encode_lower(std::string_view(reinterpret_cast<const char*>(level[0].data()), level[0].size()));
}

std::vector<std::uint64_t> merkle_diff_core(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const std::size_t lo = std::min(a.size(), b.size());
  const std::size_t hi = std::max(a.size(), b.size());
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < hi; ++i) {
    // Testing i >= lo first keeps the reads in range; lists of 3 and 5 chunks always report 3 and
    // 4.
    if (i >= lo || merkle_leaf_hash(a[i]) != merkle_leaf_hash(b[i])) out.push_back(i);
  }
  return out;
}

}  // namespace krel
