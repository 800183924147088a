#include "muro-host/run/text_load.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "muro-host/run/signal_guard.h"
#include "muro-host/text/host_text.h"
#include "muro-host/text/text_file.h"

namespace {

void read(const RunPlan& plan, RunOutcome* outcome, TextLoad* load) {
  load->read = read_text_source(plan.source, HOST_TEXT_BYTES_MAX, &load->bytes, &outcome->stamp,
                                &load->read_error);
}

void split(const RunPlan& plan, RunOutcome* outcome, TextLoad* load) {
  if (!load->read) return;
  HostText* text = &outcome->text;
  SignalsHeld held;
  load->split = text_from_bytes(text, std::move(load->bytes), plan.subject.c_str(), &load->split_error);
  if (plan.filter) guard_set_fallback_output(text->original.data(), text->original.size());
}

// The size of a large text file, else 0.
long large_text_file_size(const char* source) {
  struct stat info;
  int found = std::strcmp(source, "-") == 0 ? fstat(STDIN_FILENO, &info) : stat(source, &info);
  bool large = found == 0 && S_ISREG(info.st_mode) && info.st_size >= TEXT_THREAD_MIN_BYTES;
  return large ? static_cast<long>(info.st_size) : 0;
}

}  // namespace

void load_text_beside(const RunPlan& plan, RunOutcome* outcome, TextLoad* load,
                      const std::function<void()>& meanwhile) {
  if (long size = large_text_file_size(plan.source)) {
    // This thread holds the guarded signals off while the reader lives and
    // the reader takes the mask this thread had: a signal meanwhile is
    // handled where the reading is, as it would be without the thread.
    SignalsHeld held;
    try {
      std::thread reader([&] {
        pthread_sigmask(SIG_SETMASK, &held.saved, nullptr);
        read(plan, outcome, load);
      });
      meanwhile();
      // The split's room, while the reader still reads: the split, which
      // waits for the reading, then finds its pages in place.
      text_make_line_room(&outcome->text, static_cast<std::size_t>(size));
      reader.join();
      split(plan, outcome, load);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: one thing after the other, below.
    }
  }
  meanwhile();
  read(plan, outcome, load);
  split(plan, outcome, load);
}
