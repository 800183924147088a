#include "muro-host/menu/pick_list.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "muro-host/menu/encoding.h"
#include "muro-host/menu/pick_keys.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"

namespace {

// How long a lone Esc waits for the rest of an arrow key's sequence.
constexpr int ESCAPE_WAIT_MS = 60;
constexpr const char HELP_LINE[] = "  arrows or number: move   Enter: choose   Esc or q: leave";

struct TerminalSize {
  int rows = 24;
  int columns = 80;
};

// Asked again at every drawing, so a resized terminal gets a list that fits.
TerminalSize terminal_size() {
  TerminalSize size;
  winsize got{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &got) == 0) {
    if (got.ws_row > 0) size.rows = got.ws_row;
    if (got.ws_col > 0) size.columns = got.ws_col;
  }
  return size;
}

// The pick-list's texts as the terminal shows them, converted once: the
// title (Shift-JIS from vizuzi) and the labels, read as whichever of UTF-8
// and Shift-JIS reads them all, so that a rule file in either shows.
struct ShownMenu {
  std::string title;
  std::vector<std::string> labels;
  std::size_t width = 0;  // the items' width in columns
};

ShownMenu shown_menu(const MenuView& menu) {
  ShownMenu shown;
  shown.title = to_locale_text(menu.title, TextEncoding::UNKNOWN);
  std::vector<std::string_view> labels(menu.items, menu.items + std::max<int>(menu.count, 0));
  TextEncoding encoding = decide_rule_encoding(labels);
  std::size_t widest = 0;
  for (std::string_view label : labels) {
    shown.labels.push_back(to_locale_text(label, encoding));
    widest = std::max(widest, locale_text_columns(shown.labels.back()));
  }
  // The request's width counts bytes, which are columns in Shift-JIS but not
  // in UTF-8; without one the list is as wide as its widest label.
  bool bytes_are_columns = encoding != TextEncoding::UTF8;
  shown.width = menu.width > 0 && bytes_are_columns ? static_cast<std::size_t>(menu.width) : widest;
  return shown;
}

// The items' width in columns, never wider than the terminal.
std::size_t item_columns(const ShownMenu& shown, const TerminalSize& terminal) {
  std::size_t room = static_cast<std::size_t>(std::max(terminal.columns - 6, 1));
  return std::min(shown.width, room);
}

// The items on the screen: as many as fit between the title and the help
// line, with the cursor's line below (a drawing that fills the screen would
// scroll its title away), scrolled so that the selection is among them.
struct ItemWindow {
  int first = 1;  // the first item shown, from 1
  int rows = 0;   // how many are shown
};

void follow_selection(ItemWindow* window, const MenuView& menu, const PickState& state,
                      const TerminalSize& terminal) {
  window->rows = std::min<int>(menu.count, std::max(terminal.rows - 3, 1));
  if (state.current < window->first) window->first = state.current;
  if (state.current >= window->first + window->rows) window->first = state.current - window->rows + 1;
  window->first = std::clamp(window->first, 1, std::max(menu.count - window->rows + 1, 1));
}

// The lines a drawing takes: title, items (or the note that there are
// none), help.
int drawn_lines(const ItemWindow& window) { return 2 + std::max(window.rows, 1); }

// The list, drawn from the current line down; every line ends with CR LF so
// the cursor is left below it, and none is wider than the terminal, so none
// wraps and the drawing takes exactly drawn_lines().
std::string draw(const MenuView& menu, const ShownMenu& shown, const PickState& state, const ItemWindow& window,
                 const TerminalSize& terminal) {
  const std::size_t line_room = static_cast<std::size_t>(std::max(terminal.columns - 1, 1));
  std::string out = "\r\x1b[1m ";
  const std::size_t title_room = line_room > 1 ? line_room - 1 : 0;  // after its leading space
  std::string title = shown.title.substr(0, locale_fit_columns(shown.title, title_room));
  if (window.rows < menu.count) {
    std::string place = "  " + std::to_string(window.first) + "-" +
                        std::to_string(window.first + window.rows - 1) + " of " +
                        std::to_string(menu.count);
    if (locale_text_columns(title + place) + 1 <= line_room) title += place;
  }
  out += title;
  out += "\x1b[0m\x1b[K\r\n";
  const std::size_t columns = item_columns(shown, terminal);
  for (int item = window.first; item < window.first + window.rows; ++item) {
    const std::string& label = shown.labels[item - 1];
    std::string_view fitted(label.data(), locale_fit_columns(label, columns));
    std::size_t shown_columns = locale_text_columns(fitted);
    char number[16];
    int n = snprintf(number, sizeof number, "%2d ", item);
    bool highlighted = item == state.current;
    out += highlighted ? " \x1b[7m" : " ";
    out.append(number, n);
    out += fitted;
    if (shown_columns < columns) out.append(columns - shown_columns, ' ');
    out += highlighted ? "\x1b[0m\x1b[K\r\n" : "\x1b[K\r\n";
  }
  if (menu.count == 0) out += "  (no rules)\x1b[K\r\n";
  out.append(HELP_LINE, std::min(std::strlen(HELP_LINE), line_room));
  out += "\x1b[K\r\n";
  return out;
}

void put(const std::string& text) { write_all(STDOUT_FILENO, text.data(), text.size()); }

// Goes back up to the first line of a drawing of `lines` lines.
void move_up(int lines) { put("\x1b[" + std::to_string(lines) + "A"); }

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

  const ShownMenu shown = shown_menu(menu);
  PickState state;
  state.count = menu.count;
  ItemWindow window;
  int drawn = 0;
  auto redraw = [&] {
    TerminalSize terminal = terminal_size();
    follow_selection(&window, menu, state, terminal);
    if (drawn) move_up(drawn);
    put(draw(menu, shown, state, window, terminal));
    drawn = drawn_lines(window);
  };
  put("\x1b[?25l");
  redraw();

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
    if (!state.done) redraw();
  }
  if (state.done) {
    result.outcome = state.chosen ? PICK_CHOSEN : PICK_LEFT;
    result.item = state.chosen ? state.current : 0;
  }
  // Take the list off the screen and give the terminal back as it was.
  move_up(drawn);
  put("\r\x1b[J");
  guard_restore_terminal();
  return result;
}
