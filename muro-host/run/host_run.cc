#include "muro-host/run/host_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "muro-host/base/exit_status.h"
#include "muro-host/base/path_parts.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/link/child_process.h"
#include "muro-host/link/link_session.h"
#include "muro-host/link/request_server.h"
#include "muro-host/link/trace.h"
#include "muro-host/run/text_load.h"
#include "rules/menu_choice.h"

namespace {

// How long a program that closed the link inside a frame is given to be
// seen ending: it normally has, since the link closes as it ends.
constexpr int HALF_FRAME_WAIT_MS = 100;

// Cursor and block must lie inside the text (an empty text still has a
// line 1 for the cursor).
bool check_positions(const EditorView& view, const HostText& text, const std::string& subject,
                     std::string* err) {
  long count = static_cast<long>(line_count(text));
  std::string size = subject + " (" + std::to_string(count) + " lines)";
  if (view.cursor_line > (count > 0 ? count : 1)) {
    *err = "--cursor " + std::to_string(view.cursor_line) + " is past the end of " + size;
    return false;
  }
  if (view.block && (view.block_first > count || view.block_last > count)) {
    *err = "--block " + std::to_string(view.block_first) + ":" +
           std::to_string(view.block_last) + " is past the end of " + size;
    return false;
  }
  return true;
}

// The rule the program converted with, from 1, as it reads the pick-list's
// answer; 0 when it chose none.
int rule_chosen(const RunOutcome& outcome) {
  const MenuOutcome& pick_list = outcome.pick_list;
  if (pick_list.end != PICK_LIST_ANSWERED) return 0;
  auto entries = static_cast<int16_t>(std::min<std::size_t>(outcome.pick_list_items.size(), INT16_MAX));
  return entry_from_answer(pick_list.choice.status, static_cast<int16_t>(pick_list.choice.item), entries) + 1;
}

std::string seconds_text(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// `path` made absolute with its folder's symbolic links resolved, so that
// two names of a file that does not exist yet compare equal; `path` itself
// when its folder cannot be resolved.
std::string resolved_path(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(folder_of(path).c_str(), real)) return path;
  return std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + last_part(path);
}

// Whether the trace, which `trace_info` describes when it exists, is the
// file at `path`: the same file where both exist, the same place where the
// trace is yet to be made.
bool trace_is(const char* trace, const struct stat* trace_info, const std::string& path) {
  if (path.empty()) return false;
  struct stat info;
  if (trace_info)
    return stat(path.c_str(), &info) == 0 && info.st_dev == trace_info->st_dev &&
           info.st_ino == trace_info->st_ino;
  return resolved_path(trace) == resolved_path(path);
}

// The trace is written from the start of the run, so it must not be the
// text it would overwrite, nor the backup that would overwrite it, nor the
// rule file or the program that the run reads.
bool check_trace_path(const RunPlan& plan, const FileStamp& text, std::string* err) {
  struct stat info;
  bool trace_exists = stat(plan.trace, &info) == 0;
  const struct stat* trace_info = trace_exists ? &info : nullptr;
  std::string names;
  if (text.known && trace_exists && info.st_dev == text.device && info.st_ino == text.inode)
    names = "the text file itself";
  else if (plan.backup && trace_is(plan.trace, trace_info, std::string(plan.source) + "~"))
    names = "the backup " + std::string(plan.source) + "~";
  else if (trace_is(plan.trace, trace_info, plan.rules.path))
    names = "the rule file " + plan.rules.path;
  else if (trace_is(plan.trace, trace_info, plan.found_program))
    names = "the program " + plan.found_program;
  if (names.empty()) return true;
  *err = std::string("--trace ") + plan.trace + " names " + names + "; give another file";
  return false;
}

// The link's buffers, made at the first run and kept for the later runs of
// the process (the language server's), one after another: a short run does
// not pay for mapping them and unmapping them again, and the system takes
// them back with the process. Not zeroed: a page is only touched once used.
LinkBuffers& run_link_buffers() {
  static LinkBuffers* buffers = new LinkBuffers;
  return *buffers;
}

// Serves the started program over the text and records in *outcome how the
// link ended and what became of the pick-list. Returns false with *err on
// muro-host's own errors and on a broken link; otherwise sets *exit_code to
// the program's exit status.
bool run_program(const RunPlan& plan, ChildProcess& child, HostText* text, Trace* trace,
                 RunOutcome* outcome, int* exit_code, std::string* err) {
  const std::string& name = plan.program_name;
  HostSession session;
  session_init(&session, text, plan.view, &plan.answerer, trace, child.link_fd);
  LinkResult link =
      serve_link(&session, &run_link_buffers(), child.link_fd, child.exit_fd, plan.timeout_seconds);
  close_link(&child);
  outcome->link = link;
  outcome->pick_list = session.outcome.pick_list;
  outcome->pick_list_items = std::move(session.outcome.pick_list_items);
  outcome->lines_visited = session.outcome.lines_visited;
  outcome->cursor_line = session.outcome.cursor_moved ? session.cursor_line : 0;

  int status = 0;
  switch (link.end) {
    case LINK_HELD:
      // Its requests are all served, so its result stands.
      outcome->warnings.push_back("a process started by " + name + " still held the link after " + name +
                                  " ended; closed it");
      [[fallthrough]];
    case LINK_CLOSED:
      if (!wait_child(&child, plan.timeout_seconds * 1000, &status)) {
        kill_child(&child, &status);
        *err = name + " closed the link but did not end within " +
               seconds_text(plan.timeout_seconds) + "; ended it";
        return false;
      }
      break;
    case LINK_BAD_FRAME:
      kill_child(&child, &status);
      *err = name + " sent a bad request: " + link.detail;
      return false;
    case LINK_HALF_FRAME:
      // A program killed while it was sending leaves half a frame behind:
      // then how it ended is what to report.
      if (wait_child(&child, HALF_FRAME_WAIT_MS, &status) && WIFSIGNALED(status)) break;
      kill_child(&child, &status);
      *err = name + " broke the link in the middle of a request (" + link.detail +
             " bytes of an unfinished frame)";
      return false;
    case LINK_SILENT:
      kill_child(&child, &status);
      *err = name + " sent nothing for " + seconds_text(plan.timeout_seconds) + "; ended it";
      return false;
    case LINK_FAILED:
      kill_child(&child, &status);
      *err = "the link to " + name + " failed: " + link.detail;
      return false;
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    outcome->program_signal = sig;
    *err = name + " was killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    return false;
  }
  const MenuOutcome& pick_list = session.outcome.pick_list;
  switch (pick_list.end) {
    case PICK_LIST_TERMINAL_FAILED:
      *err = "the pick-list could not be shown: " + pick_list.error;
      return false;
    case PICK_LIST_BEYOND_ITEMS:
      *err = "--pick " + std::to_string(plan.answerer.item) + " names no item: the pick-list has " +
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
  if (*exit_code == 0 && pick_list.end == PICK_LIST_NOT_SHOWN && plan.answerer.kind != ANSWER_SCRIPTED) {
    *err = name + " showed no pick-list, so nothing was converted; " +
           (plan.rules.present ? "does " + plan.rules.path + " hold rules? (muro-host --list shows them)"
                               : "there is no rule file at " + plan.rules.path +
                                     "; write one there, or give --rules FILE");
    return false;
  }
  return true;
}

}  // namespace

void run_host(RunPlan& plan, RunOutcome* outcome) {
  // The program starts while the text is taken in (run/text_load.h): it
  // waits for its first answer until the text is ready. A run that ends
  // before then ends it unserved. A program that cannot start is said only
  // once the text is in and checked, so that a text that cannot be taken is
  // refused, and a filter's input given back, whether or not it started.
  ChildProcess child;
  std::string start_error;
  bool started = false;
  auto end_child = [&] {
    if (started) {
      int status;
      kill_child(&child, &status);
      close_link(&child);
      started = false;
    }
  };
  auto stop = [&](RunEnd end, std::string err) {
    end_child();
    outcome->end = end;
    outcome->error = std::move(err);
  };

  // A diff owes standard output nothing (a run cut short changed nothing),
  // so to the guard its output has begun, and no input is written back.
  if (plan.output == OUTPUT_DIFF) guard_output_started();
  TextLoad load;
  load_text_beside(plan, outcome, &load, [&](bool short_run) {
    started = start_child(plan.program.c_str(), plan.filter, short_run, &child, &start_error);
  });
  HostText* text = &outcome->text;
  // A run refused once the text is in gives its bytes back unread.
  auto refuse = [&](std::string err) {
    {
      SignalsHeld held;
      outcome->unread = std::move(load.split ? text->original : load.bytes);
      if (plan.filter && !plan.text_bytes)
        guard_set_fallback_output(outcome->unread.data(), outcome->unread.size());
    }
    *text = HostText{};
    stop(RUN_TEXT_NOT_TAKEN, std::move(err));
  };
  std::string err;
  if (!load.read) return refuse(load.read_error);
  if (!plan.refusal.empty()) return refuse(plan.refusal);
  bool bridged = false;
  if (load.split && !bridge_for_text(&plan, text->original, &bridged, &err)) return refuse(err);
  if (bridged) {
    // The program started with the rules as they are has been answered
    // nothing yet: the one beside their copy takes its place.
    end_child();
    start_error.clear();
    started = start_child(plan.program.c_str(), plan.filter,
                          makes_short_run(static_cast<long>(text->original.size())), &child, &start_error);
  }
  if (!output_can_take(plan, &err) ||
      (plan.trace && !check_trace_path(plan, outcome->stamp, &err)))
    return refuse(err);
  // From here on, filter mode owes standard output a whole text: the
  // guard's fallback is the text as read.
  outcome->text_loaded = load.split;
  if (!load.split) return stop(RUN_FAILED, load.split_error);
  if (!check_positions(plan.view, *text, plan.subject, &err)) return stop(RUN_FAILED, err);

  auto trace = std::make_unique_for_overwrite<Trace>();
  if (plan.trace && !trace_open(trace.get(), plan.trace))
    return stop(RUN_FAILED, std::string("cannot write the trace ") + plan.trace + ": " +
                                system_error_text(errno));
  if (!started) {
    trace_close(trace.get());
    outcome->start_failed = true;
    return stop(RUN_FAILED, start_error);
  }
  started = false;  // run_program ends it
  bool ran = run_program(plan, child, text, trace.get(), outcome, &outcome->program_status, &err);
  if (!trace_close(trace.get()) && ran) {
    err = std::string("cannot write the trace ") + plan.trace + ": " + system_error_text(trace->error);
    ran = false;
  }
  if (ran && plan.bridge.made) {
    // A rule chosen on the pick-list that could not be carried over ran
    // with its stand-in: its result is refused before anything is saved.
    err = uncarried_run_refusal(plan, rule_chosen(*outcome));
    ran = err.empty();
  }
  if (!ran) return stop(RUN_FAILED, err);
  outcome->end = RUN_ENDED;
}

int run_status(const RunOutcome& outcome) {
  return outcome.end == RUN_ENDED ? outcome.program_status : HOST_ERROR_STATUS;
}
