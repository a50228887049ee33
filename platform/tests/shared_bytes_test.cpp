/*
 * Checks when a slice of SharedBytes shares its source's buffer, when it becomes a copy, and that
 * its bytes outlive the source handle. Sharing is decided by where the given view points, not by
 * what it contains.
 */
#include "platform/shared_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SharedBytes, SliceSharesOnlyPartsWithinItsBytes) {
  // A slice itself, so that bytes just before and after it are readable.
  const SharedBytes file(std::string("<0123456789>"));
  const SharedBytes all = file.slice(file.view().substr(1, 10));
  const std::string_view v = all.view();
  struct Case {
    std::string_view part;
    bool shared;
  };
  // Same characters as the start of v but in other storage, so slicing by it has to copy.
  const std::string outside = "0123";
  const Case cases[] = {
      {v.substr(0, 1), true},  {v.substr(0, 9), true},          {v.substr(9, 1), true},
      {v.substr(3, 4), true},  {std::string_view(v.data() + 1, 10), false},
      {std::string_view(v.data() - 1, 2), false}, {std::string_view(v.data() - 1, 12), false},
      {outside, false},
  };
  // The content must match in either case; only the address tells sharing from copying. The view
  // at offset 1 with length 10 starts inside but ends one byte too far, so it is copied.
  for (const Case& c : cases) {
    const SharedBytes part = all.slice(c.part);
    EXPECT_EQ(part.view(), c.part);
    EXPECT_EQ(part.is_slice(), c.shared) << c.part;
    EXPECT_EQ(part.data() == c.part.data(), c.shared) << c.part;
  }
  // The whole of the bytes is the buffer itself; nothing is an empty buffer.
  EXPECT_TRUE(all.slice(v).shares_buffer_with(all));
  EXPECT_TRUE(file.slice(file.view()).shares_buffer_with(file));
  EXPECT_FALSE(file.slice(file.view()).is_slice());
  EXPECT_TRUE(all.slice(v.substr(4, 0)).empty());
}

TEST(SharedBytes, SliceOutlivesItsSourceAndDetaches) {
  SharedBytes part;
  {
    const SharedBytes all(std::string(4096, 'a') + "tail");
    part = all.slice(all.view().substr(4096));
  }
  EXPECT_EQ(part.view(), "tail");
  const SharedBytes own = part.detached();
  EXPECT_EQ(own.view(), "tail");
  EXPECT_FALSE(own.is_slice());
  EXPECT_NE(own.data(), part.data());
  // Bytes that are not a slice are returned on the same buffer, without another copy.
  EXPECT_TRUE(own.detached().shares_buffer_with(own));
}

}  // namespace
}  // namespace platform
