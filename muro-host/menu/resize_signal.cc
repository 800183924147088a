/*
 * Turns SIGWINCH into bytes on a non-blocking pipe. The handler reaches the write end through a
 * file-wide variable, so only one watch can run at a time. The caller polls the read end in
 * resizes->fd; while that is -1, taking and stopping do nothing.
 */
#include "muro-host/menu/resize_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

volatile sig_atomic_t write_end = -1;

void on_resize(int) {
  // write may change errno, which the interrupted code may be about to read.
  int saved_errno = errno;
  char byte = 0;
  // A full pipe already says that a resize is waiting.
  ssize_t ignored = write(write_end, &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

void watch_resizes(ResizeSignal* resizes) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Set before sigaction, as the handler can run the moment it is installed.
  write_end = ends[1];
  struct sigaction action = {};
  action.sa_handler = on_resize;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGWINCH, &action, &resizes->previous) != 0) {
    close(ends[0]);
    close(ends[1]);
    write_end = -1;
    return;
  }
  resizes->fd = ends[0];
}

bool take_resizes(ResizeSignal* resizes) {
  if (resizes->fd < 0) return false;
  bool resized = false;
  char bytes[64];
  while (read(resizes->fd, bytes, sizeof bytes) > 0) resized = true;
  return resized;
}

void stop_watching_resizes(ResizeSignal* resizes) {
  if (resizes->fd < 0) return;
  // The old action returns before the pipe closes, or a late signal would write to a closed or
  // reused descriptor.
  sigaction(SIGWINCH, &resizes->previous, nullptr);
  close(resizes->fd);
  close(write_end);
  write_end = -1;
  resizes->fd = -1;
}
