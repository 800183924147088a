// The one clock muro-host measures waits by.
#pragma once

#include <time.h>

// Milliseconds on the monotonic clock, which no change of the date moves.
inline long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}
