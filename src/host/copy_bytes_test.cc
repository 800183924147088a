#include "host/copy_bytes.h"

#include <gtest/gtest.h>

#include <string>

// Each size takes its own blocks (one to three bytes, blocks of 4, 8 and
// 16, a call above 32): every size around their bounds copies exactly its
// bytes, from and to places that are not aligned, and writes nothing past
// them.
TEST(CopyBytes, EverySizeCopiesItsBytesAndNoMore) {
  std::string from(80, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i % 53);
  for (std::size_t size = 0; size <= 70; ++size) {
    std::string to(80, '.');
    copy_bytes(to.data() + 3, from.data() + 5, size);
    std::string want = "..." + from.substr(5, size) + std::string(77 - size, '.');
    EXPECT_EQ(to, want) << "size " << size;
  }
}
