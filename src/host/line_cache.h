// Lines that a get-line answer carried ahead of the requested one, kept
// until the program asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"

struct LineCache {
  int first_line = 0;  // request number of the first line held
  int count = 0;       // lines held, valid or dropped
  uint32_t offset[READ_AHEAD_MAX];
  uint16_t length[READ_AHEAD_MAX];
  bool valid[READ_AHEAD_MAX];
  unsigned char store[LINE_BATCH_MAX];
};

// Replaces what is held by the line records of a checked get-line answer,
// the first of them being line `first_line`.
void line_cache_fill(LineCache* cache, int first_line, const unsigned char* records,
                     std::size_t size);
// Finds a line held: its text (not zero-terminated) stays valid until the
// next fill.
bool line_cache_find(const LineCache* cache, int line, const char** text, std::size_t* length);
// Forgets one line (the program replaced it) or all of them.
void line_cache_drop(LineCache* cache, int line);
void line_cache_clear(LineCache* cache);
