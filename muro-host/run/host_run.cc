#include "muro-host/run/host_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "muro-host/link/child_process.h"
#include "muro-host/text/host_text.h"
#include "muro-host/link/link_session.h"
#include "muro-host/rules/program_path.h"
#include "muro-host/link/request_server.h"
#include "muro-host/run/signal_guard.h"
#include "muro-host/text/text_file.h"
#include "muro-host/link/trace.h"

namespace {

// Big buffers of the run, kept off the stack.
HostText host_text;
Trace trace;

void say(const std::string& line) { std::fprintf(stderr, "muro-host: %s\n", line.c_str()); }

// Cursor and block must lie inside the text (an empty text still has a
// line 1 for the cursor).
bool check_positions(const HostOptions& options, const HostText& text, const char* subject,
                     std::string* err) {
  long count = static_cast<long>(line_count(text));
  std::string size = std::string(subject) + " (" + std::to_string(count) + " lines)";
  if (options.cursor_line > (count > 0 ? count : 1)) {
    *err = "--cursor " + std::to_string(options.cursor_line) + " is past the end of " + size;
    return false;
  }
  if (options.block && (options.block_first > count || options.block_last > count)) {
    *err = "--block " + std::to_string(options.block_first) + ":" +
           std::to_string(options.block_last) + " is past the end of " + size;
    return false;
  }
  return true;
}

std::string seconds_text(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// A filter that cannot hold its input still gives it all back: the bytes
// read so far, then the rest of standard input as it comes.
void pass_input_through(const std::string& head) {
  if (!write_all(STDOUT_FILENO, head.data(), head.size())) return;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !write_all(STDOUT_FILENO, chunk, static_cast<std::size_t>(n))) return;
  }
}

// The trace is written from the start of the run, so it must not be the
// text it would overwrite, nor the backup that would overwrite it.
bool check_trace_path(const HostOptions& options, const FileStamp& text, std::string* err) {
  struct stat info;
  bool trace_exists = stat(options.trace, &info) == 0;
  if (text.known && trace_exists && info.st_dev == text.device && info.st_ino == text.inode) {
    *err = std::string("--trace ") + options.trace + " names the text file itself; give another file";
    return false;
  }
  std::string backup = std::string(options.file) + "~";
  struct stat backup_info;
  bool same_backup = backup == options.trace ||
                     (trace_exists && stat(backup.c_str(), &backup_info) == 0 &&
                      info.st_dev == backup_info.st_dev && info.st_ino == backup_info.st_ino);
  if (options.backup && same_backup) {
    *err = std::string("--trace ") + options.trace + " names the backup " + backup +
           "; give another file";
    return false;
  }
  return true;
}

// Runs the program over the text. Returns false with *err on muro-host's
// own errors and on a broken link; otherwise sets *exit_code to the
// program's exit status.
bool run_program(const HostOptions& options, const std::string& program, bool filter,
                 int* exit_code, std::string* err) {
  std::string name = program_label(program);
  ChildProcess child;
  if (!start_child(program.c_str(), filter, &child, err)) return false;

  EditorView view;
  view.cursor_line = options.cursor_line;
  view.block = options.block;
  view.block_first = options.block_first;
  view.block_last = options.block_last;
  view.block_follows_cursor = options.block_follows_cursor;
  MenuAnswerer answerer;
  if (options.menu == MENU_PICK) {
    answerer.kind = ANSWER_ITEM;
    answerer.item = options.pick;
  } else if (options.menu == MENU_FIXED_ANSWER) {
    answerer.kind = ANSWER_SCRIPTED;
    answerer.scripted = {options.answer_status, options.answer_item};
  } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    answerer.kind = ANSWER_TERMINAL;
  }
  HostSession session;
  session_init(&session, &host_text, view, &answerer, &trace, child.link_fd);
  auto buffers = std::make_unique<LinkBuffers>();
  LinkResult link = serve_link(&session, buffers.get(), child.link_fd, options.timeout_seconds);
  close_link(&child);

  int status = 0;
  switch (link.end) {
    case LINK_CLOSED:
      if (!wait_child(&child, options.timeout_seconds * 1000, &status)) {
        kill_child(&child, &status);
        *err = name + " closed the link but did not end within " +
               seconds_text(options.timeout_seconds) + "; ended it";
        return false;
      }
      break;
    case LINK_BAD_FRAME:
      kill_child(&child, &status);
      *err = name + " sent a bad request: " + link.detail;
      return false;
    case LINK_HALF_FRAME:
      kill_child(&child, &status);
      *err = name + " broke the link in the middle of a request (" + link.detail +
             " bytes of an unfinished frame)";
      return false;
    case LINK_SILENT:
      kill_child(&child, &status);
      *err = name + " sent nothing for " + seconds_text(options.timeout_seconds) + "; ended it";
      return false;
    case LINK_FAILED:
      kill_child(&child, &status);
      *err = "the link to " + name + " failed: " + link.detail;
      return false;
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    *err = name + " was killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    return false;
  }
  const MenuOutcome& pick_list = session.outcome.pick_list;
  switch (pick_list.end) {
    case PICK_LIST_TERMINAL_FAILED:
      *err = "the pick-list could not be shown: " + pick_list.error;
      return false;
    case PICK_LIST_BEYOND_ITEMS:
      *err = "--pick " + std::to_string(answerer.item) + " names no item: the pick-list has " +
             std::to_string(pick_list.items) + " (muro-host --list shows them)";
      return false;
    case PICK_LIST_UNSEEN:
      *err = "no terminal to show the pick-list on, so nothing was chosen; give --pick N "
             "(muro-host --list shows the items)";
      return false;
    case PICK_LIST_NOT_SHOWN:
    case PICK_LIST_ANSWERED:
      break;
  }
  *exit_code = WEXITSTATUS(status);
  // A run that ended well without asking which rule to use converted
  // nothing; say so rather than pass for a conversion.
  if (*exit_code == 0 && pick_list.end == PICK_LIST_NOT_SHOWN && answerer.kind != ANSWER_SCRIPTED) {
    *err = name + " showed no pick-list, so nothing was converted; is there a rule file beside " +
           program + "? (muro-host --list shows its rules)";
    return false;
  }
  return true;
}

}  // namespace

int run_host(const HostOptions& options, const std::string& program) {
  bool filter = std::strcmp(options.file, "-") == 0;
  const char* subject = filter ? "standard input" : options.file;
  guard_install(subject);

  std::string bytes, err;
  FileStamp stamp;
  if (!read_text_source(options.file, HOST_TEXT_BYTES_MAX, &bytes, &stamp, &err)) {
    if (filter) pass_input_through(bytes);
    say(filter ? err + "; the input was passed through unchanged" : err);
    return 2;
  }
  if ((!filter && !check_saveable(options.file, &err)) ||
      (options.trace && !check_trace_path(options, stamp, &err))) {
    say(err);
    return 2;
  }
  // From here on, filter mode owes standard output a whole text.
  bool loaded = text_from_bytes(&host_text, std::move(bytes), subject, &err);
  if (filter) guard_set_fallback_output(host_text.original.data(), host_text.original.size());

  int exit_code = 2;
  bool ran = loaded && check_positions(options, host_text, subject, &err);
  if (ran && options.trace && !trace_open(&trace, options.trace)) {
    err = std::string("cannot write the trace ") + options.trace + ": " + std::strerror(errno);
    ran = false;
  }
  if (ran) {
    ran = run_program(options, program, filter, &exit_code, &err);
    if (!trace_close(&trace) && ran) {
      err = std::string("cannot write the trace ") + options.trace + ": " + std::strerror(trace.error);
      ran = false;
    }
  }

  if (filter) {
    // A filter never loses the region: without a usable result the input
    // goes back as it came.
    bool converted = ran && (exit_code == 0 || exit_code == 3);
    std::string out = converted ? text_bytes(host_text) : std::string();
    const std::string& text = converted ? out : host_text.original;
    guard_hold_signals();
    guard_output_started();
    if (!write_all(STDOUT_FILENO, text.data(), text.size())) {
      say(std::string("cannot write standard output: ") + std::strerror(errno));
      return 2;
    }
    if (!ran) say(err + "; the input was written back unchanged");
    else if (exit_code == 3)
      say(program_label(program) + " ended with status 3; the lines before the fault are converted");
    else if (exit_code != 0)
      say(program_label(program) + " ended with status " + std::to_string(exit_code) +
          "; the input was written back unchanged");
    return ran ? exit_code : 2;
  }

  if (!ran) {
    say(loaded ? err + "; " + subject + " left as it was" : err);
    return 2;
  }
  if (exit_code != 0) {
    say(program_label(program) + " ended with status " + std::to_string(exit_code) + "; " +
        subject + " left as it was");
    return exit_code;
  }
  guard_hold_signals();
  if (host_text.changed &&
      !save_text_file(options.file, text_bytes(host_text), options.backup, host_text.original,
                      stamp, &err)) {
    say("cannot save " + err + "; " + subject + " left as it was");
    return 2;
  }
  return 0;
}
