#include "host/line_cache.h"

#include <cstring>

void line_cache_fill(LineCache* cache, int first_line, const unsigned char* records,
                     std::size_t size) {
  std::memcpy(cache->store, records, size);
  const unsigned char* cursor = cache->store;
  const unsigned char* end = cache->store + size;
  const char* text;
  std::size_t length;
  int count = 0;
  while (count < static_cast<int>(READ_AHEAD_MAX) && next_line_record(&cursor, end, &text, &length)) {
    cache->offset[count] = static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(text) - cache->store);
    cache->length[count] = static_cast<uint16_t>(length);
    cache->valid[count] = true;
    ++count;
  }
  cache->first_line = first_line;
  cache->count = count;
}

bool line_cache_find(const LineCache* cache, int line, const char** text, std::size_t* length) {
  int i = line - cache->first_line;
  if (i < 0 || i >= cache->count || !cache->valid[i]) return false;
  *text = reinterpret_cast<const char*>(cache->store + cache->offset[i]);
  *length = cache->length[i];
  return true;
}

void line_cache_drop(LineCache* cache, int line) {
  int i = line - cache->first_line;
  if (i >= 0 && i < cache->count) cache->valid[i] = false;
}

void line_cache_clear(LineCache* cache) { cache->count = 0; }
