#include "muro-host/menu/pick_list.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "muro-host/menu/encoding.h"
#include "muro-host/menu/pick_keys.h"
#include "muro-host/menu/pick_layout.h"
#include "muro-host/menu/resize_signal.h"
#include "muro-host/preview/preview_runner.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"
#include "rules/table.h"

namespace {

// How long a lone Esc waits for the rest of an arrow key's sequence.
constexpr int ESCAPE_WAIT_MS = 60;
// "→" in Shift-JIS, shown between the sample and a rule's result.
constexpr const char SJIS_ARROW[] = "\x81\xA8";

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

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

void put(const std::string& text) { write_all(STDOUT_FILENO, text.data(), text.size()); }

// The list is drawn on the terminal's alternate screen, from its top: a
// resize then needs no knowledge of how the terminal moved or rewrapped
// what was drawn before, and leaving it gives back the screen as it was.
constexpr const char ENTER_LIST_SCREEN[] = "\x1b[?1049h\x1b[?25l";
constexpr const char LIST_SCREEN_TOP[] = "\x1b[H";
// Cleared first for a terminal without an alternate screen.
constexpr const char LEAVE_LIST_SCREEN[] = "\x1b[H\x1b[J\x1b[?1049l";

// The labels' encoding, read from all of them: ASCII labels leave each
// preview to be read on its own.
TextEncoding label_encoding(const MenuView& menu) {
  std::vector<std::string_view> labels;
  for (int i = 0; i < menu.count; ++i) labels.push_back(menu.items[i]);
  TextEncoding encoding = decide_rule_encoding(labels);
  return encoding == TextEncoding::ASCII ? TextEncoding::UNKNOWN : encoding;
}

// The list and its previews as they stand.
struct ListShown {
  PickTexts texts;
  TextEncoding encoding = TextEncoding::UNKNOWN;
  std::string sample_shown;  // the sample line and the arrow: "120 → "
};

ListShown texts_for(const MenuView& menu, const PickPreviews& previews) {
  ListShown shown;
  shown.encoding = label_encoding(menu);
  shown.texts.title = to_locale_text(menu.title, std::strlen(menu.title));
  for (int i = 0; i < menu.count; ++i)
    shown.texts.labels.push_back(rule_text_to_locale(menu.items[i], shown.encoding));
  shown.texts.width = menu.width > 0 ? static_cast<std::size_t>(menu.width) : 0;
  if (previews.sample.line > 0) {
    shown.texts.preview_note = "line " + std::to_string(previews.sample.line);
    shown.texts.previews.assign(shown.texts.labels.size(), "");
    std::string sample = previews.sample.text;
    sample.erase(0, sample.find_first_not_of(' '));
    std::string arrow = to_locale_text(SJIS_ARROW, 2);
    shown.sample_shown = rule_text_to_locale(sample, shown.encoding) + (arrow == "?" ? " -> " : " " + arrow + " ");
  }
  return shown;
}

void take_previews(ListShown* shown, const PreviewRunner& runner) {
  for (std::size_t i = 0; i < runner.previews.size() && i < shown->texts.previews.size(); ++i) {
    const RulePreview& preview = runner.previews[i];
    std::string result;
    if (preview.kind == PREVIEW_LINE) result = rule_text_to_locale(preview.text, shown->encoding);
    else if (preview.kind == PREVIEW_FAULT) result = preview.text;
    else continue;
    shown->texts.previews[i] = shown->sample_shown + result;
  }
}

}  // namespace

PickResult run_pick_list(const MenuView& menu, int link_fd, const PickPreviews& previews) {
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
  ResizeSignal resizes;
  watch_resizes(&resizes);

  ListShown shown = texts_for(menu, previews);
  PickState state;
  state.count = menu.count;
  ItemWindow window;
  auto redraw = [&] {
    put(LIST_SCREEN_TOP + draw_pick_list(shown.texts, state, &window, terminal_size()).bytes);
  };
  guard_set_screen_erase(LEAVE_LIST_SCREEN);
  put(ENTER_LIST_SCREEN);
  redraw();

  // Started once the list is up, so that it shows at once.
  PreviewRunner runner;
  if (!shown.texts.preview_note.empty())
    start_previews(&runner, previews.program, previews.sample.text,
                   std::min(static_cast<int>(menu.count), static_cast<int>(MAX_ENTRIES)));

  unsigned char keys[64];
  std::size_t held = 0;
  long escape_until = 0;  // a lone Esc held is taken alone after this
  while (!state.done) {
    std::vector<pollfd> watch = {{STDIN_FILENO, POLLIN, 0}};
    int link_at = -1, resize_at = -1;
    if (link_fd >= 0) {
      link_at = static_cast<int>(watch.size());
      watch.push_back({link_fd, POLLRDHUP, 0});
    }
    if (resizes.fd >= 0) {
      resize_at = static_cast<int>(watch.size());
      watch.push_back({resizes.fd, POLLIN, 0});
    }
    watch_previews(runner, &watch);
    int wait_ms = previews_wait_ms(runner);
    if (held) {
      int escape_ms = static_cast<int>(std::max(escape_until - now_ms(), 0L));
      wait_ms = wait_ms < 0 ? escape_ms : std::min(wait_ms, escape_ms);
    }
    int waited = poll(watch.data(), watch.size(), wait_ms);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) {
      result.outcome = PICK_TERMINAL_FAILED;
      result.error = std::string("cannot wait for a key: ") + std::strerror(errno);
      break;
    }
    if (link_at >= 0 && (watch[link_at].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      result.outcome = PICK_PROGRAM_GONE;
      break;
    }
    bool changed = false;
    if (resize_at >= 0 && take_resizes(&resizes)) changed = true;
    if (collect_previews(&runner)) {
      take_previews(&shown, runner);
      changed = true;
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(STDIN_FILENO, keys + held, sizeof keys - held);
      if (n <= 0) {
        result.outcome = PICK_TERMINAL_FAILED;
        result.error = n == 0 ? "the terminal closed" : std::string("cannot read a key: ") + std::strerror(errno);
        break;
      }
      if (held == 0) escape_until = now_ms() + ESCAPE_WAIT_MS;
      held += static_cast<std::size_t>(n);
    }
    // Held bytes that may start a longer key wait for the rest, until the
    // wait is over or the buffer is full.
    bool final = held == sizeof keys || now_ms() >= escape_until;
    std::size_t at = 0;
    while (at < held && !state.done) {
      std::size_t used = 0;
      int digit = 0;
      PickKey key = decode_key(keys + at, held - at, final, &used, &digit);
      if (key == KEY_INCOMPLETE) break;
      apply_key(&state, key, digit);
      at += used;
      changed = true;
    }
    std::memmove(keys, keys + at, held - at);
    held -= at;
    if (held && at) escape_until = now_ms() + ESCAPE_WAIT_MS;
    if (changed && !state.done) redraw();
  }
  if (state.done) {
    result.outcome = state.chosen ? PICK_CHOSEN : PICK_LEFT;
    result.item = state.chosen ? state.current : 0;
  }
  stop_previews(&runner);
  stop_watching_resizes(&resizes);
  // The guard takes the list off the screen and gives the terminal back as
  // it was, as it does for a signal.
  guard_restore_terminal();
  return result;
}
