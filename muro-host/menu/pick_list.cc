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

#include "muro-host/base/clock.h"
#include "muro-host/base/control_escape.h"
#include "muro-host/base/io.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/menu/pass_lines.h"
#include "muro-host/menu/list_terminal.h"
#include "muro-host/menu/pick_keys.h"
#include "muro-host/menu/pick_layout.h"
#include "muro-host/menu/resize_signal.h"
#include "muro-host/text/locale_text.h"
#include "rules/table.h"

namespace {

// How long a lone Esc waits for the rest of an arrow key's sequence.
constexpr int ESCAPE_WAIT_MS = 60;
// "→" in Shift-JIS, shown between the sample and a rule's result.
constexpr const char SJIS_ARROW[] = "\x81\xA8";

// Asked again at every drawing, so a resized terminal gets a list that fits.
TerminalSize terminal_size(int fd) {
  TerminalSize size;
  winsize got{};
  if (ioctl(fd, TIOCGWINSZ, &got) == 0) {
    if (got.ws_row > 0) size.rows = got.ws_row;
    if (got.ws_col > 0) size.columns = got.ws_col;
  }
  return size;
}

void put(int fd, const std::string& text) { write_all(fd, text.data(), text.size()); }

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
};

// "…" where the locale can show it.
std::string cut_mark() {
  std::string ellipsis = to_locale_text("\xE2\x80\xA6", TextEncoding::UTF8);
  return ellipsis == "?" ? "~" : ellipsis;
}

ListShown texts_for(const MenuView& menu, const PickPreviews& previews, const std::vector<std::string>& problems) {
  ListShown shown;
  shown.encoding = label_encoding(menu);
  shown.texts.title = to_locale_text(menu.title, TextEncoding::UNKNOWN);
  if (!previews.no_number_lines.empty())
    shown.texts.title += "  (" + no_number_words(previews.no_number_lines, 0, false) + ")";
  shown.texts.cut_mark = cut_mark();
  for (const std::string& problem : problems) shown.texts.problems.push_back(to_locale_text(problem, TextEncoding::UTF8));
  // A control's escape takes more columns than the byte it stands for,
  // which the request's width does not count.
  std::size_t escapes_width = 0;
  for (int i = 0; i < menu.count; ++i) {
    shown.texts.labels.push_back(to_locale_text(menu.items[i], shown.encoding));
    std::string utf8 = text_to_utf8(menu.items[i], shown.encoding);
    escapes_width = std::max(escapes_width, escape_controls(utf8).size() - utf8.size());
  }
  // The request's width counts bytes, which are columns in Shift-JIS but not
  // in UTF-8; without one the list is as wide as its widest label.
  if (menu.width > 0 && shown.encoding != TextEncoding::UTF8)
    shown.texts.width = static_cast<std::size_t>(menu.width) + escapes_width;
  if (previews.feed && previews.sample.line > 0) {
    shown.texts.preview_note = "line " + std::to_string(previews.sample.line);
    shown.texts.previews.assign(shown.texts.labels.size(), "");
    std::string sample = previews.sample.text;
    sample.erase(0, sample.find_first_not_of(' '));
    std::string arrow = to_locale_text(SJIS_ARROW, TextEncoding::SHIFT_JIS);
    shown.texts.preview_lead = to_locale_text(sample, shown.encoding) + (arrow == "?" ? " -> " : " " + arrow + " ");
  }
  return shown;
}

void take_previews(ListShown* shown, const PreviewFeed& feed) {
  const std::vector<RulePreview>& previews = feed.previews();
  for (std::size_t i = 0; i < previews.size() && i < shown->texts.previews.size(); ++i) {
    const RulePreview& preview = previews[i];
    std::string result;
    if (preview.kind == PREVIEW_LINE) result = to_locale_text(preview.text, shown->encoding);
    else if (preview.kind == PREVIEW_FAULT || preview.kind == PREVIEW_FAILED) result = escape_controls(preview.text);
    else continue;
    shown->texts.previews[i] = result;
  }
}

// Keys one at a time and unechoed; Ctrl-C still raises SIGINT, and the
// guard puts the settings in *saved back. Ctrl-Z is off: a stopped
// pick-list would leave the shell a terminal without echo.
bool enter_raw_mode(const ListTerminal& terminal, termios* saved, std::string* err) {
  if (tcgetattr(terminal.in, saved) != 0) {
    *err = std::string("cannot read the terminal's settings: ") + system_error_text(errno);
    return false;
  }
  termios raw = *saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  guard_set_terminal(terminal.in, terminal.out, *saved);
  if (tcsetattr(terminal.in, TCSAFLUSH, &raw) != 0) {
    guard_clear_terminal();
    *err = std::string("cannot set up the terminal: ") + system_error_text(errno);
    return false;
  }
  return true;
}

// The bytes read from the terminal and not yet taken as keys: a lone Esc
// may start an arrow key's sequence, so it waits a moment for the rest.
struct HeldKeys {
  unsigned char bytes[64];
  std::size_t held = 0;
  long escape_until = 0;  // held bytes are taken as they stand after this
};

// How long poll may wait before held bytes must be taken; -1: nothing held.
int held_keys_wait_ms(const HeldKeys& keys) {
  return keys.held ? static_cast<int>(std::max(keys.escape_until - now_ms(), 0L)) : -1;
}

bool read_keys(int fd, HeldKeys* keys, std::string* err) {
  ssize_t n = read(fd, keys->bytes + keys->held, sizeof keys->bytes - keys->held);
  if (n <= 0) {
    *err = n == 0 ? "the terminal closed" : std::string("cannot read a key: ") + system_error_text(errno);
    return false;
  }
  if (keys->held == 0) keys->escape_until = now_ms() + ESCAPE_WAIT_MS;
  keys->held += static_cast<std::size_t>(n);
  return true;
}

// Applies every whole key held; true when there was one.
bool apply_held_keys(HeldKeys* keys, PickState* state) {
  bool final = keys->held == sizeof keys->bytes || now_ms() >= keys->escape_until;
  std::size_t at = 0;
  while (at < keys->held && !state->done) {
    std::size_t used = 0;
    int digit = 0;
    PickKey key = decode_key(keys->bytes + at, keys->held - at, final, &used, &digit);
    if (key == KEY_INCOMPLETE) break;
    apply_key(state, key, digit);
    at += used;
  }
  std::memmove(keys->bytes, keys->bytes + at, keys->held - at);
  keys->held -= at;
  if (keys->held && at) keys->escape_until = now_ms() + ESCAPE_WAIT_MS;
  return at > 0;
}

// The smaller of two poll timeouts, -1 standing for none.
int sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

}  // namespace

PickResult run_pick_list(const MenuView& menu, int link_fd, const PickPreviews& previews,
                         const std::vector<std::string>& problems) {
  PickResult result;
  ListTerminal terminal;
  termios saved;
  if (!open_list_terminal(&terminal, &result.error)) {
    result.outcome = PICK_TERMINAL_FAILED;
    return result;
  }
  if (!enter_raw_mode(terminal, &saved, &result.error)) {
    close_list_terminal(&terminal);
    result.outcome = PICK_TERMINAL_FAILED;
    return result;
  }
  ResizeSignal resizes;
  watch_resizes(&resizes);

  ListShown shown = texts_for(menu, previews, problems);
  PickState state;
  state.count = menu.count;
  ItemWindow window;
  auto redraw = [&] {
    put(terminal.out, LIST_SCREEN_TOP + draw_pick_list(shown.texts, state, &window, terminal_size(terminal.out)).bytes);
  };
  guard_set_screen_erase(LEAVE_LIST_SCREEN);
  put(terminal.out, ENTER_LIST_SCREEN);
  redraw();

  // Started once the list is up, so that it shows at once.
  PreviewFeed* feed = shown.texts.preview_note.empty() ? nullptr : previews.feed;
  if (feed)
    feed->start(previews.program, previews.sample.text,
                std::min(static_cast<int>(menu.count), static_cast<int>(MAX_ENTRIES)));

  HeldKeys keys;
  while (!state.done) {
    // The keys, the program's end, a resize and the previews, all at once.
    std::vector<pollfd> watch = {{terminal.in, POLLIN, 0},
                                 {link_fd, POLLRDHUP, 0},
                                 {resizes.fd, POLLIN, 0}};
    if (feed) feed->watch(&watch);
    int waited = poll(watch.data(), watch.size(), sooner(feed ? feed->wait_ms() : -1, held_keys_wait_ms(keys)));
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) {
      result.outcome = PICK_TERMINAL_FAILED;
      result.error = std::string("cannot wait for a key: ") + system_error_text(errno);
      break;
    }
    if (watch[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
      result.outcome = PICK_PROGRAM_GONE;
      break;
    }
    bool changed = take_resizes(&resizes);
    if (feed && feed->collect()) {
      take_previews(&shown, *feed);
      changed = true;
    }
    if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_keys(terminal.in, &keys, &result.error)) {
      result.outcome = PICK_TERMINAL_FAILED;
      break;
    }
    if (apply_held_keys(&keys, &state)) changed = true;
    if (changed && !state.done) redraw();
  }
  if (state.done) {
    result.outcome = state.chosen ? PICK_CHOSEN : PICK_LEFT;
    result.item = state.chosen ? state.current : 0;
  }
  if (feed) feed->stop();
  stop_watching_resizes(&resizes);
  // The guard takes the list off the screen and gives the terminal back as
  // it was, as it does for a signal.
  guard_restore_terminal();
  close_list_terminal(&terminal);
  return result;
}
