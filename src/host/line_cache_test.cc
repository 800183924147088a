#include "host/line_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineCache, ServesLinesAheadUntilDropped) {
  static LineCache cache;
  unsigned char records[64];
  std::size_t size = 0;
  append_line_record(records, sizeof records, &size, "10", 2);
  append_line_record(records, sizeof records, &size, "", 0);
  append_line_record(records, sizeof records, &size, "abc", 3);
  line_cache_fill(&cache, 5, records, size);

  const char* text;
  std::size_t length;
  ASSERT_TRUE(line_cache_find(&cache, 7, &text, &length));
  EXPECT_EQ(std::string(text, length), "abc");
  ASSERT_TRUE(line_cache_find(&cache, 6, &text, &length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(line_cache_find(&cache, 4, &text, &length));
  EXPECT_FALSE(line_cache_find(&cache, 8, &text, &length));

  line_cache_drop(&cache, 5);
  EXPECT_FALSE(line_cache_find(&cache, 5, &text, &length));
  EXPECT_TRUE(line_cache_find(&cache, 7, &text, &length));
  line_cache_clear(&cache);
  EXPECT_FALSE(line_cache_find(&cache, 7, &text, &length));
}

}  // namespace
