// Lines that a get-line answer carried ahead of the requested one, kept
// until the program asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"

// Where a walk through the texts may start: every CHECKPOINT_LINES-th line.
constexpr int CHECKPOINT_LINES = 64;

// A get-line answer may come in several batches; the cache holds the one
// read last. Its lines are not copied: the cache points into the answer's
// data, which must stay in place until the next batch, fill or clear. A
// line's text is found by walking the lengths from the line last found, or
// from the checkpoint before it: one step for the next line, the way a pass
// asks for them.
struct LineCache {
  int answer_line = 0;  // request number of the answer's first line
  int first_line = 0;   // request number of the batch's first line
  int count = 0;        // lines of the batch held, valid or dropped
  LineBatch batch;
  int walk_line = 0;         // index of a line whose text starts at walk_offset
  uint32_t walk_offset = 0;
  uint32_t checkpoint[READ_AHEAD_MAX / CHECKPOINT_LINES + 1];  // offsets of every 64th text
  // A bit a line of the answer, from answer_line on, batches still to come
  // included: replaced by the program since the answer was made.
  uint8_t dropped[(READ_AHEAD_MAX + 7) / 8];
};

// Holds the first batch of a new get-line answer, whose first line is
// line `first_line`.
void line_cache_fill(LineCache* cache, int first_line, const LineBatch& batch);
// Holds a later batch of the same answer, whose first line is `first_line`.
void line_cache_next(LineCache* cache, int first_line, const LineBatch& batch);

// The offset of line index `i`'s text, walked from the line last found or
// from the checkpoint before `i`.
uint32_t line_cache_walk(const LineCache* cache, int i);

inline bool line_dropped(const LineCache* cache, int line) {
  // One unsigned comparison for both ends of the answer.
  unsigned j = static_cast<unsigned>(line - cache->answer_line);
  return j < READ_AHEAD_MAX && (cache->dropped[j >> 3] >> (j & 7) & 1);
}

// Finds a line held: its text (not zero-terminated) stays valid until the
// next batch, fill or clear.
inline bool line_cache_find(LineCache* cache, int line, const char** text, std::size_t* length) {
  int i = line - cache->first_line;
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(cache->count) || line_dropped(cache, line))
    return false;
  uint32_t offset = cache->walk_offset;
  if (i == cache->walk_line + 1) {
    // The next line, as a pass asks for them: one step.
    offset += static_cast<uint32_t>(line_length(cache->batch, cache->walk_line));
  } else if (i != cache->walk_line) {
    offset = line_cache_walk(cache, i);
  }
  cache->walk_line = i;
  cache->walk_offset = offset;
  *text = reinterpret_cast<const char*>(cache->batch.texts + offset);
  *length = line_length(cache->batch, i);
  return true;
}

// Forgets one line (the program replaced it; in a batch still to come too)
// or all of them.
inline void line_cache_drop(LineCache* cache, int line) {
  unsigned j = static_cast<unsigned>(line - cache->answer_line);
  if (j < READ_AHEAD_MAX) cache->dropped[j >> 3] |= static_cast<uint8_t>(1u << (j & 7));
}
inline void line_cache_clear(LineCache* cache) { cache->count = 0; }
