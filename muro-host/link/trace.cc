/*
 * Formats requests as text lines in the Trace's own buffer and writes the buffer out when it runs
 * low and at the close. trace_open has to succeed before trace_line, which does not look at the
 * descriptor itself. A failed write does not stop the caller: the failure is kept in the Trace,
 * later lines are discarded, and trace_close reports it.
 */
#include "muro-host/link/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "muro-host/base/io.h"
#include "muro-host/link/decimal_text.h"

namespace {

constexpr std::size_t TRACE_LINE_MAX = 64;

void flush(Trace* trace) {
  if (trace->used && !trace->failed && !write_all(trace->fd, trace->buffer, trace->used)) {
    trace->failed = true;
    trace->error = errno;
  }
  // Emptied after a failure too, so trace_line finds room again whatever became of the bytes.
  trace->used = 0;
}

char* put_text(char* p, const char* text) {
  std::size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

char* put_number(char* p, long value) {
  *p++ = ' ';
  if (value < 0) {
    *p++ = '-';
    // A line of -32768 is widened to long before it gets here, so it negates to 32768 without
    // overflow.
    value = -value;
  }
  return put_decimal(p, static_cast<unsigned long>(value));
}

}  // namespace

bool trace_open(Trace* trace, const char* path) {
  trace->used = 0;
  trace->failed = false;
  trace->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return trace->fd >= 0;
}

void trace_line(Trace* trace, const Request& request) {
  // The longest cursor line, "host_set_cursor -32768 255 255" with its newline, takes 31 bytes, so
  // the appends below need no check of their own.
  if (TRACE_BUFFER_SIZE - trace->used < TRACE_LINE_MAX) flush(trace);
  char* start = trace->buffer + trace->used;
  char* p = start;
  switch (request.op) {
    case OP_PRESENT:
      p = put_text(p, "host_present");
      break;
    case OP_STATE:
      p = put_text(p, "host_state");
      break;
    case OP_SET_CURSOR:
      p = put_text(p, "host_set_cursor");
      p = put_number(p, request.line);
      p = put_number(p, request.column);
      p = put_number(p, request.mode);
      break;
    case OP_MENU:
      p = put_text(p, "host_menu");
      p = put_number(p, request.mode);
      p = put_number(p, request.menu.count);
      p = put_number(p, request.menu.width);
      break;
    case OP_GET_LINE:
      p = put_text(p, "host_get_line");
      p = put_number(p, request.line);
      break;
    case OP_PUT_LINE:
      p = put_text(p, "host_put_line");
      p = put_number(p, request.line);
      break;
    case OP_COMMAND:
    case OP_UNKNOWN:  // never decoded: the server serves only requests it decoded
      p = put_text(p, "host_command");
      p = put_number(p, request.command);
      break;
  }
  *p++ = '\n';
  trace->used += p - start;
}

bool trace_close(Trace* trace) {
  if (trace->fd < 0) return true;
  flush(trace);
  // An earlier write error is kept over one from close.
  if (close(trace->fd) != 0 && !trace->failed) {
    trace->failed = true;
    trace->error = errno;
  }
  trace->fd = -1;
  return !trace->failed;
}
