#include "muro-host/run/text_load.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "muro-host/base/signal_guard.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_read.h"

namespace {

void read_text(const RunPlan& plan, RunOutcome* outcome, TextLoad* load) {
  if (plan.text_bytes) {
    load->bytes = *plan.text_bytes;
    load->read = true;
    return;
  }
  load->read = read_text_source(plan.source, HOST_TEXT_BYTES_MAX, &load->bytes, &outcome->stamp,
                                &load->read_error);
}

void split_text(const RunPlan& plan, RunOutcome* outcome, TextLoad* load) {
  if (!load->read) return;
  HostText* text = &outcome->text;
  SignalsHeld held;
  load->split = text_from_bytes(text, std::move(load->bytes), plan.subject.c_str(), &load->split_error);
  if (plan.filter && !plan.text_bytes) guard_set_fallback_output(text->original.data(), text->original.size());
}

// The size of the text at `source` before it is read: a file's, or what a
// pipe or socket on standard input holds already; -1 where nothing tells.
// *regular tells a file. `input` is standard input's status, when known.
long text_size_before_reading(const char* source, const struct stat* input, bool* regular) {
  struct stat info;
  bool standard_input = std::strcmp(source, "-") == 0;
  *regular = false;
  if (standard_input ? !input : stat(source, &info) != 0) return -1;
  if (standard_input) info = *input;
  *regular = S_ISREG(info.st_mode);
  if (*regular) return static_cast<long>(info.st_size);
  int held = 0;
  if (standard_input && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) &&
      ioctl(STDIN_FILENO, FIONREAD, &held) == 0)
    return held;
  return -1;
}

// The reading and the split on a thread of their own while `meanwhile`
// runs here; false, with nothing done, when no thread is to be had.
bool load_on_two_threads(const RunPlan& plan, RunOutcome* outcome, TextLoad* load,
                         const std::function<void()>& meanwhile) {
  // This thread holds the guarded signals off while the reader lives and
  // the reader takes the mask this thread had: a signal meanwhile is
  // handled where the reading is, as it would be without the thread.
  SignalsHeld held;
  std::thread reader;
  try {
    reader = std::thread([&] {
      pthread_sigmask(SIG_SETMASK, &held.saved, nullptr);
      read_text(plan, outcome, load);
      split_text(plan, outcome, load);
    });
  } catch (const std::system_error&) {
    return false;
  }
  meanwhile();
  reader.join();
  return true;
}

}  // namespace

void load_text_beside(const RunPlan& plan, RunOutcome* outcome, TextLoad* load,
                      const std::function<void(bool short_run)>& meanwhile) {
  // A filter ended before its input is read gives back the whole of a file
  // given as its standard input (the reading takes it over from here).
  struct stat input;
  bool input_known = plan.filter && !plan.text_bytes && fstat(STDIN_FILENO, &input) == 0;
  if (input_known && S_ISREG(input.st_mode)) guard_set_fallback_rest(STDIN_FILENO);
  bool regular = false;
  long size = plan.text_bytes ? static_cast<long>(plan.text_bytes->size())
                              : text_size_before_reading(plan.source, input_known ? &input : nullptr, &regular);
  if (regular && size >= TEXT_THREAD_MIN_BYTES && load_on_two_threads(plan, outcome, load, [&] { meanwhile(false); }))
    return;
  meanwhile(makes_short_run(size));
  read_text(plan, outcome, load);
  split_text(plan, outcome, load);
}
