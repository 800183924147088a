// Lines that a get-line answer carried ahead of the requested one, kept
// until the program asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"

// The records are not copied: the cache points into the answer's data, which
// must stay in place until the next fill or clear.
struct LineCache {
  int first_line = 0;  // request number of the first line held
  int count = 0;       // lines held, valid or dropped
  const unsigned char* records = nullptr;
  // Where each line's record starts in `records`, with DROPPED_LINE set
  // once the program replaced the line.
  uint32_t record[READ_AHEAD_MAX];
};

constexpr uint32_t DROPPED_LINE = 1u << 31;
static_assert(ANSWER_DATA_MAX < DROPPED_LINE);

// Replaces what is held by the line records of a checked get-line answer,
// the first of them being line `first_line`.
void line_cache_fill(LineCache* cache, int first_line, const unsigned char* records,
                     std::size_t size);

// Finds a line held: its text (not zero-terminated) stays valid until the
// next fill or clear. Inline: the program asks it of every line.
inline bool line_cache_find(const LineCache* cache, int line, const char** text,
                            std::size_t* length) {
  int i = line - cache->first_line;
  if (i < 0 || i >= cache->count || (cache->record[i] & DROPPED_LINE)) return false;
  const unsigned char* record = cache->records + cache->record[i];
  *length = load_u16(record);
  *text = reinterpret_cast<const char*>(record + 2);
  return true;
}

// Forgets one line (the program replaced it) or all of them.
inline void line_cache_drop(LineCache* cache, int line) {
  int i = line - cache->first_line;
  if (i >= 0 && i < cache->count) cache->record[i] |= DROPPED_LINE;
}
inline void line_cache_clear(LineCache* cache) { cache->count = 0; }
