#include "host/line_cache.h"

void line_cache_fill(LineCache* cache, int first_line, const unsigned char* records,
                     std::size_t size) {
  std::size_t at = 0;
  int count = 0;
  while (at < size && count < static_cast<int>(READ_AHEAD_MAX)) {
    cache->record[count++] = static_cast<uint32_t>(at);
    at += 2 + load_u16(records + at);
  }
  cache->records = records;
  cache->first_line = first_line;
  cache->count = count;
}
