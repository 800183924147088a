#include "host/line_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A get-line answer's data holding `lines`.
std::vector<unsigned char> batch_bytes(const std::vector<std::string>& lines, bool more = false) {
  std::size_t texts = 0;
  for (const std::string& line : lines) texts += line.size();
  std::vector<unsigned char> data(line_batch_size(lines.size(), texts));
  LineBatchWriter writer;
  line_batch_start(&writer, data.data(), lines.size(), more);
  for (const std::string& line : lines) line_batch_add(&writer, line.data(), line.size());
  EXPECT_EQ(writer.size, data.size());
  return data;
}

LineBatch batch_of(const std::vector<unsigned char>& data) {
  Frame answer;
  answer.data = data.data();
  answer.data_size = data.size();
  std::string err;
  EXPECT_TRUE(check_answer(answer, REQUEST_GET_LINE, &err)) << err;
  return line_batch_of(answer);
}

TEST(LineCache, ServesLinesAheadUntilDropped) {
  static LineCache cache;
  auto data = batch_bytes({"10", "", "abc"});
  line_cache_fill(&cache, 5, batch_of(data));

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

  // A new fill holds every line again.
  line_cache_fill(&cache, 5, batch_of(data));
  ASSERT_TRUE(line_cache_find(&cache, 5, &text, &length));
  EXPECT_EQ(std::string(text, length), "10");
}

// Lines are found in any order: the next, the same again, before, and far
// from the last one.
TEST(LineCache, FindsLinesInAnyOrder) {
  static LineCache cache;
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(std::string(i % 7, 'x') + std::to_string(i));
  auto data = batch_bytes(lines);
  line_cache_fill(&cache, 1, batch_of(data));
  for (int index : {0, 1, 2, 299, 63, 64, 65, 128, 127, 0, 200, 150, 151, 151, 152, 299}) {
    const char* text;
    std::size_t length;
    ASSERT_TRUE(line_cache_find(&cache, index + 1, &text, &length)) << index;
    EXPECT_EQ(std::string(text, length), lines[index]) << index;
  }
}

// A line the program replaces before its batch has come is not taken from
// that batch: the editor made it before the change.
TEST(LineCache, ALineReplacedAheadStaysDroppedInTheBatchesThatFollow) {
  static LineCache cache;
  auto first = batch_bytes({"1", "2"}, true);
  auto second = batch_bytes({"3", "4"});
  line_cache_fill(&cache, 1, batch_of(first));
  line_cache_drop(&cache, 4);
  line_cache_next(&cache, 3, batch_of(second));
  const char* text;
  std::size_t length;
  EXPECT_FALSE(line_cache_find(&cache, 2, &text, &length));  // the earlier batch is gone
  ASSERT_TRUE(line_cache_find(&cache, 3, &text, &length));
  EXPECT_EQ(std::string(text, length), "3");
  EXPECT_FALSE(line_cache_find(&cache, 4, &text, &length));
  // A new answer starts afresh.
  line_cache_fill(&cache, 3, batch_of(second));
  EXPECT_TRUE(line_cache_find(&cache, 4, &text, &length));
}

}  // namespace
