/*
 * Picks the descriptors for the pick-list's keys and drawing, preferring the standard pair over a
 * fresh descriptor on /dev/tty. Only a descriptor recorded in `opened` belongs to this code, so
 * closing never touches standard input or output.
 */
#include "muro-host/menu/list_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "muro-host/base/user_locale.h"

namespace {

// Never made the controlling terminal of a process that has none, and
// closed in every program started.
int open_controlling_terminal() { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); }

bool standard_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace

bool list_terminal_exists() {
  if (standard_terminal()) return true;
  int fd = open_controlling_terminal();
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool open_list_terminal(ListTerminal* terminal, std::string* err) {
  *terminal = {};
  if (standard_terminal()) {
    terminal->in = STDIN_FILENO;
    terminal->out = STDOUT_FILENO;
    return true;
  }
  int fd = open_controlling_terminal();
  if (fd < 0) {
    *err = std::string("cannot open the terminal /dev/tty: ") + system_error_text(errno);
    return false;
  }
  // Keys and drawing share one descriptor, so closing `opened` alone ends both.
  terminal->in = terminal->out = terminal->opened = fd;
  return true;
}

void close_list_terminal(ListTerminal* terminal) {
  // The reset below puts -1 back in `opened`, so a second call closes nothing.
  if (terminal->opened >= 0) close(terminal->opened);
  *terminal = {};
}
