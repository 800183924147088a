// A terminal's resizes (SIGWINCH) as a descriptor that a poll loop can
// watch beside the keys: the handler writes a byte to a pipe.
#pragma once

#include <signal.h>

struct ResizeSignal {
  int fd = -1;  // readable after a resize; -1 when it could not be set up
  struct sigaction previous = {};
};

// Starts catching SIGWINCH. Without a pipe, resizes show at the next key.
void watch_resizes(ResizeSignal* resizes);

// Takes in the resizes so far; true when there was one.
bool take_resizes(ResizeSignal* resizes);

// Puts SIGWINCH back as it was and closes the pipe.
void stop_watching_resizes(ResizeSignal* resizes);
