// The request trace: one line per request of the program, in the order the
// program made them, calls and posts alike.
#pragma once

#include <cstddef>
#include <string>

#include "host/link_protocol.h"

constexpr std::size_t TRACE_BUFFER_SIZE = 1 << 16;

struct Trace {
  int fd = -1;          // -1: tracing is off
  bool failed = false;  // a write failed; `error` says why
  int error = 0;
  std::size_t used = 0;
  char buffer[TRACE_BUFFER_SIZE];
};

// Creates (or truncates) `path` for the trace; false with errno on failure.
bool trace_open(Trace* trace, const char* path);

// Appends the line of one decoded request to the open trace:
//   host_present | host_command N | host_state | host_set_cursor LINE COLUMN MODE |
//   host_menu MODE COUNT WIDTH | host_get_line LINE | host_put_line LINE
// Lines are signed 16-bit, the pick-list's count and width signed bytes,
// column and modes unsigned bytes.
void trace_line(Trace* trace, const Request& request);

// Whether the trace is open: the server asks once for a run of posts.
inline bool trace_on(const Trace& trace) { return trace.fd >= 0; }

// Writes out what the buffer holds and closes the file; false when any
// write failed.
bool trace_close(Trace* trace);
