// Lines that a get-line answer carried ahead of the requested one, kept
// until the program asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"

// Where a walk through the texts may start: every CHECKPOINT_LINES-th line.
constexpr int CHECKPOINT_LINES = 64;

// The lines are not copied: the cache points into the answer's data, which
// must stay in place until the next fill or clear. A line's text is found
// by walking the lengths from the line last found, or from the checkpoint
// before it: one step for the next line, the way a pass asks for them.
struct LineCache {
  int first_line = 0;  // request number of the first line held
  int count = 0;       // lines held, valid or dropped
  LineBatch batch;
  int walk_line = 0;         // index of a line whose text starts at walk_offset
  uint32_t walk_offset = 0;
  uint32_t checkpoint[READ_AHEAD_MAX / CHECKPOINT_LINES + 1];  // offsets of every 64th text
  uint8_t dropped[(READ_AHEAD_MAX + 7) / 8];  // a bit a line: replaced by the program
};

// Replaces what is held by the lines of a checked get-line answer, the
// first of them being line `first_line`.
void line_cache_fill(LineCache* cache, int first_line, const LineBatch& batch);

// Finds a line held: its text (not zero-terminated) stays valid until the
// next fill or clear. Inline: the program asks it of every line.
inline bool line_cache_find(LineCache* cache, int line, const char** text, std::size_t* length) {
  int i = line - cache->first_line;
  if (i < 0 || i >= cache->count || (cache->dropped[i >> 3] >> (i & 7) & 1)) return false;
  if (i < cache->walk_line || i - cache->walk_line >= CHECKPOINT_LINES) {
    cache->walk_line = i - i % CHECKPOINT_LINES;
    cache->walk_offset = cache->checkpoint[i / CHECKPOINT_LINES];
  }
  while (cache->walk_line < i) cache->walk_offset += line_length(cache->batch, cache->walk_line++);
  *text = reinterpret_cast<const char*>(cache->batch.texts + cache->walk_offset);
  *length = line_length(cache->batch, i);
  return true;
}

// Forgets one line (the program replaced it) or all of them.
inline void line_cache_drop(LineCache* cache, int line) {
  int i = line - cache->first_line;
  if (i >= 0 && i < cache->count) cache->dropped[i >> 3] |= static_cast<uint8_t>(1 << (i & 7));
}
inline void line_cache_clear(LineCache* cache) { cache->count = 0; }
