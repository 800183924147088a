#include "muro-host/pick_list.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "muro-host/encoding.h"
#include "muro-host/pick_keys.h"
#include "muro-host/signal_guard.h"
#include "muro-host/text_file.h"

namespace {

// How long a lone Esc waits for the rest of an arrow key's sequence.
constexpr int ESCAPE_WAIT_MS = 60;
constexpr const char HELP_LINE[] = "  arrows or number: move   Enter: choose   Esc or q: leave";

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The items' width in columns: the request's, or the longest label when the
// request gives none, and never wider than the terminal.
std::size_t item_columns(const MenuView& menu) {
  std::size_t columns = menu.width > 0 ? static_cast<std::size_t>(menu.width) : 0;
  if (columns == 0)
    for (int i = 0; i < menu.count; ++i) columns = std::max(columns, std::strlen(menu.items[i]));
  std::size_t room = static_cast<std::size_t>(std::max(terminal_columns() - 6, 1));
  return std::min(columns, room);
}

// The whole list, drawn from the current line down; every line ends with
// CR LF so the cursor is left below it.
std::string draw(const MenuView& menu, const PickState& state, std::size_t columns) {
  std::string out = "\r\x1b[1m ";
  out += to_locale_text(menu.title, std::strlen(menu.title));
  out += "\x1b[0m\x1b[K\r\n";
  for (int i = 0; i < menu.count; ++i) {
    const char* label = menu.items[i];
    std::size_t shown = sjis_fit_columns(label, std::strlen(label), columns);
    char number[8];
    int n = snprintf(number, sizeof number, "%2d ", i + 1);
    bool highlighted = i + 1 == state.current;
    out += highlighted ? " \x1b[7m" : " ";
    out.append(number, n);
    out += to_locale_text(label, shown);
    out.append(columns - shown, ' ');
    out += highlighted ? "\x1b[0m\x1b[K\r\n" : "\x1b[K\r\n";
  }
  if (menu.count == 0) out += "  (no rules)\x1b[K\r\n";
  out += HELP_LINE;
  out += "\x1b[K\r\n";
  return out;
}

int drawn_lines(const MenuView& menu) { return 2 + (menu.count > 0 ? menu.count : 1); }

void put(const std::string& text) { write_all(STDOUT_FILENO, text.data(), text.size()); }

// Goes back up to the first line of the list.
void move_to_top(const MenuView& menu) { put("\x1b[" + std::to_string(drawn_lines(menu)) + "A"); }

}  // namespace

PickResult run_pick_list(const MenuView& menu, int link_fd) {
  PickResult result;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    result.outcome = PICK_TERMINAL_FAILED;
    result.error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return result;
  }
  // Keys one at a time and unechoed; Ctrl-C still raises SIGINT, and the
  // guard puts these settings back. Ctrl-Z is off: a stopped pick-list would
  // leave the shell a terminal without echo.
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  guard_set_terminal(STDIN_FILENO, saved);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    guard_clear_terminal();
    result.outcome = PICK_TERMINAL_FAILED;
    result.error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return result;
  }

  PickState state;
  state.count = menu.count;
  std::size_t columns = item_columns(menu);
  put("\x1b[?25l" + draw(menu, state, columns));

  unsigned char keys[64];
  std::size_t held = 0;
  while (!state.done) {
    pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {link_fd, POLLRDHUP, 0}};
    int waited = poll(watch, link_fd >= 0 ? 2 : 1, held ? ESCAPE_WAIT_MS : -1);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) {
      result.outcome = PICK_TERMINAL_FAILED;
      result.error = std::string("cannot wait for a key: ") + std::strerror(errno);
      break;
    }
    if (link_fd >= 0 && (watch[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      result.outcome = PICK_PROGRAM_GONE;
      break;
    }
    bool final = true;
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(STDIN_FILENO, keys + held, sizeof keys - held);
      if (n <= 0) {
        result.outcome = PICK_TERMINAL_FAILED;
        result.error = n == 0 ? "the terminal closed" : std::string("cannot read a key: ") + std::strerror(errno);
        break;
      }
      held += static_cast<std::size_t>(n);
      final = held == sizeof keys;
    }
    std::size_t at = 0;
    while (at < held && !state.done) {
      std::size_t used = 0;
      int digit = 0;
      PickKey key = decode_key(keys + at, held - at, final, &used, &digit);
      if (key == KEY_INCOMPLETE) break;
      apply_key(&state, key, digit);
      at += used;
    }
    std::memmove(keys, keys + at, held - at);
    held -= at;
    if (!state.done) {
      move_to_top(menu);
      put(draw(menu, state, columns));
    }
  }
  if (state.done) {
    result.outcome = state.chosen ? PICK_CHOSEN : PICK_LEFT;
    result.item = state.chosen ? state.current : 0;
  }
  // Take the list off the screen and give the terminal back as it was.
  move_to_top(menu);
  put("\r\x1b[J");
  guard_restore_terminal();
  return result;
}
