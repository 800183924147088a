/*
 * Indexes a batch of line texts so that a walk to a line adds fewer than 64 lengths. A fill starts
 * a new answer and wipes the dropped bits. A later batch keeps them and answer_line, so lines
 * replaced ahead stay dropped.
 */
#include "host/line_cache.h"

#include <cstring>

namespace {

void hold(LineCache* cache, int first_line, const LineBatch& batch) {
  int count = static_cast<int>(batch.count);
  uint32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    if (i % CHECKPOINT_LINES == 0) cache->checkpoint[i / CHECKPOINT_LINES] = offset;
    offset += static_cast<uint32_t>(line_length(batch, static_cast<std::size_t>(i)));
  }
  cache->batch = batch;
  cache->first_line = first_line;
  cache->count = count;
  cache->walk_line = 0;
  cache->walk_offset = 0;
}

}  // namespace

uint32_t line_cache_walk(const LineCache* cache, int i) {
  int walk = cache->walk_line;
  uint32_t offset = cache->walk_offset;
  // With the walk at 0, index 200 starts at 192 from checkpoint[3] and adds eight lengths.
  if (i < walk || i - walk >= CHECKPOINT_LINES) {
    walk = i - i % CHECKPOINT_LINES;
    offset = cache->checkpoint[i / CHECKPOINT_LINES];
  }
  for (; walk < i; ++walk) offset += static_cast<uint32_t>(line_length(cache->batch, walk));
  return offset;
}

void line_cache_fill(LineCache* cache, int first_line, const LineBatch& batch) {
  std::memset(cache->dropped, 0, sizeof cache->dropped);
  cache->answer_line = first_line;
  hold(cache, first_line, batch);
}

void line_cache_next(LineCache* cache, int first_line, const LineBatch& batch) {
  hold(cache, first_line, batch);
}
